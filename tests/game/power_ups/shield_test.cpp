// The shield: front hits blow obstacles up and spend a use, touches within 0.1 s count once, side
// contacts only restart that window, and nothing happens while the shield is down.
#include <gtest/gtest.h>

#include <vector>

#include "game/obstacle/racing_boy/racing_boy_controller.h"
#include "game/power_ups/shield/destroyable.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/physics/collider.h"
#include "platform/physics/collision.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::PowerUps::Shield;

namespace {
// One frame at 60 frames a second; SetUp and Wait both step the world by it, so a test's sense of
// time is a whole number of these frames.
constexpr float kFrame = 1.0f / 60.0f;
const glm::vec3 kFront{0, 0, -1}; // the normal of a head-on hit points back at the rider
const glm::vec3 kSide{1, 0, 0};

// Contacts are handed straight to the shield instead of coming from moving bodies. The world is
// stepped just to let time pass, so a test decides exactly when each touch happens.
struct ShieldTest : ::testing::Test {
    World world;
    ShieldBehavior* shield = nullptr;
    int hits = 0;
    const int obstacleLayer = Layers::NameToLayer("Obstacle");

    // The order matters: one frame passes after the component is added, because a shield starts
    // down, and Enable then raises it for the tests.
    void SetUp() override {
        shield = GameObject::Create("Rider", world)->AddComponent<ShieldBehavior>();
        shield->enemyLayer = Layers::GetMask("Obstacle", "Enemy");
        shield->onShieldHit.AddListener([this] { ++hits; });
        world.Frame(kFrame);
        shield->Enable();
    }
    // Layer and Destroyable are set independently: the layer decides whether a touch concerns the
    // shield at all, Destroyable whether a front hit also deactivates the object.
    GameObject* Obstacle(bool destroyable, int layer) {
        GameObject* o = GameObject::Create("Car", world);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>();
        if (destroyable) o->AddComponent<Destroyable>();
        return o;
    }
    // A rival rider as the road lays it: tagged, on the given layer, with its controller.
    GameObject* Rival(int layer, int* deaths) {
        GameObject* o = GameObject::Create("Bike", world);
        o->SetLayer(layer);
        o->SetTag("RacingBoy");
        o->AddComponent<BoxCollider>();
        // Without gravity the bike does not start falling during the frames that Wait runs before
        // the touch.
        o->AddComponent<Rigidbody>()->SetUseGravity(false);
        auto* rival = o->AddComponent<Obstacle::RacingBoy::RacingBoyController>();
        // The listener keeps the pointer, not the count, so the caller's int must still exist
        // whenever onDead fires.
        rival->onDead.AddListener([deaths] { ++*deaths; });
        return o;
    }
    void Touch(GameObject* other, glm::vec3 normal) {
        ContactPoint point{};
        point.normal = normal;
        Collision c;
        c.collider = other->GetComponent<Collider>();
        c.gameObject = other;
        c.transform = &other->transform();
        // The span refers to the local point and copies nothing. That holds here because
        // OnCollisionEnter is called before Touch returns.
        c.contacts = std::span<const ContactPoint>(&point, 1);
        shield->OnCollisionEnter(c);
    }
    void Wait(float seconds) {
        // Adding 0.5 rounds to the nearest frame: 0.05 s gives 3.5, so 3 frames, and 0.2 s gives
        // 12. Plain truncation could lose a frame when the float product falls just below a whole
        // number.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST_F(ShieldTest, FrontHitBlowsUpAndCountsAndTheNextWithinATenthIsIgnored) {
    GameObject* a = Obstacle(true, obstacleLayer);
    GameObject* b = Obstacle(true, obstacleLayer);
    Touch(a, kFront);
    EXPECT_EQ(hits, 1);
    EXPECT_FALSE(a->ActiveSelf());
    Wait(0.05f);
    Touch(b, kFront);
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(b->ActiveSelf());
    // Long enough to leave the window whether it is counted from the first touch or from the
    // ignored one 0.05 s later, so the outcome does not depend on which of them it runs from.
    Wait(0.15f);
    Touch(b, kFront);
    EXPECT_EQ(hits, 2);
    EXPECT_FALSE(b->ActiveSelf());
}

TEST_F(ShieldTest, SideContactSpendsNothingButRestartsTheWindow) {
    GameObject* a = Obstacle(true, obstacleLayer);
    GameObject* b = Obstacle(true, obstacleLayer);
    Touch(a, kSide);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(a->ActiveSelf());
    Wait(0.05f);
    // A head-on hit that would normally count, but it comes 3 frames after the side contact and
    // falls into the window that contact opened.
    Touch(b, kFront);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(b->ActiveSelf());
}

TEST_F(ShieldTest, FrontHitWithoutDestroyableStillCounts) {
    GameObject* wall = Obstacle(false, obstacleLayer);
    Touch(wall, kFront);
    EXPECT_EQ(hits, 1);
    EXPECT_TRUE(wall->ActiveSelf());
    // A normal of zero length counts as head on.
    Wait(0.2f);
    // The 12 frames since the first hit have closed its window, so a count of 2 can only come from
    // this normal.
    Touch(wall, glm::vec3(0));
    EXPECT_EQ(hits, 2);
}

TEST_F(ShieldTest, NothingHappensWhileDownOrOutsideTheEnemyLayers) {
    // The sign has a Destroyable and is hit head on, which leaves its layer as the one reason for
    // nothing to happen.
    GameObject* sign = Obstacle(true, Layers::NameToLayer("Default"));
    Touch(sign, kFront);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(sign->ActiveSelf());
    shield->Disable();
    GameObject* car = Obstacle(true, obstacleLayer);
    Touch(car, kFront);
    EXPECT_EQ(hits, 0);
    EXPECT_TRUE(car->ActiveSelf());
    // A contact while down does not open a window either.
    shield->Enable();
    // No frame passes between the ignored touch and this one. Had the first opened a window, this
    // hit would be swallowed.
    Touch(car, kFront);
    EXPECT_EQ(hits, 1);
}

TEST_F(ShieldTest, ShieldIsDownBeforeItsFirstFrame) {
    auto* fresh = GameObject::Create("Rider2", world)->AddComponent<ShieldBehavior>();
    EXPECT_FALSE(fresh->IsEnable());
}

TEST_F(ShieldTest, RivalRidersAreKnockedOutByAnyTouchWhenInTheEnemyLayers) {
    const int enemy = Layers::NameToLayer("Enemy");
    struct Case {
        const char* what;
        int layer;
        glm::vec3 normal;
        int hits, deaths;
    } cases[] = {
        // The front test and the rival test both count a head-on rival.
        {"head on", enemy, kFront, 2, 1},
        {"from the side", enemy, kSide, 1, 1},
        {"outside the enemy layers", Layers::NameToLayer("Default"), kFront, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's counter is shared by the cases and has to be cleared, while deaths starts
        // afresh in each pass.
        hits = 0;
        int deaths = 0;
        GameObject* rival = Rival(c.layer, &deaths);
        // Gives the new rival its first frames and closes the window left by the previous case's
        // touch.
        Wait(0.2f);
        Touch(rival, c.normal);
        EXPECT_EQ(hits, c.hits);
        EXPECT_EQ(deaths, c.deaths);
        EXPECT_EQ(rival->CompareTag("RacingBoy"), c.deaths == 0) << "a knocked-out rival is no longer a rival";
    }
}
