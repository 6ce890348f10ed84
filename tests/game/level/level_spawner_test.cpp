// The road of a run: level pieces laid and taken away, filled with obstacle models and coins, with
// power-up pickups and bonus-run triggers on their rhythms and the mystery-box level after 40
// seconds of riding. A stand-in rider (a body moving along z, off to the side of the road) drives it.
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/level/infinite_level_spawner.h"
#include "game/power_ups/power_up_so.h"
#include "game/power_ups/time_based_power_up.h"
#include "level_test_support.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Level::InfiniteLevelSpawner;
using Tolvan::Level::LevelData;
using Tolvan::Level::ObstacleModelPool;
using Tolvan::Level::ObstacleType;
using Tolvan::PowerUps::PowerUpType;

namespace {

// Has to follow the spawner's wording: Duplicates counts warnings by this text, and a changed
// message would leave its count at 0.
constexpr const char* kDuplicate = "Duplicate level! No action taken. Decrease minDistanceToSpawn or minDistanceToDespawn";

// Builds a prefab node with a single trigger box. Centre y 1 and height 2 put the box on the
// ground, from y = 0 to 2. The tag is what the tests read back to tell which class of model landed
// in a slot.
nlohmann::ordered_json ObstacleModel(const std::string& name, const std::string& tag) {
    return {{"root",
             {{"name", name},
              {"tag", tag},
              {"components", {{{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {2, 2, 4}}, {"isTrigger", true}}}}}}};
}

// What a level template holds.
struct PieceLayout {
    // Other numbers rest on this default: Duplicates steps z by 60 for each piece, and the
    // mystery-box test expects a piece every 60 / 30 = 2 seconds.
    float length = 60;
    int bigSlots = 1;
    // Puts every big slot on the bonus-run list too, so a trigger and a big model compete for the
    // same point. Tests that need a big model on every piece switch it off.
    bool bigSlotIsBonusPoint = true;
    int powerUpPoints = 1;
    int coinPoints = 0;
};

// Fixture for the whole road. SetUp registers small models and builds the pools and lists, Piece
// makes inactive templates, Spawner wires them into a running spawner, and RideUntilLaid moves the
// rider and reports each new piece. The rider's only drive is the velocity of body; a test that
// never sets it measures a player standing still.
class Road : public LevelTest::RoadWorld {
protected:
    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    ObstacleModelPool* models = nullptr;
    SceneObjectPool* coins = nullptr;
    InfiniteLevelSpawner* spawner = nullptr;
    GameObject* powerUpList = nullptr;
    GameObject* bonusRunList = nullptr;
    // Shared by the power-ups and the spawner, so a kind added here by a test counts as owned for
    // both. It starts with none, which is why tests that expect pickups add an entry first.
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData = std::make_shared<Server::SaveLoad::PlayerDataSO>();

    void SetUp() override {
        RoadWorld::SetUp();
        auto& r = AssetRegistry::Get();
        // Two models share the big label, so a big slot has a choice, while medium and bike slots
        // have one model each and their pools can be checked by index 0.
        r.Add(LevelTest::Entry("test/lorry", "prefab", ObstacleModel("Lorry", "Big Obstacle"), {"TestBig"}));
        r.Add(LevelTest::Entry("test/coach", "prefab", ObstacleModel("Coach", "Big Obstacle"), {"TestBig"}));
        r.Add(LevelTest::Entry("test/saloon", "prefab", ObstacleModel("Saloon", "Medium Obstacle"), {"TestMedium"}));
        r.Add(LevelTest::Entry("test/scooters", "prefab", ObstacleModel("Scooters", "Bike Obstacle"), {"TestBike"}));
        Install();

        // The rider stand-in: a body without gravity, well beside the road.
        player = GameObject::Create("Player", world);
        player->SetTag("Player");
        // The slots lie between x = -3 and 3, so at x = 100 the rider's sphere never touches an
        // obstacle trigger and only its z matters.
        player->transform().SetPosition({100, 0, 0});
        player->AddComponent<SphereCollider>();
        body = player->AddComponent<Rigidbody>();
        // Gravity would add a fall to the plain z velocity the tests set.
        body->SetUseGravity(false);

        models = LevelTest::TestModelPool(world);
        models->gameObject().SetActive(true);

        GameObject* coin = GameObject::Create("Coin", world);
        coin->SetActive(false);
        GameObject* coinPoolObject = GameObject::Create("CoinPool", world);
        // Kept inactive until templateObject is set, so the pool component does not start without
        // its template.
        coinPoolObject->SetActive(false);
        coins = coinPoolObject->AddComponent<SceneObjectPool>();
        coins->templateObject = coin;
        coinPoolObject->SetActive(true);

        powerUpList = GameObject::Create("PowerUps", world);
        for (PowerUpType kind : {PowerUpType::CoinMagnet, PowerUpType::Shield, PowerUpType::Missile}) {
            auto* p = powerUpList->AddComponent<PowerUps::TimeBasedPowerUp>();
            p->powerUpSo = std::make_shared<PowerUps::PowerUpSO>();
            p->powerUpSo->powerUpType = kind;
            p->playerDataSO = playerData;
            // The name is built from the kind, as in PickupShield; the rhythm test recognises a
            // laid pickup by this name with (Clone) added.
            p->powerUpTemplate = GameObject::Create(std::string("Pickup") + std::string(p->powerUpSo->PowerUpName()), world);
            p->powerUpTemplate->SetActive(false);
        }
        bonusRunList = GameObject::Create("BonusRuns", world);
        GameObject* trigger = GameObject::Create("BonusRunTrigger", bonusRunList->transform());
        trigger->SetActive(false);
        Frame(); // the obstacle models load
        // Three is the number of labels, not of the four registered models. Going on before
        // loading is done would lay pieces with empty slots.
        ASSERT_EQ(models->LoadedCount(), 3);
    }

    // Builds a template by hand. The root is inactive from the start, so the template itself is
    // not part of the road; the spawner lays copies of it. Slots are empty children, and a test
    // sees that something was laid by the children a slot gains.
    LevelData* Piece(const std::string& name, const PieceLayout& layout) {
        GameObject* root = GameObject::Create(name, world);
        root->SetActive(false);
        auto* level = root->AddComponent<LevelData>();
        level->endPos = GameObject::Create("EndPos", root->transform());
        // The marker's z is the piece's length: the next piece starts where it stands.
        level->endPos->transform().SetLocalPosition({0, 0, layout.length});
        for (int i = 0; i < layout.bigSlots; ++i) {
            GameObject* slot = GameObject::Create("Big" + std::to_string(i + 1), root->transform());
            // Slots cycle through three lanes and move 5 forward each time: the first is at (-3,
            // 0, 10), the second at (0, 0, 15), the third at (3, 0, 20).
            slot->transform().SetLocalPosition({-3.0f + 3.0f * static_cast<float>(i % 3), 0, 10.0f + 5.0f * i});
            level->bigObstacleSpawnPoints.push_back(slot);
            // The same object goes on both lists, not a second one at the same place, so its child
            // count shows whether the model made room for the trigger.
            if (layout.bigSlotIsBonusPoint) level->flyingBonusRunSpawnPoints.push_back(slot);
        }
        GameObject* medium = GameObject::Create("Medium1", root->transform());
        level->mediumObstacleSpawnPoints.push_back(medium);
        GameObject* bike = GameObject::Create("Bike1", root->transform());
        level->bikeSpawnPoints.push_back(bike);
        // With 0 points the list stays empty, which makes a piece that cannot carry a pickup.
        for (int i = 0; i < layout.powerUpPoints; ++i)
            level->powerUpSpawnPoints.push_back(GameObject::Create("PowerUp" + std::to_string(i + 1), root->transform()));
        if (layout.coinPoints > 0) {
            GameObject* curveObject = GameObject::Create("Curve", root->transform());
            curveObject->transform().SetLocalPosition({0, 0, 20});
            auto* curve = curveObject->AddComponent<Curve::SceneObjectCurve>();
            for (int i = 0; i < layout.coinPoints; ++i) {
                // The first part is x and the second is z. Point 4 gives 0.25 * (4 % 3) = 0.25 and
                // 2 * 4 = 8, a slight zigzag that would show coins laid in the wrong order.
                const glm::vec2 offset(0.25f * static_cast<float>(i % 3), 2.0f * static_cast<float>(i));
                curve->relativePos.push_back(offset);
                // The same point with the curve object's z of 20 added, so point 4 is (0.25, 28).
                // It holds only while the piece stands at the origin; relativePos stays right
                // wherever the piece is laid, and the coin test measures against that.
                curve->curve.pointsOnCurve.push_back(glm::vec2(0, 20) + offset); // as authored at the origin
            }
            level->coinCurves.push_back(curve);
        }
        return level;
    }

    // A spawner over `pieces`: laid 40 ahead and taken away 10 behind, so that with two pieces of
    // 60 a copy is always off the road before its template comes round again.
    InfiniteLevelSpawner* Spawner(std::vector<LevelData*> pieces, int distanceBeforeRepeat = 1) {
        GameObject* obj = GameObject::Create("LevelSpawner", world);
        // Inactive while the fields are filled in, so that the spawner starts with its player,
        // templates and pools in place. Tests that change a field after this method returns do so
        // before the next frame.
        obj->SetActive(false);
        spawner = obj->AddComponent<InfiniteLevelSpawner>();
        spawner->player = player;
        spawner->objectTemplates = std::move(pieces);
        spawner->minDistanceToSpawn = 40;
        spawner->minDistanceToDespawn = 10;
        // The default of 1 bars the piece just laid from being drawn next, so two templates
        // strictly alternate. Several tests work out piece numbers from that.
        spawner->distanceBeforeRepeat = distanceBeforeRepeat;
        spawner->obstacleModelPool = models;
        spawner->coinPool = coins;
        spawner->powerUpList = powerUpList;
        spawner->playerDataSO = playerData;
        spawner->bonusRunList = bonusRunList;
        obj->SetActive(true);
        return spawner;
    }

    // Rides at `speed` until `count` pieces have been laid in all; calls `onLaid(piece, number)`
    // for each right after it was laid (numbers from 1).
    template <class F>
    void RideUntilLaid(int count, float speed, F&& onLaid) {
        // The speed stays set after the return, so the rider keeps moving in later frames until a
        // test changes it.
        body->SetVelocity({0, 0, speed});
        int laid = 0;
        // Read on entry, so pieces laid earlier are not counted. Each change of the end counts as
        // one piece, which needs the spawner to lay no more than one a frame.
        float lastEnd = spawner->EndPosLocal();
        // The cap of 36000 frames turns a road that stopped growing into a failure instead of an
        // endless loop.
        for (int frames = 0; laid < count && frames < 60 * 600; ++frames) {
            Frame();
            if (spawner->EndPosLocal() != lastEnd) {
                lastEnd = spawner->EndPosLocal();
                onLaid(spawner->ActiveTiles.back(), ++laid);
            }
        }
        // A failed ASSERT leaves only this function; the calling test runs on with fewer pieces
        // than it asked for.
        ASSERT_EQ(laid, count);
    }
    // Points are created empty, so a child on one of them means something was laid there. An empty
    // list gives false.
    static bool HasChildren(const std::vector<GameObject*>& points) {
        return std::any_of(points.begin(), points.end(), [](GameObject* p) { return p->transform().ChildCount() > 0; });
    }
};

} // namespace

TEST_F(Road, APlayerStandingStillGetsOnePieceAFrameUntilTheRoadReachesFarEnough) {
    // Five templates with a repeat distance of 4 mean a template returns only after the four
    // others, so with three pieces on the road no draw can hit a copy still in use.
    Spawner({Piece("A", {.length = 15}), Piece("B", {.length = 15}), Piece("C", {.length = 15}),
             Piece("D", {.length = 15}), Piece("E", {.length = 15})},
            4);
    std::vector<size_t> sizes;
    for (int i = 0; i < 6; ++i) {
        Frame();
        sizes.push_back(spawner->ActiveTiles.size());
    }
    // 15, 30, 45: the third piece takes the end past 40.
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 2, 3, 3, 3, 3}));
    float z = 0;
    for (LevelData* piece : spawner->ActiveTiles) {
        EXPECT_TRUE(piece->gameObject().ActiveSelf());
        EXPECT_EQ(piece->transform().Parent(), &spawner->transform());
        // Each piece starts at the sum of the lengths before it: 0, 15 and 30, which leaves the
        // end at 45.
        EXPECT_FLOAT_EQ(piece->transform().LocalPosition().z, z);
        z += 15;
    }
    EXPECT_FLOAT_EQ(spawner->EndPosLocal(), 45.0f);
}

TEST_F(Road, EachTemplateIsCopiedOnceAndItsCopyComesBackEmptyAndFilledAgain) {
    // The ride passes the sixth piece, where a bonus-run trigger would replace the big model and
    // break the tag check below, so these templates offer no bonus point.
    LevelData* a = Piece("A", {.bigSlotIsBonusPoint = false});
    LevelData* b = Piece("B", {.bigSlotIsBonusPoint = false});
    // Whatever the template itself carries in a slot does not reach the road.
    GameObject* prop = GameObject::Create("Prop", a->bigObstacleSpawnPoints[0]->transform());
    (void)prop;
    Spawner({a, b});
    std::set<LevelData*> copies;
    // Ten pieces from two alternating templates bring each copy round five times, so filling is
    // checked on reused copies as well as new ones.
    RideUntilLaid(10, 60, [&](LevelData* piece, int) {
        copies.insert(piece);
        // One child is the drawn model alone; the template's Prop or a model kept from the last
        // round would make it two.
        EXPECT_EQ(piece->bigObstacleSpawnPoints[0]->transform().ChildCount(), 1u);
        EXPECT_TRUE(piece->bigObstacleSpawnPoints[0]->transform().GetChild(0)->gameObject().CompareTag("Big Obstacle"));
        EXPECT_TRUE(piece->mediumObstacleSpawnPoints[0]->transform().GetChild(0)->gameObject().CompareTag("Medium Obstacle"));
        EXPECT_TRUE(piece->bikeSpawnPoints[0]->transform().GetChild(0)->gameObject().CompareTag("Bike Obstacle"));
    });
    EXPECT_EQ(copies.size(), 2u);
    EXPECT_EQ(spawner->SpawnedLevels().size(), 2u);
    for (LevelData* copy : spawner->SpawnedLevels()) EXPECT_TRUE(copies.count(copy));
    for (LevelData* copy : copies) {
        EXPECT_NE(copy, a);
        EXPECT_NE(copy, b);
    }
    // A piece that fell behind gave its models back and waits, inactive and empty.
    for (LevelData* copy : copies) {
        // A copy still on the road rightly keeps its models, so only the waiting ones are checked.
        if (spawner->IsOnRoad(copy)) continue;
        EXPECT_FALSE(copy->gameObject().ActiveSelf());
        EXPECT_EQ(copy->bigObstacleSpawnPoints[0]->transform().ChildCount(), 0u);
    }
}

TEST_F(Road, ModelsOfAPieceThatFellBehindGoBackToThePoolsTheyCameFrom) {
    // Three big slots on each of two pieces put up to six big models out at once. The draw may
    // take them all from one pool, hence a limit of 6 for each big pool, not 3.
    Spawner({Piece("A", {.bigSlots = 3}), Piece("B", {.bigSlots = 3})});
    RideUntilLaid(12, 60, [](LevelData*, int) {});
    // Two pieces on the road at most, each with three big, one medium and one bike model: the pools
    // make no more copies than are out at once and keep the rest under the pool object.
    for (auto& pool : models->Pools(ObstacleType::Big)) EXPECT_LE(pool->CountAll(), 6) << "no more than are out at once";
    // One slot of the kind on each of two pieces, so a third copy would mean that a returned model
    // was not used again.
    EXPECT_LE(models->Pools(ObstacleType::Medium)[0]->CountAll(), 2);
    EXPECT_LE(models->Pools(ObstacleType::Bike)[0]->CountAll(), 2);
    for (auto& pool : models->Pools(ObstacleType::Big))
        for (auto& obj : world.ActiveScene()->Objects()) {
            // Picks out copies resting in the pool. The name test leaves out the loaded original,
            // which may belong to the pool without being a clone, and objects already marked for
            // destruction no longer need the right parent.
            const bool keptCopy = !obj->ActiveSelf() && pool->IsFromPool(obj.get()) &&
                                  obj->Name().find("(Clone)") != std::string::npos && !obj->MarkedForDestroy();
            if (keptCopy) {
                EXPECT_EQ(obj->transform().Parent(), &models->transform());
            }
        }
}

struct RhythmCase {
    const char* name;
    PieceLayout first;
    PieceLayout second;
};

class PowerUpRhythm : public Road, public ::testing::WithParamInterface<RhythmCase> {};

TEST_P(PowerUpRhythm, APickupComesOnTheFourthPieceWithPointsAfterTheLastOne) {
    // The key alone makes the kind owned: the value is 0 and Shield pickups are still expected.
    playerData->playerData.powerUps[PowerUpType::Shield] = 0;
    LevelData* first = Piece("A", GetParam().first);
    LevelData* second = Piece("B", GetParam().second);
    Spawner({first, second});
    std::vector<int> withPickup;
    std::vector<bool> hasPoints;
    RideUntilLaid(13, 60, [&](LevelData* piece, int n) {
        // Recorded for every piece, because the expected numbers depend on whether the fourth one
        // can carry a pickup.
        hasPoints.push_back(!piece->powerUpSpawnPoints.empty());
        if (HasChildren(piece->powerUpSpawnPoints)) {
            withPickup.push_back(n);
            for (GameObject* point : piece->powerUpSpawnPoints)
                for (Transform* child : point->transform().Children())
                    EXPECT_EQ(child->gameObject().Name(), "PickupShield(Clone)") << "only owned kinds are laid";
        }
    });
    // The two templates alternate; which comes first is drawn.
    const bool fourthHasPoints = hasPoints[3];
    // If pieces with points fall on odd numbers, the pickup due on piece 4 waits for piece 5 and
    // the count restarts there, giving 5, 9 and 13. Otherwise it is 4, 8 and 12. Thirteen pieces
    // are just enough to see the third pickup in either case.
    const std::vector<int> expected = fourthHasPoints ? std::vector<int>{4, 8, 12} : std::vector<int>{5, 9, 13};
    EXPECT_EQ(withPickup, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PowerUpRhythm,
    ::testing::Values(RhythmCase{"EveryPieceHasPoints", {}, {}},
                      RhythmCase{"EveryOtherPieceHasNone", {.powerUpPoints = 2}, {.powerUpPoints = 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Road, WithoutAnOwnedPowerUpNoPickupIsLaidButTheRhythmGoesOn) {
    // No kind is added to playerData, so the player owns nothing although the list offers three
    // kinds.
    Spawner({Piece("A", {}), Piece("B", {})});
    int pickups = 0;
    RideUntilLaid(6, 60, [&](LevelData* piece, int) { pickups += HasChildren(piece->powerUpSpawnPoints); });
    EXPECT_EQ(pickups, 0);
    // The counter restarts even when no pickup could be placed: six pieces less the four up to the
    // reset leave 2.
    EXPECT_EQ(spawner->LevelsSinceLastPowerUp(), 2) << "reset on the fourth piece, then two more";
}

TEST_F(Road, AnOwnedKindMissingFromThePowerUpListLaysNoPickupAndSaysSo) {
    playerData->playerData.powerUps[PowerUpType::Shield] = 0;
    // A list holding only the magnet while the player owns only the shield, so the two have no
    // kind in common.
    GameObject* magnetOnly = GameObject::Create("MagnetOnly", world);
    auto* magnet = magnetOnly->AddComponent<PowerUps::TimeBasedPowerUp>();
    magnet->powerUpSo = std::make_shared<PowerUps::PowerUpSO>();
    magnet->powerUpSo->powerUpType = PowerUpType::CoinMagnet;
    magnet->powerUpTemplate = GameObject::Create("PickupCoinMagnet", world);
    magnet->powerUpTemplate->SetActive(false);
    Spawner({Piece("A", {}), Piece("B", {})});
    // Replaces the fixture's list that Spawner() has just set; no frame has run yet, so no piece
    // was laid from the old one.
    spawner->powerUpList = magnetOnly;
    LogCapture log;
    int pickups = 0;
    // Pickups fall due on pieces 4 and 8, hence two warnings; nine pieces stop short of the third
    // on 12.
    RideUntilLaid(9, 60, [&](LevelData* piece, int) { pickups += HasChildren(piece->powerUpSpawnPoints); });
    EXPECT_EQ(pickups, 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, "No power-up on the power-up list is of a kind the player owns; no pickup is placed"),
              2);
    EXPECT_EQ(log.Count(LogLevel::Warning, "No power-up on the power-up list is of a kind the player owns; no pickup is placed",
                        spawner->gameObject().Name()),
              2)
        << "the spawner is the warning's context";
}

TEST_F(Road, PickupsLeftOnAPieceAreGoneWhenItComesBack) {
    playerData->playerData.powerUps[PowerUpType::Missile] = 1;
    spawner = nullptr;
    Spawner({Piece("A", {}), Piece("B", {})});
    std::vector<std::weak_ptr<const void>> pickups;
    // The templates alternate, so all even pieces are the same copy. Piece 6 reuses the copy that
    // carried the pickup of piece 4 and has to come back without it.
    RideUntilLaid(16, 60, [&](LevelData* piece, int n) {
        if (n % 4 != 0) {
            EXPECT_FALSE(HasChildren(piece->powerUpSpawnPoints)) << "piece " << n << " is laid empty";
        }
        // The tokens are weak, so they tell whether a pickup still exists without keeping it
        // alive.
        for (GameObject* point : piece->powerUpSpawnPoints)
            for (Transform* child : point->transform().Children()) pickups.push_back(child->gameObject().LifeToken());
    });
    // One point on each of pieces 4, 8, 12 and 16.
    ASSERT_EQ(pickups.size(), 4u);
    Frames(2);
    int alive = 0;
    for (auto& p : pickups) alive += Alive(p);
    EXPECT_LE(alive, 2) << "pickups of pieces that fell behind are destroyed";
}

TEST_F(Road, ABonusRunTriggerComesOnTheSixthAndTwelfthPieceInPlaceOfItsBigModel) {
    // The default layout has one big slot that is also the bonus point, so the first flying point
    // always has a model to give up.
    Spawner({Piece("A", {}), Piece("B", {})});
    std::vector<int> withTrigger;
    RideUntilLaid(13, 60, [&](LevelData* piece, int n) {
        GameObject* point = piece->flyingBonusRunSpawnPoints[0];
        bool trigger = false;
        for (Transform* child : point->transform().Children())
            trigger = trigger || child->gameObject().Name() == "BonusRunTrigger(Clone)";
        if (trigger) {
            withTrigger.push_back(n);
            // Model and trigger together would make two children.
            EXPECT_EQ(point->transform().ChildCount(), 1u) << "the big model on the point went back to its pool";
            EXPECT_TRUE(point->transform().GetChild(0)->gameObject().ActiveSelf());
        }
    });
    // The thirteenth piece shows that nothing follows directly after the second trigger.
    EXPECT_EQ(withTrigger, (std::vector<int>{6, 12}));
}

TEST_F(Road, TwelveCoinsAreLaidAlongTheCurveAndAllComeBack) {
    LevelData* a = Piece("A", {.coinPoints = 12});
    LevelData* b = Piece("B", {.coinPoints = 0});
    Spawner({a, b});
    LevelData* withCoins = nullptr;
    std::vector<GameObject*> laidCoins;
    // Two pieces are enough: with a repeat distance of 1 both templates have been laid by then, in
    // either order.
    RideUntilLaid(2, 60, [&](LevelData* piece, int) {
        if (piece->coinCurves.empty()) return;
        withCoins = piece;
        // A copy of the list, since the piece's own list is empty once it has left the road and
        // the coins still have to be checked then.
        laidCoins = piece->Coins();
        const float pieceZ = piece->transform().Position().z;
        auto* curve = piece->coinCurves[0];
        // Guards the indexing below; on failure it leaves only this callback.
        ASSERT_EQ(piece->Coins().size(), 12u);
        for (size_t i = 0; i < 12; ++i) {
            GameObject* coin = piece->Coins()[i];
            EXPECT_TRUE(coin->ActiveSelf());
            EXPECT_EQ(coin->transform().Parent(), &curve->transform());
            const glm::vec3 p = coin->transform().Position();
            EXPECT_FLOAT_EQ(p.y, 0.0f);
            EXPECT_NEAR(p.x, curve->relativePos[i].x, 1e-4f);
            // Coin 4 belongs at pieceZ + 20 + 8. Adding pieceZ catches coins laid at the authored
            // positions when the piece is not at the origin.
            EXPECT_NEAR(p.z, pieceZ + 20 + curve->relativePos[i].y, 1e-3f);
        }
    });
    ASSERT_NE(withCoins, nullptr);
    // Ride on until that piece is behind.
    body->SetVelocity({0, 0, 60});
    // Stops on the first frame the piece is off the road, before it can be laid again and take
    // coins back out of the pool.
    for (int i = 0; i < 600 && spawner->IsOnRoad(withCoins); ++i) Frame();
    ASSERT_FALSE(spawner->IsOnRoad(withCoins));
    EXPECT_TRUE(withCoins->Coins().empty());
    for (GameObject* coin : laidCoins) {
        EXPECT_FALSE(coin->ActiveSelf());
        EXPECT_EQ(coin->transform().Parent(), &coins->transform());
    }
    // Twelve waiting coins mean that all came back and that no extra ones were made.
    EXPECT_EQ(coins->Pool()->CountInactive(), 12);
}

TEST_F(Road, TheMysteryBoxLevelComesAfterFortySecondsOfRidingAndNotWhileStopped) {
    // Half the usual length, so at speed 30 it takes one second of road instead of two.
    LevelData* mystery = Piece("Mystery", {.length = 30});
    Spawner({Piece("A", {}), Piece("B", {})});
    spawner->mysteryBoxLevel = mystery;
    // Stopped for a minute: the clock does not run.
    body->SetVelocity({0, 0, 0});
    for (int i = 0; i < 60 * 60; ++i) Frame();
    EXPECT_FLOAT_EQ(spawner->TimePassedSinceLastMysteryBox(), 0.0f);
    // Riding: before 40 seconds, no mystery-box level; the first piece laid after it is one.
    std::vector<std::pair<double, LevelData*>> laid;
    const double start = world.Get<Time>().TimeSinceStart();
    // 58 plain pieces at two seconds and two mystery-box pieces at one come to about 118 seconds,
    // enough for a second mystery-box level but not for a third.
    RideUntilLaid(60, 30, [&](LevelData* piece, int) { laid.emplace_back(world.Get<Time>().TimeSinceStart() - start, piece); });
    std::vector<double> mysteryAt, before;
    LevelData* copy = nullptr;
    // Starts at 1 because each hit also looks at the piece laid before it.
    for (size_t i = 1; i < laid.size(); ++i) {
        if (laid[i].second->gameObject().Name() != "Mystery(Clone)") continue;
        mysteryAt.push_back(laid[i].first);
        before.push_back(laid[i - 1].first);
        if (copy) {
            EXPECT_EQ(laid[i].second, copy) << "the same copy every time";
        }
        copy = laid[i].second;
    }
    ASSERT_EQ(mysteryAt.size(), 2u) << "two minutes of riding";
    // A piece is laid every two seconds at this speed: the mystery-box level is the first one laid
    // after 40 seconds of riding, counted again from 0 once it is laid.
    EXPECT_LE(before[0], 40.0);
    EXPECT_GT(mysteryAt[0], 40.0);
    // 40 seconds, plus up to 2 until the next piece is laid, plus a little slack for frame timing.
    EXPECT_LT(mysteryAt[0], 42.1);
    // The last piece before the second mystery-box level came while the clock was still at 40 or
    // less, so no lay was skipped once it was due.
    EXPECT_LE(before[1] - mysteryAt[0], 40.0);
    EXPECT_GT(mysteryAt[1] - mysteryAt[0], 40.0);
    EXPECT_LT(mysteryAt[1] - mysteryAt[0], 42.1);
    EXPECT_EQ(spawner->SpawnedMysteryBoxLevel(), copy);
    EXPECT_LT(spawner->TimePassedSinceLastMysteryBox(), 40.0f);
}

TEST_F(Road, AMysteryBoxLevelStillOnTheRoadWhenDueAgainWaitsUntilItIsBehind) {
    // Long enough to outlast the clock: laid with the end about 40 ahead, it moves the end to
    // about 240, and at speed 1 the next piece is some 200 seconds away.
    LevelData* mystery = Piece("Mystery", {.length = 200});
    Spawner({Piece("A", {}), Piece("B", {})});
    spawner->mysteryBoxLevel = mystery;
    body->SetVelocity({0, 0, 30});
    for (int i = 0; i < 60 * 60 && !spawner->SpawnedMysteryBoxLevel(); ++i) Frame();
    LevelData* copy = spawner->SpawnedMysteryBoxLevel();
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(spawner->IsOnRoad(copy));
    // Crawling on: more than 40 seconds of riding pass while the mystery-box level is still on the road.
    body->SetVelocity({0, 0, 1.0f});
    LevelData* next = nullptr;
    float lastEnd = spawner->EndPosLocal();
    // The limit of 400 seconds is about twice the expected wait.
    for (int i = 0; i < 60 * 400 && !next; ++i) {
        Frame();
        if (spawner->EndPosLocal() != lastEnd) next = spawner->ActiveTiles.back();
    }
    ASSERT_NE(next, nullptr);
    // Laying the drawn piece does not restart the clock, so the mystery-box level stays due.
    EXPECT_GT(spawner->TimePassedSinceLastMysteryBox(), 40.0f);
    EXPECT_NE(next, copy) << "a drawn piece, not the mystery-box level a second time";
    EXPECT_EQ(std::count(spawner->ActiveTiles.begin(), spawner->ActiveTiles.end(), copy), 1);
    // Once it is behind, the next piece laid is the mystery-box level again.
    body->SetVelocity({0, 0, 60});
    for (int i = 0; i < 60 * 60 && spawner->IsOnRoad(copy); ++i) Frame();
    ASSERT_FALSE(spawner->IsOnRoad(copy));
    // Read again, because pieces may have been laid while the rider was getting clear of the copy.
    lastEnd = spawner->EndPosLocal();
    for (int i = 0; i < 60 * 10 && spawner->EndPosLocal() == lastEnd; ++i) Frame();
    EXPECT_EQ(spawner->ActiveTiles.back(), copy);
}

struct DuplicateCase {
    const char* name;
    int templates;
    int distanceBeforeRepeat;
};

class Duplicates : public Road, public ::testing::WithParamInterface<DuplicateCase> {};

// Asks for more road than there are copies to cover it. The spawner then has to wait for a copy to
// come free, and every frame is checked for a repeated copy, a gap or an overlap.
TEST_P(Duplicates, TheSameCopyIsNeverLaidTwiceWhenTheRoadIsLongerThanTheRepeatRuleAllows) {
    LogCapture log;
    std::vector<LevelData*> pieces;
    for (int i = 0; i < GetParam().templates; ++i) pieces.push_back(Piece(std::string(1, static_cast<char>('A' + i)), {}));
    Spawner(pieces, GetParam().distanceBeforeRepeat);
    // Far ahead and far behind: four or five pieces of 60 would be on the road at once.
    spawner->minDistanceToSpawn = 150;
    // 150 ahead and 100 behind make a stretch of 250, a little over four pieces of 60, while there
    // are only two or three copies.
    spawner->minDistanceToDespawn = 100;
    body->SetVelocity({0, 0, 40});
    size_t longest = 0;
    int lays = 0;
    float lastEnd = spawner->EndPosLocal();
    // 1800 frames, 30 seconds at speed 40, carry the rider about 1200 along, which is where the
    // check for more than 1000 comes from.
    for (int i = 0; i < 60 * 30; ++i) {
        Frame();
        if (spawner->EndPosLocal() != lastEnd) ++lays;
        lastEnd = spawner->EndPosLocal();
        std::set<LevelData*> distinct(spawner->ActiveTiles.begin(), spawner->ActiveTiles.end());
        ASSERT_EQ(distinct.size(), spawner->ActiveTiles.size()) << "frame " << i;
        // Measured from the oldest piece still there, since the chain no longer starts at 0 once
        // pieces are taken away. The first frame lays a piece, so front() has one to return.
        float z = spawner->ActiveTiles.front()->transform().LocalPosition().z;
        for (LevelData* piece : spawner->ActiveTiles) {
            ASSERT_FLOAT_EQ(piece->transform().LocalPosition().z, z) << "no gap and no overlap";
            z += 60;
        }
        ASSERT_FLOAT_EQ(spawner->EndPosLocal(), z);
        longest = std::max(longest, spawner->ActiveTiles.size());
    }
    EXPECT_GT(log.Count(LogLevel::Warning, kDuplicate), 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, kDuplicate, spawner->gameObject().Name()), log.Count(LogLevel::Warning, kDuplicate))
        << "the spawner is the warning's context";
    // A spawner that drew again in every frame of waiting would log far more warnings than it lays
    // pieces.
    EXPECT_LE(log.Count(LogLevel::Warning, kDuplicate), lays) << "once per draw that hit a copy on the road, not every frame";
    EXPECT_EQ(longest, static_cast<size_t>(GetParam().templates)) << "every copy is used, none twice";
    EXPECT_GT(player->transform().Position().z, 1000.0f);
    EXPECT_GT(spawner->EndPosLocal(), player->transform().Position().z) << "the road still reaches ahead";
}

INSTANTIATE_TEST_SUITE_P(Configurations, Duplicates,
                         ::testing::Values(DuplicateCase{"ThreeTemplatesNoRepeatRule", 3, 0},
                                           DuplicateCase{"TwoTemplatesRepeatAfterOne", 2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WaitCase {
    const char* name;
    float plainWait;   // the road the plain piece waits for
    float waitingWait; // and the other piece
    bool plainComes;   // whether the plain piece is laid before the wait is over
};

class RoadBeforeAPiece : public Road, public ::testing::WithParamInterface<WaitCase> {};

// A piece that waits for road before it is never laid sooner, and comes once its wait is over;
// while every piece still waits, the road is laid all the same rather than stop.
TEST_P(RoadBeforeAPiece, APieceIsLaidOnlyOnceTheRoadItWaitsForLiesBeforeIt) {
    LevelData* plain = Piece("Plain", {});
    LevelData* waiting = Piece("Waiting", {});
    plain->minRoadBefore = GetParam().plainWait;
    waiting->minRoadBefore = GetParam().waitingWait;
    // A repeat distance of 0 allows the plain piece to follow itself, which it must do while the
    // other one waits.
    Spawner({plain, waiting}, 0);
    float laidBefore = 0;
    std::vector<float> waitingStarts;
    int plainEarly = 0;
    // Thirty pieces make 1800 of road, well past both waits of 600 and 900, so the waiting piece
    // has many draws left after it is allowed.
    RideUntilLaid(30, 30, [&](LevelData* piece, int) {
        // Copies carry (Clone) after the template's name, so only the beginning is compared.
        // laidBefore does not yet include this piece, so it is the road lying before it.
        if (piece->gameObject().Name().rfind("Waiting", 0) == 0) waitingStarts.push_back(laidBefore);
        else if (laidBefore < GetParam().waitingWait) ++plainEarly;
        laidBefore += piece->Length();
        EXPECT_FLOAT_EQ(spawner->RoadLaid(), laidBefore);
    });
    ASSERT_FALSE(waitingStarts.empty()) << "it comes once its wait is over";
    if (GetParam().plainComes) {
        // The starts are recorded in rising order, so checking the first covers all later ones.
        // With a wait of 600, ten plain pieces have to come first.
        EXPECT_GE(waitingStarts.front(), GetParam().waitingWait);
        EXPECT_GT(plainEarly, 0);
    } else {
        // Both pieces wait for 900 here, so holding to the rule would leave the road empty; the
        // waiting piece is expected within the first fifteen.
        EXPECT_LT(waitingStarts.front(), GetParam().waitingWait) << "while every piece waits, the road goes on";
    }
}

INSTANTIATE_TEST_SUITE_P(Waits, RoadBeforeAPiece,
                         ::testing::Values(WaitCase{"OnePieceWaits", 0, 600, true},
                                           WaitCase{"BothWaitAndTheRoadGoesOn", 900, 900, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Road, APieceWithoutAnEndMarkerIsReported) {
    ExpectLoggedErrors expect{"has no endPos"};
    LevelData* broken = Piece("Broken", {});
    // Only the reference is cleared; the EndPos child is still under the root, so finding it by
    // name would hide the error.
    broken->endPos = nullptr;
    LogCapture log;
    Spawner({broken});
    Frame();
    EXPECT_TRUE(log.Contains("has no endPos"));
}
