// Two worlds in one process: each keeps its own clock, objects, routines and services, and a world
// made after another is dropped starts from nothing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/game_object.h"
#include "platform/screen_fade.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Adds up the frame time its world gives it and counts the routine steps it saw.
class ClockReader : public Component {
public:
    double seen = 0;
    int updates = 0;
    int wakes = 0;
    void Start() override { StartRoutine(WakeEverySecond()); }
    void Update() override {
        seen += Clock().DeltaTime();
        ++updates;
    }

private:
    Routine WakeEverySecond() {
        for (;;) {
            co_await WaitSeconds{1.0f};
            ++wakes;
        }
    }
};

struct CountingSystem : EngineSystem {
    int frames = 0;
    void BeginFrame() override { ++frames; }
};

ClockReader* AddReader(World& world, const char* name) {
    return GameObject::Create(name, world)->AddComponent<ClockReader>();
}

} // namespace

TEST(TwoWorlds, EachTicksOnItsOwnClockAndSeesOnlyItsOwnObjectsAndRoutines) {
    World slow, fast;
    ClockReader* a = AddReader(slow, "a");
    ClockReader* b = AddReader(fast, "b");
    fast.Get<Time>().SetTimeScale(2);
    for (int i = 0; i < 30; ++i) {
        slow.Frame(0.1f);
        fast.Frame(0.1f);
        fast.Frame(0.1f);
    }
    EXPECT_EQ(slow.Get<Time>().FrameCount(), 30u);
    EXPECT_EQ(fast.Get<Time>().FrameCount(), 60u);
    EXPECT_NEAR(slow.Get<Time>().TimeSinceStart(), 3.0, 1e-4);
    EXPECT_NEAR(fast.Get<Time>().TimeSinceStart(), 12.0, 1e-4);
    EXPECT_EQ(slow.Get<Time>().TimeScale(), 1.0f) << "a time scale set in one world leaves the other's";
    EXPECT_EQ(a->updates, 30);
    EXPECT_EQ(b->updates, 60);
    EXPECT_NEAR(a->seen, 3.0, 1e-4);
    EXPECT_NEAR(b->seen, 12.0, 1e-4);
    EXPECT_EQ(a->wakes, 2) << "routines wait on their own world's clock";
    EXPECT_EQ(b->wakes, 11);

    EXPECT_EQ(slow.FindObjectOfType<ClockReader>(), a);
    EXPECT_EQ(fast.FindObjectOfType<ClockReader>(), b);
    EXPECT_EQ(slow.FindObjectByName("b"), nullptr);
    EXPECT_EQ(slow.Routines().Count(), 1u);

    // Destroying in one world leaves the other's objects and routines running.
    Destroy(&b->gameObject());
    fast.Frame(0.1f);
    EXPECT_EQ(fast.FindObjectOfType<ClockReader>(), nullptr);
    EXPECT_EQ(fast.Routines().Count(), 0u);
    slow.Frame(0.1f);
    EXPECT_EQ(slow.FindObjectOfType<ClockReader>(), a);
    EXPECT_EQ(a->updates, 31);
    EXPECT_EQ(slow.Routines().Count(), 1u);

    // Services are each world's own: a cover over one leaves the other in sight.
    ScreenFade::Cover(fast, 0, {}, [] { return false; });
    EXPECT_EQ(ScreenFade::Alpha(fast), 1.0f);
    EXPECT_EQ(ScreenFade::Alpha(slow), 0.0f);
}

TEST(TwoWorlds, AWorldMadeAfterOneIsDroppedStartsFromNothing) {
    {
        World first;
        AddReader(first, "old");
        first.Get<Time>().SetTimeScale(0.5f);
        ScreenFade::SetCaption(first, "old");
        for (int i = 0; i < 100; ++i) first.Frame(0.1f);
        ASSERT_GT(first.Get<Time>().TimeSinceStart(), 0.0);
        ASSERT_EQ(first.Routines().Count(), 1u);
    }
    World next;
    const Time& clock = next.Get<Time>();
    EXPECT_EQ(clock.FrameCount(), 0u);
    EXPECT_EQ(clock.TimeSinceStart(), 0.0);
    EXPECT_EQ(clock.UnscaledTime(), 0.0);
    EXPECT_EQ(clock.TimeScale(), 1.0f);
    EXPECT_EQ(next.Routines().Count(), 0u);
    EXPECT_EQ(next.FindObjectByName("old"), nullptr);
    EXPECT_EQ(next.ObjectsCreated(), 0u);
    EXPECT_TRUE(ScreenFade::Caption(next).empty());
    ClockReader* reader = AddReader(next, "new");
    next.Frame(0.1f);
    EXPECT_NEAR(reader->seen, 0.1, 1e-6);
}

// A service made outside a world leaves it when it goes first, and outlives a world dropped before it.
TEST(TwoWorlds, AnEngineSystemLeavesItsWorldAndOutlivesOneDroppedFirst) {
    World world;
    auto counting = std::make_unique<CountingSystem>();
    world.AddSystem(counting.get());
    world.Frame(0.1f);
    EXPECT_EQ(counting->frames, 1);
    EXPECT_EQ(counting->JoinedWorld(), &world);
    counting.reset();
    world.Frame(0.1f); // would reach the freed system if it had stayed listed

    CountingSystem outliving;
    {
        World shortLived;
        shortLived.AddSystem(&outliving);
        shortLived.Frame(0.1f);
    }
    EXPECT_EQ(outliving.frames, 1);
    EXPECT_EQ(outliving.JoinedWorld(), nullptr) << "the world it joined is gone";
    World other;
    other.AddSystem(&outliving);
    other.Frame(0.1f);
    EXPECT_EQ(outliving.frames, 2);
}
