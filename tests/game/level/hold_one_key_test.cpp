// The shipped road cannot be ridden by holding one steering key: the bike pressed against a guard
// rail still meets an obstacle standing in the outer lane. Through the real physics, on the shipped
// road tiles and obstacle models.
#include "game/movement/ride_fixture.h"
#include "game/movement/take_damage.h"
#include "level_test_support.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/input/input_actions.h"
#include "platform/assets/model.h"
#include "scenes/install/road.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Works on the scanned assets, not hand-made entries. Registry and model library are emptied
// before ScanDefault, so nothing left by an earlier test can stand in for a shipped prefab.
// RideFixture supplies the world and the bike, and TearDown drops the assets before that world
// goes.
struct HoldOneKey : Testing::RideFixture {
    int dying = 0;
    void SetUp() override {
        RideFixture::SetUp();
        LevelTest::RegisterRoadTypes();
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        ModelLibrary::Get().Clear();
    }
    void TearDown() override {
        Assets::Shutdown();
        AssetRegistry::Get().Clear();
        ModelLibrary::Get().Clear();
        RideFixture::TearDown();
    }
    GameObject* Place(const char* prefab, glm::vec3 at) {
        nlohmann::ordered_json node = {{"prefab", prefab}, {"position", {at.x, at.y, at.z}}};
        GameObject* o = Assets::BuildObject(node, *world.ActiveScene(), nullptr, "test road");
        o->SetActive(true);
        return o;
    }
};

TEST_F(HoldOneKey, ABikeHeldAgainstEitherRailMeetsABigOrMediumObstacleInTheOuterLane) {
    const struct {
        float steer;
        const char* obstacle;
    } cases[] = {{1, "obstacles/truck"}, {-1, "obstacles/truck"}, {1, "obstacles/car"}, {-1, "obstacles/van"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.obstacle) + (c.steer > 0 ? " right" : " left"));
        // Each case gets a new scene; the tiles, bike and obstacle of the case before would
        // otherwise still be there and could add to dying.
        world.UnloadScene(world.ActiveScene());
        world.SetActiveScene(world.CreateScene("ride", "ride"));
        dying = 0;
        // Thirteen tiles 30 apart, from z = -30 to 330, so there is road behind the start as well
        // as ahead.
        for (int i = -1; i < 12; ++i) Place("levels/parts/road_tile", {0, 0, 30.0f * static_cast<float>(i)});
        BuildBike();
        Scenes::AddRoadSurface(*world.ActiveScene());
        kart->maxSpeed = 30;
        auto* damage = bike->AddComponent<PowerUps::Shield::TakeDamage>();
        damage->obstacleLayer = Layers::GetMask("Obstacle", "Traffic", "Enemy");
        damage->onPlayerDying.AddListener([this] { ++dying; });
        world.Get<InputActions>().FeedValue("Move", {c.steer, 0});
        Seconds(3.0f); // pressed against the rail by now
        const float railX = bike->transform().Position().x;
        EXPECT_GT(std::abs(railX), 3.5f) << "beyond the outer lane";
        // The steer value doubles as the side: -1 puts the pivot at x = -3. With maxSpeed at 30,
        // four seconds can cover 120, twice the distance to the obstacle.
        Place(c.obstacle, {3.0f * c.steer, 0, bike->transform().Position().z + 60});
        Seconds(4.0f);
        EXPECT_EQ(dying, 1) << "the bike rode past at x = " << bike->transform().Position().x;
        // Released so that the held value does not reach the next case.
        world.Get<InputActions>().FeedValue("Move", {0, 0});
    }
}

} // namespace
