// Obstacle models: loaded by label, one pool per model, handed out into empty slots only, and given
// back to the pool they came from.
#include <string>
#include <vector>

#include "game/level/level_data.h"
#include "game/level/obstacle_model_pool.h"
#include "game/level/randomize_level.h"
#include "level_test_support.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;
using Tolvan::Level::LevelData;
using Tolvan::Level::ObstacleModelPool;
using Tolvan::Level::ObstacleType;
using Tolvan::Level::RandomizeLevel;

namespace {

// Builds prefab data with a single root object: a name, a tag and one box collider. The box's
// centre is lifted by half its height so that it stands on the road; a height of 3 gives a centre
// at y 1.5 and an underside at 0.
nlohmann::ordered_json Model(const std::string& name, const std::string& tag, glm::vec3 size) {
    return {{"root",
             {{"name", name},
              {"tag", tag},
              {"layer", "Obstacle"},
              {"components", {{{"type", "BoxCollider"}, {"center", {0, size.y / 2, 0}}, {"size", {size.x, size.y, size.z}}}}}}}};
}

class ObstacleModels : public LevelTest::RoadWorld {
protected:
    ObstacleModelPool* pool = nullptr;
    int loadedHook = 0;

    // The base set-up clears the catalogue, so the entries go in after it, and they go in before
    // Install() joins loading to the frames. The pool comes last and is still inactive, which
    // leaves a test time to change a label or add a listener.
    void SetUp() override {
        RoadWorld::SetUp();
        auto& r = AssetRegistry::Get();
        // The order of the entries matters: tests take index 0 of the big kind to be the lorry and
        // index 1 to be the coach, and expect the lorry's size as that of the whole kind.
        r.Add(LevelTest::Entry("test/lorry", "prefab", Model("Lorry", "Big Obstacle", {2.5f, 3, 9}), {"TestBig"}));
        r.Add(LevelTest::Entry("test/coach", "prefab", Model("Coach", "Big Obstacle", {2.6f, 3.2f, 10}), {"TestBig"}));
        r.Add(LevelTest::Entry("test/saloon", "prefab", Model("Saloon", "Medium Obstacle", {2, 1.5f, 4}), {"TestMedium"}));
        r.Add(LevelTest::Entry("test/scooters", "prefab", Model("Scooters", "Bike Obstacle", {1.5f, 1, 2}), {"TestBike"}));
        Install();
        pool = LevelTest::TestModelPool(world);
        // Listening starts while the pool is inactive, so loadedHook counts every announcement
        // from the first on.
        pool->onAllObstaclesLoaded.AddListener([this] { ++loadedHook; });
    }
    // Loading begins when the pool object is activated. The tests that call this ask for models
    // straight afterwards, so they count on one frame being enough to finish it.
    void Load() {
        pool->gameObject().SetActive(true);
        Frame();
    }
    GameObject* Slot(const std::string& name) {
        GameObject* s = GameObject::Create(name, world);
        return s;
    }
};

} // namespace

TEST_F(ObstacleModels, AllThreeKindsLoadOnceAndOnlyThenTellTheirListeners) {
    LogCapture log;
    pool->gameObject().SetActive(true);
    EXPECT_EQ(pool->GetModelCount(ObstacleType::Big), 0) << "nothing can be asked for before the load";
    EXPECT_EQ(loadedHook, 0);
    // Two frames more than Load() runs, so that an announcement made again on a later frame would
    // raise the counter to 2.
    Frames(3);
    EXPECT_EQ(loadedHook, 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "All obstacles loaded"), 1);
    // Kinds are counted here, not models: four entries under three labels give 3.
    EXPECT_EQ(pool->LoadedCount(), 3);
    EXPECT_EQ(pool->GetModelCount(ObstacleType::Big), 2);
    EXPECT_EQ(pool->GetModelCount(ObstacleType::Medium), 1);
    EXPECT_EQ(pool->GetModelCount(ObstacleType::Bike), 1);
    // A value outside the enum must give an empty answer, here a count of 0 and below a size of
    // zero, instead of reading past the kinds.
    EXPECT_EQ(pool->GetModelCount(static_cast<ObstacleType>(7)), 0);
    // The size of a kind is that of its first template's collider, in the loader's order.
    EXPECT_EQ(pool->GetObstacleSize(ObstacleType::Big), glm::vec3(2.5f, 3, 9));
    EXPECT_EQ(pool->GetObstacleSize(ObstacleType::Bike), glm::vec3(1.5f, 1, 2));
    EXPECT_EQ(pool->GetObstacleSize(static_cast<ObstacleType>(-1)), glm::vec3(0));
}

TEST_F(ObstacleModels, AKindWhoseLabelHoldsNothingNeverCompletesTheLoad) {
    ExpectLoggedErrors expect{"No prefab for key 'NoSuchLabel'"};
    // The label can still be changed at this point because the pool has not been activated.
    pool->bikeObstacleLabelReference = "NoSuchLabel";
    LogCapture log;
    Load();
    Frames(2);
    EXPECT_EQ(loadedHook, 0);
    // The other two kinds do load, so the count stops at 2 and the announcement, which needs all
    // three, does not come.
    EXPECT_EQ(pool->LoadedCount(), 2);
    EXPECT_EQ(pool->GetModelCount(ObstacleType::Bike), 0);
    EXPECT_EQ(pool->GetFromPool(0, ObstacleType::Bike), nullptr);
}

TEST_F(ObstacleModels, AModelGoesBackToThePoolOfItsOwnTemplateUnderThePoolObject) {
    Load();
    GameObject* slot = Slot("Slot");
    GameObject* coach = pool->GetFromPool(1, ObstacleType::Big);
    ASSERT_NE(coach, nullptr);
    EXPECT_TRUE(coach->ActiveSelf());
    coach->transform().SetParent(&slot->transform());
    // The pools of a kind stand in template order. The coach was taken with index 1, so releasing
    // it must raise the idle count of big[1] and leave the lorry's pool at 0.
    const auto& big = pool->Pools(ObstacleType::Big);
    pool->ReleaseToPool(coach, ObstacleType::Big);
    EXPECT_FALSE(coach->ActiveSelf());
    EXPECT_EQ(big[0]->CountInactive(), 0);
    EXPECT_EQ(big[1]->CountInactive(), 1);
    EXPECT_EQ(coach->transform().Parent(), &pool->transform());
    // The same pointer coming back shows that the idle copy was reused and no new one was made.
    EXPECT_EQ(pool->GetFromPool(1, ObstacleType::Big), coach) << "and is handed out again from there";
}

TEST_F(ObstacleModels, AModelReleasedAsTheWrongKindStaysActiveInItsSlot) {
    Load();
    GameObject* slot = Slot("Slot");
    GameObject* lorry = pool->GetFromPool(0, ObstacleType::Big);
    lorry->transform().SetParent(&slot->transform());
    // The medium kind has only the saloon's pool, so no pool there owns the lorry. The call must
    // then leave the object as it was: active and still a child of its slot. A kind outside the
    // enum is treated alike.
    pool->ReleaseToPool(lorry, ObstacleType::Medium);
    EXPECT_TRUE(lorry->ActiveSelf());
    EXPECT_EQ(lorry->transform().Parent(), &slot->transform());
    pool->ReleaseToPool(lorry, static_cast<ObstacleType>(5));
    EXPECT_TRUE(lorry->ActiveSelf());
}

TEST_F(ObstacleModels, ReleaseByTagFindsTheKindFromTheTag) {
    Load();
    GameObject* scooters = pool->GetFromPool(0, ObstacleType::Bike);
    // This overload is given no kind and works it out from the tag. It returns whether a pool took
    // the object back, and the two cases below show that a refused object stays active.
    EXPECT_TRUE(pool->ReleaseToPool(scooters));
    EXPECT_FALSE(scooters->ActiveSelf());
    EXPECT_EQ(pool->Pools(ObstacleType::Bike)[0]->CountInactive(), 1);

    GameObject* stranger = GameObject::Create("Lorry(Clone)", world); // a pool's name, but no obstacle tag
    EXPECT_FALSE(pool->ReleaseToPool(stranger));
    EXPECT_TRUE(stranger->ActiveSelf());
    GameObject* mislabelled = GameObject::Create("Crate", world);
    mislabelled->SetTag("Big Obstacle"); // the right tag, but no pool owns it
    EXPECT_FALSE(pool->ReleaseToPool(mislabelled));
    EXPECT_TRUE(mislabelled->ActiveSelf());
}

TEST_F(ObstacleModels, OnlyEmptySlotsReceiveAModelPlacedAtTheSlot) {
    Load();
    GameObject* piece = GameObject::Create("Piece", world);
    auto* level = piece->AddComponent<LevelData>();
    GameObject* occupied = GameObject::Create("Big1", piece->transform());
    occupied->transform().SetLocalPosition({-3, 0, 20});
    GameObject* empty = GameObject::Create("Big2", piece->transform());
    empty->transform().SetLocalPosition({3, 0, 50});
    // The slot is turned as well as moved, so the checks below cover a model placed relative to a
    // slot that is not aligned with the road.
    empty->transform().SetLocalEulerAngles({0, 30, 0});
    GameObject* medium = GameObject::Create("Medium1", piece->transform());
    level->bigObstacleSpawnPoints = {occupied, empty};
    level->mediumObstacleSpawnPoints = {medium};
    GameObject* existing = pool->GetFromPool(0, ObstacleType::Big);
    existing->transform().SetParent(&occupied->transform(), false);

    RandomizeLevel randomize(pool);
    randomize.Randomize(*level);

    ASSERT_EQ(occupied->transform().ChildCount(), 1u);
    EXPECT_EQ(&occupied->transform().GetChild(0)->gameObject(), existing) << "an occupied slot keeps its model";
    ASSERT_EQ(empty->transform().ChildCount(), 1u);
    Transform& placed = *empty->transform().GetChild(0);
    EXPECT_TRUE(placed.gameObject().CompareTag("Big Obstacle"));
    // A local position of zero puts the model exactly on its slot. The piece stands at the origin,
    // so the slot's (3, 0, 50) is also the world position expected below.
    EXPECT_EQ(placed.LocalPosition(), glm::vec3(0));
    EXPECT_EQ(placed.LocalScale(), glm::vec3(1));
    EXPECT_NEAR(glm::distance(placed.Position(), glm::vec3(3, 0, 50)), 0.0f, 1e-4f);
    ASSERT_EQ(medium->transform().ChildCount(), 1u);
    EXPECT_TRUE(medium->transform().GetChild(0)->gameObject().CompareTag("Medium Obstacle"));

    // Again: every slot is occupied now, so nothing changes.
    randomize.Randomize(*level);
    EXPECT_EQ(empty->transform().ChildCount(), 1u);
    EXPECT_EQ(occupied->transform().ChildCount(), 1u);
}

TEST_F(ObstacleModels, BothBigTemplatesAreDrawnForEmptySlots) {
    Load();
    GameObject* piece = GameObject::Create("Piece", world);
    auto* level = piece->AddComponent<LevelData>();
    // With two templates drawn at even odds, forty slots would all get the same one about twice in
    // a million million runs, so the test needs no fixed seed.
    for (int i = 0; i < 40; ++i) level->bigObstacleSpawnPoints.push_back(GameObject::Create("Big", piece->transform()));
    RandomizeLevel(pool).Randomize(*level);
    int lorries = 0, coaches = 0;
    for (GameObject* slot : level->bigObstacleSpawnPoints) {
        // The first child is read without a check, so this loop relies on Randomize having filled
        // every slot.
        const std::string& name = slot->transform().GetChild(0)->gameObject().Name();
        // A comparison adds 0 or 1. A model whose name holds neither word would leave the sum
        // below 40.
        lorries += name.find("Lorry") != std::string::npos;
        coaches += name.find("Coach") != std::string::npos;
    }
    EXPECT_EQ(lorries + coaches, 40);
    EXPECT_GT(lorries, 0);
    EXPECT_GT(coaches, 0);
}
