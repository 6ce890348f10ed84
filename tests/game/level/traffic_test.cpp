// The traffic levels: a one-way level and a rival-rider level fill their piece with moving
// obstacles, models, coin rows and rival riders each time it is enabled, take their length from the
// rider's top speed, keep the lane rule across uses and give everything back when disabled.
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "game/curve/scene_object_curve.h"
#include "game/level/one_way.h"
#include "game/level/racing_boy_spawner.h"
#include "game/movement/kart_controller.h"
#include "game/obstacle/obstacle_templates.h"
#include "level_test_support.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Level::LevelData;
using Tolvan::Level::ObstacleModelPool;
using Tolvan::Level::OneWay;
using Tolvan::Level::RacingBoySpawner;
using Tolvan::Level::TrafficSpawner;
using Tolvan::Obstacle::MovingToPlayer::MovingObstacleStraight;

namespace {

// Models 4 long: both kinds have the same length.
nlohmann::ordered_json Model(const std::string& name, const std::string& tag) {
    // The equal length along z lets the tests expect fixed distances whichever model is drawn.
    return {{"root",
             {{"name", name},
              {"tag", tag},
              {"layer", "Obstacle"},
              {"components", {{{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {2, 2, 4}}}}}}}};
}

// Spawning happens when a level is enabled, so the fixture prepares everything that needs first:
// models, their pool and a rider whose top speed the level reads. Level() then hands back a piece
// that is still inactive, and each test picks the moment and the top speed at which it comes on.
class Traffic : public LevelTest::RoadWorld {
protected:
    GameObject* player = nullptr;
    Movement::KartController* kart = nullptr;
    ObstacleModelPool* models = nullptr;

    void SetUp() override {
        RoadWorld::SetUp();
        auto& r = AssetRegistry::Get();
        r.Add(LevelTest::Entry("test/lorry", "prefab", Model("Lorry", "Big Obstacle"), {"TestBig"}));
        r.Add(LevelTest::Entry("test/coach", "prefab", Model("Coach", "Big Obstacle"), {"TestBig"}));
        r.Add(LevelTest::Entry("test/saloon", "prefab", Model("Saloon", "Medium Obstacle"), {"TestMedium"}));
        r.Add(LevelTest::Entry("test/scooters", "prefab", Model("Scooters", "Bike Obstacle"), {"TestBike"}));
        Install();
        // The rider, far behind the road: only its top speed is read until it rides.
        player = GameObject::Create("Player", world);
        // The rider stays inactive until its components and top speed are in place, so it enters
        // the world complete.
        player->SetActive(false);
        player->SetTag("Player");
        player->SetLayer(Layers::NameToLayer("Player"));
        player->transform().SetPosition({0, 0.1f, -1000});
        auto* box = player->AddComponent<BoxCollider>();
        box->SetCenter({0, 0.5f, 0});
        box->SetSize({0.6f, 1, 1.8f});
        auto* body = player->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        kart = player->AddComponent<Movement::KartController>();
        // With the kart component disabled the tests place the rider through its transform, while
        // the levels still read maxSpeed from it.
        kart->SetEnabled(false);
        kart->maxSpeed = 30;
        player->SetActive(true);

        models = LevelTest::TestModelPool(world);
        models->gameObject().SetActive(true);
        Frame();
        // Four models are registered under three labels, and the count expected here is three. The
        // pool must be filled before a level is enabled, since the spawners take their models from
        // it.
        ASSERT_EQ(models->LoadedCount(), 3);
    }

    // A traffic level piece: LevelData and the spawner on its root, templates under an inactive holder.
    template <class Spawner>
    Spawner* Level(const char* name) {
        GameObject* root = GameObject::Create(name, world);
        // The root is inactive while it is put together. Otherwise the spawner would be enabled as
        // soon as it is added, before its templates and level data are assigned.
        root->SetActive(false);
        auto* level = root->AddComponent<LevelData>();
        GameObject* end = GameObject::Create("EndPos", root->transform());
        level->endPos = end;
        GameObject* templates = GameObject::Create("Templates", root->transform());
        templates->SetActive(false);
        GameObject* mover = ObstacleTest::StraightMover(world, &templates->transform());
        // The template's own flag is on while its inactive holder keeps it out of play. A copy
        // placed under an active parent therefore comes out active, without the template itself
        // ever taking part.
        mover->SetActive(true);
        GameObject* coins = GameObject::Create("CoinRow", templates->transform());
        auto* curve = coins->AddComponent<Curve::SceneObjectCurve>();
        curve->curve.pointsOnCurve = {{0, 0}, {0, 4}};
        curve->relativePos = {{0, 0}, {0, 4}};
        auto* spawner = root->AddComponent<Spawner>();
        spawner->levelData = level;
        spawner->movingObstacleTemplate = mover;
        spawner->levelEnd = end;
        spawner->coinCurveTemplate = coins;
        spawner->maxForwardDistance = 8;
        // The branch is decided at compile time, so OneWay needs no racingBoyTemplate field for
        // this function to compile.
        if constexpr (std::is_same_v<Spawner, RacingBoySpawner>) {
            GameObject* rival = ObstacleTest::Rival(world, &templates->transform());
            rival->SetActive(true);
            spawner->racingBoyTemplate = rival;
        }
        return spawner;
    }
    // Positions are copied out in the order of the active list, so they stay usable after the
    // level is disabled. The spacing checks depend on that order running forward along the road.
    static std::vector<glm::vec3> Placed(const TrafficSpawner& s) {
        std::vector<glm::vec3> out;
        for (GameObject* o : s.ActiveMovingObstacles()) out.push_back(o->transform().LocalPosition());
        return out;
    }
    // No frame runs between the two calls: the level gives its objects back and fills itself again
    // at once.
    static void Toggle(Component& c) {
        c.gameObject().SetActive(false);
        c.gameObject().SetActive(true);
    }
};

TEST_F(Traffic, TheLevelEndsAt450AtTopSpeed30AndAt600OnceTheTopSpeedIs40) {
    for (bool rivals : {false, true}) {
        // The two spawner pointers have no common type for the conditional operator, so both are
        // cast to the base class.
        TrafficSpawner* s = rivals ? static_cast<TrafficSpawner*>(Level<RacingBoySpawner>("Rivals"))
                                   : static_cast<TrafficSpawner*>(Level<OneWay>("OneWay"));
        kart->maxSpeed = 30;
        s->gameObject().SetActive(true);
        // The length comes to 15 times the top speed: 15 * 30 = 450 here and 15 * 40 = 600 below.
        // It is worked out when the level is enabled, so the speed is changed while the level is
        // off.
        EXPECT_FLOAT_EQ(s->levelData->Length(), 450.0f);
        s->gameObject().SetActive(false);
        kart->maxSpeed = 40;
        s->gameObject().SetActive(true);
        EXPECT_FLOAT_EQ(s->levelData->Length(), 600.0f);
        s->gameObject().SetActive(false);
    }
}

TEST_F(Traffic, OneWayVehiclesStandTwelveApartFrom38ToTheOverrunWithCoinsOnlyBeforeTheEnd) {
    OneWay* s = Level<OneWay>("OneWay");
    s->gameObject().SetActive(true);
    const auto placed = Placed(*s);
    ASSERT_FALSE(placed.empty());
    EXPECT_FLOAT_EQ(placed.front().z, 38.0f);
    for (size_t i = 1; i < placed.size(); ++i) EXPECT_FLOAT_EQ(placed[i].z - placed[i - 1].z, 12.0f) << i;
    EXPECT_LE(placed.back().z, 450.0f + 30.0f);
    // Together with the check above this pins the last vehicle. Starting at 38 in steps of 12, the
    // 37th stands at 470, and the next would be at 482, past the overrun limit of 450 + 30 = 480.
    EXPECT_GT(placed.back().z + 12.0f, 480.0f) << "the pass stops only past the overrun";
    // Every vehicle carries one model of a traffic kind in its "Obstacle" holder.
    ASSERT_EQ(s->ActiveObstacleModels().size(), placed.size());
    for (GameObject* o : s->ActiveMovingObstacles()) {
        // Child 1 of a placed obstacle is the model holder. The tests reach it by index, so the
        // order of children in the template matters.
        Transform* holder = o->transform().GetChild(1);
        ASSERT_EQ(holder->ChildCount(), 1u);
        const std::string tag = holder->GetChild(0)->gameObject().Tag();
        // The pool also has a bike model loaded, but this level must not use it.
        EXPECT_TRUE(tag == "Big Obstacle" || tag == "Medium Obstacle") << tag;
    }
    // One coin row 38 before each vehicle that stands before the end.
    const auto before = std::count_if(placed.begin(), placed.end(), [](const glm::vec3& p) { return p.z < 450; });
    // With the last vehicle before the end at 446, there are 35 coin rows. The vehicles at 458 and
    // 470 stand in the overrun and have none.
    ASSERT_EQ(static_cast<long>(s->levelData->coinCurves.size()), before);
    for (size_t i = 0; i < s->levelData->coinCurves.size(); ++i) {
        const glm::vec3 c = s->levelData->coinCurves[i]->transform().LocalPosition();
        // Rows and vehicles can be paired by index because the vehicles without coins are the last
        // ones in the list.
        EXPECT_FLOAT_EQ(c.z, placed[i].z - 38.0f);
        EXPECT_TRUE(c.x == -3 || c.x == 0 || c.x == 3) << c.x;
    }
}

TEST_F(Traffic, ConsecutiveObstaclesNeverShareALaneWithinAPassOrAcrossPasses) {
    for (bool rivals : {false, true}) {
        SCOPED_TRACE(rivals ? "rival level" : "one-way level");
        TrafficSpawner* s = rivals ? static_cast<TrafficSpawner*>(Level<RacingBoySpawner>("Rivals"))
                                   : static_cast<TrafficSpawner*>(Level<OneWay>("OneWay"));
        float last = 0; // the lane before any obstacle counts as the middle one
        // The same spawner is switched on and off twenty times rather than rebuilt, because the
        // rule also covers the step from the last obstacle of one pass to the first of the next.
        for (int pass = 0; pass < 20; ++pass) {
            s->gameObject().SetActive(true);
            const auto placed = Placed(*s);
            ASSERT_FALSE(placed.empty());
            // The pass's lane starts at 0: it stays there unless the last obstacle was at 0.
            if (last != 0) {
                // After a pass that ended at 3, the next one must open at 0. After one that ended
                // at 0, the opening lane is -3 or 3, which the loop below checks.
                EXPECT_EQ(placed.front().x, 0.0f) << "pass " << pass;
            }
            for (const glm::vec3& p : placed) {
                EXPECT_NE(p.x, last) << "pass " << pass << " z " << p.z;
                EXPECT_TRUE(p.x == -3 || p.x == 0 || p.x == 3);
                last = p.x;
            }
            // The spawner's remembered lane must equal the last one placed, as the next pass
            // starts from it.
            EXPECT_EQ(static_cast<float>(s->LastX()), last);
            s->gameObject().SetActive(false);
        }
    }
}

TEST_F(Traffic, RivalLevelObstaclesSetOffFiftyAheadAndHaveTheirCoinsInAnotherLane) {
    RacingBoySpawner* s = Level<RacingBoySpawner>("Rivals");
    s->gameObject().SetActive(true);
    const auto placed = Placed(*s);
    ASSERT_GE(placed.size(), 5u);
    // Each obstacle has a coin row here, unlike in the one-way level, where the overrun goes
    // without. These obstacles stop 30 short of the end, at 420 at the latest.
    ASSERT_EQ(s->levelData->coinCurves.size(), placed.size());
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_LE(placed[i].z, 450.0f - 30.0f);
        const glm::vec3 c = s->levelData->coinCurves[i]->transform().LocalPosition();
        // The models are 4 long, so two lengths make 8.
        EXPECT_FLOAT_EQ(c.z, placed[i].z + 8.0f) << "2 lengths ahead";
        // An obstacle in the middle lane leaves either side for its coins, while one at a side
        // always has them in the middle.
        if (placed[i].x == 0) {
            EXPECT_TRUE(c.x == -3 || c.x == 3) << c.x;
        } else {
            EXPECT_EQ(c.x, 0.0f);
        }
        GameObject* o = s->ActiveMovingObstacles()[i];
        const float ahead = o->transform().GetChild(0)->LocalPosition().z;
        EXPECT_GE(ahead, 30.0f);
        EXPECT_LE(ahead, 39.0f);
        // The box is centred 50 behind the vehicle, so a rider coming up from behind enters it
        // well before reaching the vehicle.
        EXPECT_FLOAT_EQ(o->transform().GetChild(1)->gameObject().GetComponent<BoxCollider>()->Center().z, -50.0f);
    }
}

TEST_F(Traffic, RivalRidersAreScatteredFiftyToSeventyApartUntilFiftyBeforeTheEnd) {
    RacingBoySpawner* s = Level<RacingBoySpawner>("Rivals");
    s->gameObject().SetActive(true);
    EXPECT_EQ(s->ActiveRacingBoys().size(), 1u) << "the first at once";
    Frames(3);
    EXPECT_EQ(s->ActiveRacingBoys().size(), 1u) << "the next after 0.1 s";
    // The frame limit turns a routine that does not finish into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 120 && s->IsSpawningRacingBoys(); ++i) Frame();
    EXPECT_FALSE(s->IsSpawningRacingBoys());
    const auto& riders = s->ActiveRacingBoys();
    // Even with the widest gap of 70 each time, riders would stand at 0, 70, 140, 210, 280 and
    // 350, so five is a cautious minimum.
    ASSERT_GE(riders.size(), 5u);
    for (size_t i = 0; i < riders.size(); ++i) {
        const glm::vec3 p = riders[i]->transform().LocalPosition();
        EXPECT_LE(std::abs(p.x), 3.5f);
        EXPECT_LE(p.z, 400.0f);
        if (i == 0) {
            EXPECT_EQ(p.z, 0.0f);
        } else {
            const float gap = p.z - riders[i - 1]->transform().LocalPosition().z;
            // The small margin absorbs rounding from subtracting two float positions.
            EXPECT_GE(gap, 50.0f - 1e-3f);
            EXPECT_LE(gap, 70.0f + 1e-3f);
        }
    }
    // The scattering may stop only when the widest gap could overshoot the limit of 400. A last
    // rider at 340 is fine, since 410 is too far; one at 320 would mean it stopped too early.
    EXPECT_GT(riders.back()->transform().LocalPosition().z + 70.0f, 400.0f) << "no room was left";
}

// The top speed is read at each step of the scattering: raised from 30 to 60 once the first gap is
// drawn, every later gap carries the larger extra term (30 instead of 10).
TEST_F(Traffic, RivalRidersScatteredAfterTheTopSpeedRisesStandFartherApart) {
    RacingBoySpawner* s = Level<RacingBoySpawner>("Rivals");
    kart->maxSpeed = 30;
    s->gameObject().SetActive(true);
    ASSERT_EQ(s->ActiveRacingBoys().size(), 1u);
    // The first rider is already placed and the first gap already drawn at speed 30, so this
    // change reaches only the gaps after it.
    kart->maxSpeed = 60;
    for (int i = 0; i < 120 && s->IsSpawningRacingBoys(); ++i) Frame();
    const auto& riders = s->ActiveRacingBoys();
    // Three riders give two gaps, the least that shows both the old and the new extra term.
    ASSERT_GE(riders.size(), 3u);
    for (size_t i = 1; i < riders.size(); ++i) {
        SCOPED_TRACE(i);
        const float gap = riders[i]->transform().LocalPosition().z - riders[i - 1]->transform().LocalPosition().z;
        // The gap from rider 0 to rider 1 is therefore 50 to 70, and the later ones are 70 to 90.
        const float extra = i == 1 ? 10.0f : 30.0f;
        EXPECT_GE(gap, 40.0f + extra - 1e-3f);
        EXPECT_LE(gap, 60.0f + extra + 1e-3f);
    }
}

// A moving obstacle whose model holder (child 1) is not named "Obstacle" is logged with the text
// "Wrong list" and the spawner as its context, once per obstacle placed, and still gets its model.
TEST_F(Traffic, AMisnamedModelHolderIsWarnedAboutWithTheSpawnerAsContextAndStillFilled) {
    for (bool rivals : {false, true}) {
        SCOPED_TRACE(rivals ? "rivals" : "one way");
        TrafficSpawner* s = rivals ? static_cast<TrafficSpawner*>(Level<RacingBoySpawner>("Rivals"))
                                   : static_cast<TrafficSpawner*>(Level<OneWay>("OneWay"));
        // The template is renamed before the level is enabled, so the copies made from it carry
        // the wrong name too.
        s->movingObstacleTemplate->transform().GetChild(1)->gameObject().SetName("Holder");
        LogCapture log;
        s->gameObject().SetActive(true);
        const int placed = static_cast<int>(s->ActiveMovingObstacles().size());
        ASSERT_GT(placed, 0);
        EXPECT_EQ(log.Count(LogLevel::Warning, "Wrong list"), placed) << "the text exactly as given";
        // The same number with the context given as without it means that none of the warnings
        // named another object.
        EXPECT_EQ(log.Count(LogLevel::Warning, "Wrong list", s->gameObject().Name()), placed);
        EXPECT_TRUE(log.Contains(s->gameObject().Name() + ": Wrong list")) << "the console names the spawner";
        EXPECT_EQ(s->ActiveObstacleModels().size(), s->ActiveMovingObstacles().size()) << "each still carries a model";
        s->gameObject().SetActive(false);
    }
}

TEST_F(Traffic, DisablingTheRivalLevelMidWayStopsTheRidersAndGivesEverythingBack) {
    RacingBoySpawner* s = Level<RacingBoySpawner>("Rivals");
    s->gameObject().SetActive(true);
    Frames(8);
    // The routine must still be running at this point, or disabling the level would not test
    // stopping it half-way.
    ASSERT_TRUE(s->IsSpawningRacingBoys());
    // The sizes are taken now because disabling the level empties these lists.
    const size_t riders = s->ActiveRacingBoys().size(), movers = s->ActiveMovingObstacles().size();
    // Each model is kept with a life token because the pool destroys those beyond its capacity.
    // The raw pointer may be used only while its token says the object is alive.
    std::vector<std::pair<GameObject*, std::weak_ptr<const void>>> given;
    for (GameObject* m : s->ActiveObstacleModels()) given.emplace_back(m, m->LifeToken());
    ASSERT_GE(riders, 2u);
    s->gameObject().SetActive(false);
    EXPECT_TRUE(s->ActiveRacingBoys().empty());
    EXPECT_TRUE(s->ActiveMovingObstacles().empty());
    EXPECT_TRUE(s->ActiveObstacleModels().empty());
    EXPECT_EQ(static_cast<size_t>(s->RacingBoyPool()->CountInactive()), riders);
    EXPECT_EQ(static_cast<size_t>(s->MovingObstaclePool()->CountInactive()),
              std::min<size_t>(movers, TrafficSpawner::POOL_CAPACITY));
    // Every model is back in its pool, which keeps up to its capacity and destroys the rest.
    for (auto kind : {Level::ObstacleType::Big, Level::ObstacleType::Medium})
        for (const auto& pool : models->Pools(kind)) {
            // Counts the handed-out models of this pool that are still alive. Surplus ones may be
            // gone already or only marked for destruction, and the minimum taken below holds in
            // both cases.
            int mine = 0;
            for (const auto& [m, life] : given)
                if (Alive(life) ? pool->IsFromPool(m) : false) ++mine;
            EXPECT_EQ(pool->CountInactive(), std::min(mine, ObstacleModelPool::POOL_CAPACITY));
        }
    for (const auto& [m, life] : given)
        if (Alive(life) && !m->MarkedForDestroy()) {
            // Models that were kept must be switched off and hang under the pool again, no longer
            // under the vehicle that carried them.
            EXPECT_FALSE(m->ActiveSelf());
            EXPECT_EQ(m->transform().Parent(), &models->transform());
        }
    // This is far longer than the wait between riders. A routine still running would take riders
    // out of the pool again and lower its inactive count.
    Frames(30);
    EXPECT_EQ(static_cast<size_t>(s->RacingBoyPool()->CountInactive()), riders) << "the routine stopped";
}

TEST_F(Traffic, AVehicleThatSetOffComesBackInItsNextUseWaitingAtItsTemplatePose) {
    OneWay* s = Level<OneWay>("OneWay");
    s->gameObject().SetActive(true);
    GameObject* first = s->ActiveMovingObstacles().front();
    auto* mover = first->transform().GetChild(1)->gameObject().GetComponent<MovingObstacleStraight>();
    // The rider rides into the first vehicle's trigger volume, 20 behind it, at speed 30.
    kart->SetCurrentSpeed(30);
    player->transform().SetPosition(first->transform().Position() + glm::vec3(0, 0.1f, -20));
    Frames(20);
    // These two checks make sure the vehicle really left its starting pose. Without that, finding
    // it at the template pose later would prove nothing.
    ASSERT_TRUE(mover->IsMoving());
    ASSERT_GT(glm::length(mover->transform().LocalPosition()), 1.0f);
    // The rider is taken away before the level is refilled, as it could otherwise set off a
    // vehicle placed near it and spoil the check for waiting ones.
    player->transform().SetPosition({0, 0.1f, -1000});
    Toggle(*s);
    Frames(2);
    // The whole list is checked because the copy that drove off may come back at a different place
    // in it.
    for (GameObject* o : s->ActiveMovingObstacles()) {
        auto* m = o->transform().GetChild(1)->gameObject().GetComponent<MovingObstacleStraight>();
        EXPECT_FALSE(m->IsMoving());
        EXPECT_NEAR(glm::length(m->transform().LocalPosition()), 0.0f, 1e-5f);
    }
    // Without this the loop above could pass on other copies alone, with the used one left in the
    // pool and its reset untested.
    EXPECT_NE(std::find(s->ActiveMovingObstacles().begin(), s->ActiveMovingObstacles().end(), first),
              s->ActiveMovingObstacles().end())
        << "the copy that set off is used again";
}

} // namespace
