// A world's own services: made on first use, one per world, reached from its components, dropped
// with it in the reverse order of their making.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Checks the life of a world's subsystems with small types made for it. Counter carries a value
// that shows whether two lookups reach the same instance, while First and Second write their names
// to this global list as they are destroyed. The list outlives the worlds, so it can be read after
// they are gone.
std::vector<std::string> g_dropped;

struct Counter {
    int value = 0;
};
struct First {
    ~First() { g_dropped.push_back("first"); }
};
struct Second {
    ~Second() { g_dropped.push_back("second"); }
};

class Reader : public Component {};

} // namespace

TEST(WorldSubsystems, OneInstancePerWorldReachedFromItsComponentsAndGoneWithIt) {
    {
        World world;
        // Looking with TryGetSubsystem makes nothing; the Get below does.
        EXPECT_EQ(world.TryGetSubsystem<Counter>(), nullptr);
        world.Get<Counter>().value = 7;
        Scene* scene = world.CreateScene("s", "s");
        world.SetActiveScene(scene);
        auto* reader = GameObject::Create("reader", scene)->AddComponent<Reader>();
        EXPECT_EQ(&reader->GetWorld(), &world);
        EXPECT_EQ(reader->GetSubsystem<Counter>().value, 7);
        EXPECT_EQ(world.TryGetSubsystem<Counter>(), &world.Get<Counter>());
    }
    World next;
    EXPECT_EQ(next.TryGetSubsystem<Counter>(), nullptr) << "a new world starts with none of the last one's";
    EXPECT_EQ(next.Get<Counter>().value, 0);
}

TEST(WorldSubsystems, AreDroppedLastMadeFirst) {
    g_dropped.clear();
    {
        // The block ends the world's life before the list is compared.
        World world;
        world.Get<First>();
        world.Get<Second>();
    }
    EXPECT_EQ(g_dropped, (std::vector<std::string>{"second", "first"}));
}
