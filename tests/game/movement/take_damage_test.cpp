// The bike's damage through the real physics: which contacts kill, where the sparks fly, the death
// waiting for the body to rest, and the revive that clears the road.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "../movement/ride_fixture.h"
#include "game/movement/take_damage.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/collider.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using PowerUps::Shield::TakeDamage;

namespace {

struct Damage : Testing::RideFixture {
    TakeDamage* damage = nullptr;
    ParticleSystem* spark = nullptr;
    LogCapture log;
    int dying = 0, dies = 0, revived = 0;
    std::vector<float> signals;

    // A bike on the test road; it stands still unless `ride`.
    void SetUpBike(bool ride) {
        BuildRoad();
        BuildBike();
        kart->SetEnabled(ride);
        GameObject* sparkObject = GameObject::Create("Spark", bike->transform());
        sparkObject->transform().SetLocalPosition({0.35f, 0.5f, 0.3f});
        spark = sparkObject->AddComponent<ParticleSystem>();
        spark->playOnAwake = false;
        spark->looping = false;
        damage = bike->AddComponent<TakeDamage>();
        damage->obstacleLayer = Layers::GetMask("Obstacle");
        damage->spark = spark;
        damage->onPlayerDying.AddListener([this] { ++dying; });
        damage->onPlayerDies.AddListener([this] { ++dies; });
        damage->onReviveComplete.AddListener([this] { ++revived; });
        damage->onHeavyCollisionEnter.AddListener([this](float s) { signals.push_back(s); });
    }
    GameObject* Box(const char* tag, const char* layer, glm::vec3 at, glm::vec3 size = glm::vec3(1)) {
        GameObject* o = GameObject::Create(tag, world);
        o->SetTag(tag);
        o->SetLayer(Layers::NameToLayer(layer));
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
    int LogCount(const char* text) const { return log.Count(LogLevel::Info, text); }
};

// The bike's box spans x -0.3..0.3, y -0.1..0.9, z -0.9..0.9; each box overlaps one face by 0.05.
struct Touch {
    const char* name;
    const char* tag;
    const char* layer;
    glm::vec3 at;
    bool kills;
    int sparkSide; // -1 left, +1 right, 0 no sparks, 2 sparks on either side
};
const Touch kTouches[] = {
    {"obstacle on the left", "Untagged", "Obstacle", {-0.75f, 0.4f, 0}, false, -1},
    {"obstacle on the right", "Untagged", "Obstacle", {0.75f, 0.4f, 0}, false, +1},
    {"obstacle ahead", "Untagged", "Obstacle", {0, 0.4f, 1.35f}, true, 2},
    {"rival on the left", "RacingBoy", "Enemy", {-0.75f, 0.4f, 0}, true, 0},
    {"rival on the right", "RacingBoy", "Enemy", {0.75f, 0.4f, 0}, true, 0},
    {"rival behind", "RacingBoy", "Enemy", {0, 0.4f, -1.35f}, true, 0},
    {"rival ahead", "RacingBoy", "Enemy", {0, 0.4f, 1.35f}, true, 0},
    {"a box on a layer that is no obstacle", "Untagged", "Default", {0, 0.4f, 1.35f}, false, 0},
};

} // namespace

TEST_F(Damage, ContactsAreSortedByTagLayerAndSide) {
    SetUpBike(false);
    Frames(30); // settle on the road
    for (const Touch& t : kTouches) {
        for (bool enabled : {true, false}) {
            SCOPED_TRACE(std::string(t.name) + (enabled ? "" : ", IsEnable false"));
            damage->SetIsEnable(enabled);
            dying = 0;
            signals.clear();
            spark->Stop(true);
            GameObject* other = Box(t.tag, t.layer, t.at);
            body->WakeUp(); // a resting body sleeps, and a new static collider does not wake it
            Frames(3);
            EXPECT_EQ(dying, t.kills && enabled ? 1 : 0);
            EXPECT_EQ(damage->IsDead(), t.kills && enabled);
            if (t.sparkSide == 0) {
                EXPECT_FALSE(spark->IsPlaying());
                EXPECT_TRUE(signals.empty()) << "rivals and non-obstacles send no strength signal";
            } else {
                EXPECT_TRUE(spark->IsPlaying());
                if (t.sparkSide != 2) EXPECT_EQ(spark->transform().LocalPosition().x, 0.35f * t.sparkSide);
                EXPECT_FLOAT_EQ(spark->transform().LocalPosition().y, 0.5f);
                EXPECT_FALSE(signals.empty());
            }
            Destroy(other);
            Frames(1);
            // Back to a live, upright bike standing still for the next case.
            if (damage->IsDead()) {
                damage->Revive();
                Seconds(2.5f);
            }
            body->SetVelocity(glm::vec3(0));
            Frames(30);
        }
    }
}

TEST_F(Damage, ASideScrapeAtSpeedLivesSparksOnItsSideAndSignalsTheSidewaysSpeed) {
    SetUpBike(true);
    Seconds(0.5f); // no obstacle contact yet: the first one after 0.2 s signals
    // A long wall along the left of the lane, overlapping the bike's flank a little.
    Box("Untagged", "Obstacle", {-1.25f - 0.25f + 0.05f, 0.5f, 60}, {2.5f, 1, 120});
    Seconds(3);
    EXPECT_EQ(dying, 0);
    EXPECT_FALSE(damage->IsDead());
    EXPECT_GT(bike->transform().Position().z, 20.0f) << "the bike rode on along the wall";
    EXPECT_LT(spark->transform().LocalPosition().x, 0.0f);
    ASSERT_FALSE(signals.empty());
    EXPECT_GE(signals.front(), 0.0f) << "the sideways signal is |v.x|";
    EXPECT_LT(signals.front(), 5.0f) << "a scrape signals the sideways speed, not the forward one";
}

TEST_F(Damage, AHeadOnHitSignalsTheForwardSpeedAndKillsOnce) {
    SetUpBike(true);
    Box("Untagged", "Obstacle", {0, 1, 30}, {2.5f, 2, 6});
    Box("Untagged", "Obstacle", {0, 1, 45}, {2.5f, 2, 6});
    Seconds(4);
    EXPECT_EQ(dying, 1);
    EXPECT_EQ(LogCount("Player is dying"), 1);
    // The first contact signals |v.x|, the front test then v.z.
    EXPECT_EQ(signals.size(), 2u);
    damage->KillPlayer(); // a second fatal call while dying
    Frames(2);
    EXPECT_EQ(LogCount("Player is dying"), 1);
}

TEST_F(Damage, ThePlayerIsDeadOnlyOnceTheBodyRests) {
    SetUpBike(true);
    Seconds(1);
    damage->KillPlayer();
    EXPECT_EQ(body->Constraints() & kFreezeRotation, 0u) << "the body rotates freely once dying";
    // The bike controller still drives the body: it never comes to rest, so the death never completes.
    Seconds(2);
    EXPECT_EQ(LogCount("Player is dying"), 1);
    EXPECT_EQ(LogCount("Player is dead"), 0);
    EXPECT_EQ(dies, 0);
    kart->SetEnabled(false);
    float speedAtDeath = -1;
    damage->onPlayerDies.AddListener([&] { speedAtDeath = glm::length(body->Velocity()); });
    for (int i = 0; i < 60 * 20 && dies == 0; ++i) Frames(1);
    ASSERT_EQ(dies, 1);
    EXPECT_LE(speedAtDeath, TakeDamage::REST_SPEED);
    Seconds(2);
    EXPECT_EQ(LogCount("Player is dead"), 1);
    EXPECT_EQ(dies, 1);
}

TEST_F(Damage, ABodyThrownOffTheRoadEndsItsDeathOnceItHasFallenBelowIt) {
    SetUpBike(false);
    Frames(30);
    // Thrown past the road's edge: with nothing below, it falls for ever and never rests.
    body->SetPosition({-60, 0.1f, 0});
    damage->KillPlayer();
    for (int i = 0; i < 60 * 10 && dies == 0; ++i) Frames(1);
    ASSERT_EQ(dies, 1) << "the death ends although the body never rested";
    EXPECT_LT(bike->transform().Position().y, -TakeDamage::FALL_DEPTH + 0.5f);
    EXPECT_GT(glm::length(body->Velocity()), TakeDamage::REST_SPEED);
    EXPECT_EQ(LogCount("Player fell off the road"), 1);
    EXPECT_EQ(LogCount("Player is dead"), 1);
    Seconds(1);
    EXPECT_EQ(dies, 1);
}

TEST_F(Damage, ABodyKeptMovingEndsItsDeathAfterTheLongestWait) {
    SetUpBike(false);
    Frames(30);
    damage->KillPlayer();
    // Carried along (on a moving vehicle, say): the body never slows to rest.
    auto carried = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && dies == 0; ++i) {
            body->SetVelocity({0, 0, 5});
            Frames(1);
        }
    };
    carried(TakeDamage::MAX_REST_WAIT - 0.5f);
    EXPECT_EQ(dies, 0) << "the death waits for rest while it may";
    carried(1.0f);
    ASSERT_EQ(dies, 1);
    EXPECT_EQ(LogCount("Player did not come to rest"), 1);
    EXPECT_EQ(LogCount("Player is dead"), 1);
}

TEST_F(Damage, ACrashDuringAReviveLiftEndsTheLiftAndTheBodyFallsToRest) {
    SetUpBike(false);
    Frames(30);
    damage->KillPlayer();
    for (int i = 0; i < 60 * 10 && dies == 0; ++i) Frames(1);
    ASSERT_EQ(dies, 1);
    damage->Revive();
    Frames(15);
    ASSERT_FALSE(body->UseGravity()) << "the lift holds the body up";
    damage->KillPlayer();
    EXPECT_TRUE(body->UseGravity());
    for (int i = 0; i < 60 * 10 && dies == 1; ++i) Frames(1);
    ASSERT_EQ(dies, 2) << "the second death completes";
    EXPECT_EQ(LogCount("Player did not come to rest"), 0) << "it fell back and rested";
    EXPECT_EQ(revived, 0) << "the interrupted revive never completes";
    Seconds(3);
    EXPECT_EQ(revived, 0);
    EXPECT_TRUE(body->UseGravity());
}

TEST_F(Damage, ReviveClearsTheRoadAndLetsRivalsThroughForTwoUnscaledSeconds) {
    SetUpBike(false);
    Frames(30);
    damage->KillPlayer();
    Seconds(3);
    const glm::vec3 at = bike->transform().Position();
    std::vector<GameObject*> near;
    for (int i = 0; i < 8; ++i) near.push_back(Box("Untagged", "Obstacle", at + glm::vec3(-4 + i, 0.6f, 8), glm::vec3(0.5f)));
    GameObject* far = Box("Untagged", "Obstacle", at + glm::vec3(0, 0.6f, 30), glm::vec3(0.5f));
    GameObject* rival = Box("RacingBoy", "Obstacle", at + glm::vec3(3, 0.6f, -8), glm::vec3(0.5f));
    Frames(1);
    std::vector<glm::vec3> start;
    for (GameObject* o : near) start.push_back(o->transform().LocalPosition());

    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    damage->Revive();
    EXPECT_FALSE(damage->IsDead());
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, player, enemy));
    // Game time runs at a quarter: the enemy restore counts unscaled seconds, the tweens do not.
    world.Get<Time>().SetTimeScale(0.25f);
    Seconds(1.9f);
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, player, enemy));
    Seconds(0.2f);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(world, player, enemy)) << "restored after 2 unscaled seconds";
    world.Get<Time>().SetTimeScale(1);
    // Near the end of the 2-second shove: each pushed 3 to 8 units away from the bike along the
    // ground, none thrown up.
    Seconds(1.4f);
    int shoved = 0;
    for (size_t i = 0; i < near.size(); ++i) {
        const glm::vec3 now = near[i]->transform().LocalPosition();
        const float moved = glm::length(now - start[i]);
        if (moved > 0.01f) {
            ++shoved;
            EXPECT_GE(moved, 2.5f);
            EXPECT_LE(moved, 8.0f);
            EXPECT_NEAR(now.y, start[i].y, 1e-4f) << "along the ground";
            EXPECT_GT(glm::length(glm::vec2(now.x - at.x, now.z - at.z)),
                      glm::length(glm::vec2(start[i].x - at.x, start[i].z - at.z)))
                << "away from the bike";
        }
    }
    EXPECT_EQ(shoved, 8);
    Seconds(0.3f);
    int gone = 0;
    for (size_t i = 0; i < near.size(); ++i) {
        if (near[i]->ActiveSelf()) continue;
        ++gone;
        EXPECT_EQ(near[i]->transform().LocalPosition(), start[i]) << "put back in place for its pool";
        EXPECT_EQ(near[i]->transform().LocalScale(), glm::vec3(1));
    }
    EXPECT_EQ(gone, 8);
    EXPECT_TRUE(far->ActiveSelf());
    EXPECT_TRUE(rival->ActiveSelf()) << "rival riders are not cleared";
    // The bike is upright, held upright and under gravity again.
    EXPECT_EQ(revived, 1);
    EXPECT_NEAR(std::abs(glm::dot(body->Rotation(), glm::quat(1, 0, 0, 0))), 1.0f, 1e-3f);
    EXPECT_EQ(body->Constraints() & kFreezeRotation, static_cast<uint32_t>(kFreezeRotation));
    EXPECT_TRUE(body->UseGravity());
}
