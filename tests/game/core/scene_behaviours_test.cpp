// The small scene behaviours: floating, drag-to-rotate, click counting and following.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game/core/click_counter.h"
#include "game/core/floating_item_animation.h"
#include "game/core/follow_scene_object.h"
#include "game/core/rotate_model.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
// The tests step time by this fixed amount, so expected values can be worked out from a count of
// frames.
constexpr float kFrame = 1.0f / 60.0f;

struct SceneBehaviours : ::testing::Test {
    World world;
    void Run(float seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) world.Frame(kFrame);
    }
};
} // namespace

TEST_F(SceneBehaviours, FloatingItemBobsHalfAUnitEachWayWithATwoSecondPeriod) {
    GameObject* item = GameObject::Create("Pickup", world);
    item->transform().SetLocalPosition({1, 2, 3});
    item->AddComponent<FloatingItemAnimation>();
    // The bounds start far outside the bob's range, so the first frame replaces them both.
    float low = 1e9f, high = -1e9f;
    float heightAt[2] = {0, 0};
    // 240 frames are four seconds, two full periods, so both the lowest and the highest point are
    // passed.
    for (int i = 0; i < 240; ++i) {
        world.Frame(kFrame);
        const glm::vec3 p = item->transform().LocalPosition();
        EXPECT_FLOAT_EQ(p.x, 1);
        EXPECT_FLOAT_EQ(p.z, 3);
        low = std::min(low, p.y);
        high = std::max(high, p.y);
        // Index 29 is the thirtieth frame, 30 / 60 = 0.5 seconds. That is a quarter of the period,
        // the top of the bob, where the height is near 2 + 0.5 = 2.5.
        if (i == 29) heightAt[0] = p.y;  // 0.5 s in
        if (i == 149) heightAt[1] = p.y; // 2.5 s in: one period later
    }
    // The bob is centred on the height the item was placed at: 2 - 0.5 = 1.5 and 2 + 0.5 = 2.5.
    EXPECT_NEAR(low, 1.5f, 0.01f);
    EXPECT_NEAR(high, 2.5f, 0.01f);
    EXPECT_NEAR(heightAt[0], heightAt[1], 1e-3f);
    EXPECT_GT(heightAt[0], 2.4f);
}

TEST_F(SceneBehaviours, RotateModelTurnsOnlyForAPressNearTheModel) {
    // The size is fixed first because the presses below are in pixels and their distance is
    // measured from the model's point on this screen.
    Screen::SetSize(1280, 720);
    GameObject* model = GameObject::Create("Model", world);
    CameraBrain::Install(world);
    GameObject* brainObject = GameObject::Create("Brain", world);
    brainObject->AddComponent<CameraBrain>();
    // A camera straight behind the model: its screen point is the screen's centre.
    GameObject* camObject = GameObject::Create("Camera", world);
    camObject->transform().SetPosition({0, 0, -10});
    camObject->AddComponent<VirtualCamera>();
    world.Frame(kFrame);
    GameObject* spinner = GameObject::Create("Spinner", world);
    // The spinner is off while its model is assigned, so the component does not become active
    // without one.
    spinner->SetActive(false);
    auto* rotate = spinner->AddComponent<RotateModel>();
    rotate->model = model;
    spinner->SetActive(true);
    InputActions& input = world.Get<InputActions>();

    struct Case {
        glm::vec2 press;
        bool turns;
    };
    // The centre is (640, 360): a press 600 pixels to its left is too far, one 300 away is near.
    for (const Case c : {Case{{40, 360}, false}, Case{{340, 360}, true}}) {
        // The model is turned back to the identity, so the yaw measured below belongs to this case
        // alone.
        model->transform().SetRotation(glm::quat(1, 0, 0, 0));
        input.FeedPress("Drift", c.press);
        // The finger later passes over the model: the press position is what counts.
        input.FeedValue("Drift Direction", {640, 360});
        for (int i = 0; i < 30; ++i) {
            // The value is fed again before each frame, so all thirty frames have a drag to turn
            // by.
            input.FeedValue("Rotate", {4, 0});
            world.Frame(kFrame);
        }
        input.FeedRelease("Drift");
        const float yaw = model->transform().EulerAngles().y;
        // The turn is 30 frames * 1/60 s * 4 * 50 = 100 degrees, in the negative direction for a
        // positive drag. Euler angles are read in the range from 0 to 360, so -100 shows up as
        // 260.
        if (c.turns) EXPECT_NEAR(yaw, 360 - 30 * kFrame * 4 * 50, 0.5f);
        else EXPECT_NEAR(std::min(yaw, 360 - yaw), 0, 1e-3f);
        // No frame runs after the release, so letting go must end the rotation at once.
        EXPECT_FALSE(rotate->IsRotating());
    }
}

TEST_F(SceneBehaviours, ClickCounterHidesOnTheCountedClick) {
    GameObject* button = GameObject::Create("Button", world);
    // The counter sits on the button itself, and its own object is what it hides. With a count of
    // 3, two clicks leave the button showing and the third switches it off.
    auto* counter = button->AddComponent<ClickCounter>();
    counter->clickCount = 3;
    counter->IncreaseClickCount();
    counter->IncreaseClickCount();
    EXPECT_TRUE(button->ActiveSelf());
    counter->IncreaseClickCount();
    EXPECT_FALSE(button->ActiveSelf());
    counter->IncreaseClickCount(); // a fourth click does not bring it back
    EXPECT_FALSE(button->ActiveSelf());
}

TEST_F(SceneBehaviours, FollowSceneObjectFollowsOnlyTheChosenAxes) {
    GameObject* target = GameObject::Create("Target", world);
    GameObject* follower = GameObject::Create("Follower", world);
    follower->transform().SetPosition({5, 7, 9});
    auto* follow = follower->AddComponent<FollowSceneObject>();
    follow->target = target;
    follow->x = true;
    follow->offsetX = 1;
    follow->offsetY = 100; // ignored: y is not followed
    target->transform().SetPosition({-2, 30, 40});
    world.Frame(kFrame);
    // The followed axis is the target's plus the offset, -2 + 1 = -1. The follower keeps its own 7
    // and 9 on the other two.
    EXPECT_EQ(follower->transform().Position(), glm::vec3(-1, 7, 9));
    target->transform().SetPosition({3, 0, 0});
    world.Frame(kFrame);
    // The position is worked out afresh from the target, 3 + 1 = 4, so the offset does not pile up
    // from frame to frame.
    EXPECT_EQ(follower->transform().Position(), glm::vec3(4, 7, 9));
}
