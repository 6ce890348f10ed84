// The camera brain and virtual cameras, headless: live camera by priority, blends, follow damping,
// warps, aim, lens roll and noise, and the lens on screens of other shapes than 16:9.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "platform/camera/camera_brain.h"
#include "platform/camera/camera_state.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {
namespace {

// Drives a whole world frame by frame and checks what the camera brain shows, with no window or
// renderer. Most tests place virtual cameras, step the world by a fixed sixtieth of a second and
// then read the brain's state, which holds the result after priority, blending, damping and noise.
// Because the step is fixed, frame counts stand for times: 30 frames are half a second. Changes to
// a camera or target show up in the view after a further frame has run. The last group needs no
// world and checks the lens arithmetic on a bare camera state.
constexpr float kDt = 1.0f / 60.0f;

// Gives each test its own world with one brain and no virtual cameras, so priorities and blends
// carry nothing over from another test.
class CameraBrainTest : public ::testing::Test {
protected:
    // The camera system goes in before the brain is added, because a brain added to a world
    // without it logs a complaint, as a later test checks.
    void SetUp() override {
        world = std::make_unique<World>();
        CameraBrain::Install(*world);
        world->SetActiveScene(world->CreateScene("cameras", "tests/cameras"));
        brain = GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    }
    void TearDown() override {
        world.reset();
    }

    // The camera gets neither a follow nor a look-at target, so it stays where it is put. Its
    // priority is set after the component is added, which does no harm as no frame runs in
    // between.
    VirtualCamera* StaticCamera(const std::string& name, const glm::vec3& pos, int priority) {
        GameObject* go = GameObject::Create(name, *world);
        go->transform().SetPosition(pos);
        auto* cam = go->AddComponent<VirtualCamera>();
        cam->priority = priority;
        return cam;
    }
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) world->Frame(kDt);
    }
    // Reads the brain's output rather than a virtual camera's own placement, so blends and noise
    // are included.
    glm::vec3 ViewPosition() const { return brain->State().position; }

    std::unique_ptr<World> world;
    // Owned by the world through its game object, so it is valid only until TearDown resets the
    // world.
    CameraBrain* brain = nullptr;
};

TEST_F(CameraBrainTest, HighestPriorityIsLiveAndTheBrainTakesItsPlacement) {
    // The winner is created second of three, so picking the first or the last camera created would
    // fail.
    StaticCamera("Low", {0, 0, 0}, 5);
    VirtualCamera* high = StaticCamera("High", {10, 2, 0}, 20);
    StaticCamera("Mid", {-10, 0, 0}, 10);
    Run(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), high);
    EXPECT_TRUE(high->IsLive());
    EXPECT_FALSE(brain->IsBlending()) << "the first camera is a cut, not a blend";
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(10, 2, 0)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(brain->transform().Position(), glm::vec3(10, 2, 0)), 0.0f, 1e-5f);
}

TEST_F(CameraBrainTest, EqualPrioritiesGoToTheMostRecentlyEnabled) {
    VirtualCamera* a = StaticCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = StaticCamera("B", {5, 0, 0}, 10);
    Run(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    // Priorities stay equal and no frame runs between the two calls, so switching the object off
    // and on is by itself enough to make A the most recent.
    a->gameObject().SetActive(false);
    a->gameObject().SetActive(true);
    Run(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), a);
    // Puts B back in front among equals without touching its priority number or switching its
    // object off.
    b->Prioritize();
    Run(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
}

TEST_F(CameraBrainTest, PrioritySwitchBlendsEaseInOutOverTheDefaultBlendTime) {
    VirtualCamera* a = StaticCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = StaticCamera("B", {10, 0, 20}, 5);
    a->lens.fieldOfView = 60;
    b->lens.fieldOfView = 80;
    // Lets the cut to A finish first, so the switch below is a blend from a live camera and not
    // the first camera's cut.
    Run(2);
    ASSERT_EQ(brain->ActiveVirtualCamera(), a);
    ASSERT_FLOAT_EQ(brain->DefaultBlendTime(), 0.5f);

    std::swap(a->priority, b->priority); // what a camera switch does
    Run(3); // 0.05 s: ease-in has barely moved
    EXPECT_TRUE(brain->IsBlending());
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    const float early = ViewPosition().x / 10.0f;
    EXPECT_GT(early, 0.0f);
    EXPECT_LT(early, 0.05f) << "an ease-in-out blend starts slowly (linear would be 0.1)";

    Run(12); // 0.25 s in total: the midpoint
    // An ease-in-out curve is symmetric, so 15 of 30 frames give a weight of one half: x is 5 of
    // 10, z is 10 of 20 and the field of view is 70, midway between 60 and 80.
    EXPECT_NEAR(ViewPosition().x, 5.0f, 0.05f);
    EXPECT_NEAR(ViewPosition().z, 10.0f, 0.1f);
    EXPECT_NEAR(brain->State().lens.fieldOfView, 70.0f, 0.2f);

    // Makes 31 frames since the switch, about 0.517 s, one frame more than the blend needs, so
    // rounding in the summed time cannot leave it unfinished.
    Run(16); // past 0.5 s
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(10, 0, 20)), 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(brain->State().lens.fieldOfView, 80.0f);
}

TEST_F(CameraBrainTest, ZeroBlendTimeCuts) {
    brain->defaultBlend = 0;
    VirtualCamera* a = StaticCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = StaticCamera("B", {10, 0, 0}, 5);
    // A has to be live for a frame first. Otherwise B would be the first camera, which cuts
    // whatever the blend time is.
    Run(1);
    b->priority = 30;
    Run(1);
    EXPECT_EQ(brain->ActiveVirtualCamera(), b);
    EXPECT_FALSE(brain->IsBlending());
    EXPECT_NEAR(ViewPosition().x, 10.0f, 1e-5f);
    (void)a;
}

TEST_F(CameraBrainTest, LiveCameraDestroyedMidBlendHandsOverWithoutDanglingState) {
    VirtualCamera* a = StaticCamera("A", {0, 0, 0}, 10);
    VirtualCamera* b = StaticCamera("B", {10, 0, 0}, 5);
    Run(1);
    b->priority = 20;
    // Five frames are about 0.083 s of the 0.5 s blend, so both cameras are still in use when A is
    // destroyed.
    Run(5);
    ASSERT_TRUE(brain->IsBlending());
    Destroy(&a->gameObject()); // the outgoing camera goes away mid-blend
    Run(1);
    Destroy(&b->gameObject()); // and then the live one: no camera left
    Run(2);
    EXPECT_EQ(brain->ActiveVirtualCamera(), nullptr);
    const glm::vec3 held = ViewPosition();
    Run(2);
    // Compared exactly, with no tolerance: the view must be kept as it is, not drift by even a
    // rounding error.
    EXPECT_EQ(ViewPosition(), held) << "with no camera the view stays where it was";
}

// Adds a target at the origin and a camera that follows it from 3 up and 6 behind, where forward
// is +z. Tests set the damping they need before the first frame.
class FollowTest : public CameraBrainTest {
protected:
    void SetUp() override {
        // The base set-up must run first, since it creates the world that both objects below are
        // placed in.
        CameraBrainTest::SetUp();
        target = GameObject::Create("Bike", *world);
        cam = GameObject::Create("Follow Camera", *world)->AddComponent<VirtualCamera>();
        cam->follow = &target->transform();
        cam->followOffset = {0, 3, -6};
    }
    GameObject* target = nullptr;
    VirtualCamera* cam = nullptr;
};

TEST_F(FollowTest, StartsAtTheOffsetAndDampingClosesMostOfAGapInTheDampingTime) {
    cam->damping = {1, 1, 1};
    Run(1);
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(0, 3, -6)), 0.0f, 1e-5f) << "a new camera starts in place";

    target->transform().SetPosition({0, 0, 10});
    Run(1);
    // The camera should end at z = 10 - 6 = 4, so adding 6 to its z gives the distance covered and
    // the rest of 10 is the gap. It is 10 at z = -6 and 0 at z = 4.
    const float gapAfterOneFrame = 10.0f - (ViewPosition().z + 6.0f);
    EXPECT_GT(gapAfterOneFrame, 9.0f) << "damped: one frame closes only a little";
    EXPECT_LT(gapAfterOneFrame, 10.0f);

    Run(59); // one second after the jump
    const float gapAfterDamping = 10.0f - (ViewPosition().z + 6.0f);
    // One percent of the 10 unit gap is 0.1. The lower bound below rejects a camera that closes
    // the gap much faster than its damping time says.
    EXPECT_LT(gapAfterDamping, 0.1f + 1e-3f) << "99 % of the gap is closed in the damping time";
    EXPECT_GT(gapAfterDamping, 0.05f);

    Run(120);
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(0, 3, 4)), 0.0f, 1e-3f) << "converges to the offset";
}

TEST_F(FollowTest, DampingIsPerAxisAndZeroIsRigid) {
    cam->damping = {0, 2, 0};
    Run(1);
    target->transform().SetPosition({4, 5, 10});
    Run(1);
    EXPECT_NEAR(ViewPosition().x, 4.0f, 1e-4f);
    EXPECT_NEAR(ViewPosition().z, 4.0f, 1e-4f);
    // The rigid height would be 5 + 3 = 8. Starting from 3, a damping time of 2 s lets one frame
    // cover only a small part of those 5 units.
    EXPECT_LT(ViewPosition().y, 3.5f) << "y is damped";
}

TEST_F(FollowTest, OffsetTurnsWithTheTargetsHeadingButNotItsRoll) {
    cam->damping = {0, 0, 0};
    target->transform().SetEulerAngles({0, 90, 30}); // facing +x, rolled
    Run(1);
    // Heading 90: the target's back is -x, so the camera sits at -6 x and 3 up, not rolled sideways.
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(-6, 3, 0)), 0.0f, 1e-4f);
    cam->followBinding = FollowBinding::World;
    Run(1);
    EXPECT_NEAR(glm::distance(ViewPosition(), glm::vec3(0, 3, -6)), 0.0f, 1e-4f);
}

TEST_F(FollowTest, WarpMovesTheCameraWithTheTargetSoTheOffsetIsKept) {
    cam->damping = {1, 1, 1};
    // Returns the camera's offset from the target after 90 frames of riding, with or without a
    // jump on the way. Comparing offsets makes the two rides comparable although they end 1000
    // units apart.
    auto ride = [&](bool warp) {
        // A target riding at 30 m/s: the damped camera lags behind by some distance.
        target->transform().SetPosition({0, 0, 0});
        // Switching the camera off and on makes it start in place again, so the second ride does
        // not inherit the lag and position left by the first.
        cam->gameObject().SetActive(false);
        cam->gameObject().SetActive(true);
        Run(1);
        for (int i = 0; i < 90; ++i) {
            target->transform().Translate({0, 0, 30 * kDt});
            // By frame 60 the lag has built up, and the 29 frames after it would show any swing
            // the jump caused. Target and camera are both told before the frame runs, so no frame
            // sees one moved without the other.
            if (warp && i == 60) {
                const glm::vec3 delta(0, 0, -1000);
                target->transform().Translate(delta);
                cam->OnTargetObjectWarped(&target->transform(), delta);
            }
            Run(1);
        }
        return ViewPosition() - target->transform().Position();
    };
    const glm::vec3 plain = ride(false);
    const glm::vec3 warped = ride(true);
    EXPECT_LT(plain.z, -6.5f) << "the damped camera lags behind the offset";
    // The tolerance is looser than elsewhere because floats near 1000 are spaced about 0.00006
    // apart, and that rounding enters the warped ride's positions.
    EXPECT_NEAR(glm::distance(plain, warped), 0.0f, 1e-2f) << "the warp changes nothing relative to the target";
}

TEST_F(FollowTest, WarpWithoutTheNoticeSwingsTheCamera) {
    // The contrast to the test above: a target jump alone makes the damped camera chase it.
    cam->damping = {1, 1, 1};
    Run(30);
    const glm::vec3 before = ViewPosition() - target->transform().Position();
    target->transform().Translate({0, 0, -1000});
    Run(1);
    const glm::vec3 after = ViewPosition() - target->transform().Position();
    EXPECT_GT(glm::distance(before, after), 100.0f);
}

TEST_F(FollowTest, NoticeForAnotherTransformIsIgnored) {
    cam->damping = {1, 1, 1};
    Run(5);
    GameObject* other = GameObject::Create("Other", *world);
    // No frame runs between the two readings, so nothing but the notice could change the placement
    // and an exact comparison is fair.
    const glm::vec3 before = cam->statePosition;
    cam->OnTargetObjectWarped(&other->transform(), {0, 0, -1000});
    EXPECT_EQ(cam->statePosition, before);
}

TEST_F(FollowTest, DestroyedTargetIsDroppedAndTheCameraStays) {
    cam->lookAt = &target->transform();
    Run(5);
    // Both pointers refer to the same transform, so the camera has to let go of each. They are
    // checked after a frame has run, not straight after the call.
    Destroy(target);
    Run(1);
    EXPECT_EQ(cam->follow, nullptr);
    EXPECT_EQ(cam->lookAt, nullptr);
    const glm::vec3 held = ViewPosition();
    Run(3);
    EXPECT_NEAR(glm::distance(ViewPosition(), held), 0.0f, 1e-5f);
}

TEST_F(FollowTest, LooksAtTheAimPoint) {
    cam->damping = {0, 0, 0};
    cam->lookAt = &target->transform();
    cam->lookAtOffset = {0, 1, 4};
    target->transform().SetPosition({2, 0, 50});
    Run(1);
    // Target (2, 0, 50) plus look-at offset (0, 1, 4). The camera itself sits at (2, 3, 44), so it
    // looks forward and slightly down.
    const glm::vec3 aim(2, 1, 54);
    const glm::vec3 forward = brain->State().Forward();
    EXPECT_NEAR(glm::dot(forward, glm::normalize(aim - ViewPosition())), 1.0f, 1e-5f);
    // The aim point lands at the centre of the screen.
    glm::vec3 screen = brain->WorldToScreenPoint(aim, 1280, 720);
    EXPECT_NEAR(screen.x, 640.0f, 0.5f);
    EXPECT_NEAR(screen.y, 360.0f, 0.5f);
    EXPECT_GT(screen.z, 0.0f);
    // +x is on the right of the screen.
    EXPECT_GT(brain->WorldToScreenPoint(aim + glm::vec3(1, 0, 0), 1280, 720).x, 640.0f);
}

TEST_F(CameraBrainTest, DutchRollsTheViewAboutItsForwardAxis) {
    VirtualCamera* cam = StaticCamera("Cam", {0, 1, 0}, 10);
    Run(1);
    const glm::vec3 forwardBefore = brain->transform().Forward();
    EXPECT_NEAR(brain->transform().Right().y, 0.0f, 1e-5f);
    cam->lens.dutch = 30;
    Run(1);
    EXPECT_NEAR(glm::distance(brain->transform().Forward(), forwardBefore), 0.0f, 1e-5f) << "roll keeps the view direction";
    // The sine of 30 degrees is 0.5, so the right vector, level before, now rises by half its
    // length.
    EXPECT_NEAR(brain->transform().Right().y, std::sin(glm::radians(30.0f)), 1e-4f) << "positive dutch turns right toward up";
    EXPECT_FLOAT_EQ(brain->State().lens.dutch, 30.0f);
    // The picture tilts: a point level with the camera and to its right is drawn below the centre.
    glm::vec3 p = brain->WorldToScreenPoint(glm::vec3(2, 1, 10), 1280, 720);
    EXPECT_LT(p.y, 360.0f) << "the view rolled toward the right: points on the right drop";
}

TEST_F(CameraBrainTest, NoiseShakesWithinTheAmplitudeAndStopsAtZeroGain) {
    VirtualCamera* cam = StaticCamera("Cam", {0, 1, 0}, 10);
    cam->noise.frequencyGain = 2;
    Run(1);
    // Only the frequency gain has been set, so this also relies on the amplitude gain starting at
    // zero.
    EXPECT_EQ(ViewPosition(), glm::vec3(0, 1, 0)) << "no gain, no shake";

    cam->noise.amplitudeGain = 3;
    float largest = 0, largestAngle = 0;
    glm::vec3 previous = ViewPosition();
    int moved = 0;
    for (int i = 0; i < 120; ++i) {
        Run(1);
        glm::vec3 off = ViewPosition() - glm::vec3(0, 1, 0);
        largest = std::max(largest, glm::length(off));
        // The camera is unrotated, so the whole angle of the final rotation comes from the shake.
        largestAngle = std::max(largestAngle, glm::degrees(glm::angle(brain->State().rotation)));
        if (glm::distance(ViewPosition(), previous) > 1e-5f) ++moved;
        previous = ViewPosition();
    }
    // The 3 repeats the amplitude gain set above and must change with it. The vector's length is
    // the furthest corner, reached if all axes peak together, and 1 % is left for rounding.
    const float bound = glm::length(cam->noise.positionAmplitude) * 3 * 1.01f;
    EXPECT_GT(largest, 0.01f);
    EXPECT_LE(largest, bound);
    EXPECT_GT(largestAngle, 0.1f);
    EXPECT_GT(moved, 100) << "the shake moves every frame";
    EXPECT_EQ(cam->statePosition, glm::vec3(0, 1, 0)) << "noise is on top of the placement, never in it";

    cam->noise.amplitudeGain = 0;
    Run(1);
    EXPECT_EQ(ViewPosition(), glm::vec3(0, 1, 0));
}

TEST_F(CameraBrainTest, NothingMovesWhileTimeIsStopped) {
    GameObject* target = GameObject::Create("Target", *world);
    auto* cam = GameObject::Create("Cam", *world)->AddComponent<VirtualCamera>();
    cam->follow = &target->transform();
    Run(2);
    target->transform().SetPosition({0, 0, 10});
    // The world is still stepped by the same frame time, so it is the scale alone that must hold
    // the damped camera at z = -6 although its target has moved.
    world->Get<Time>().SetTimeScale(0);
    Run(10);
    EXPECT_NEAR(ViewPosition().z, -6.0f, 1e-5f);
    world->Get<Time>().SetTimeScale(1);
    Run(2);
    EXPECT_GT(ViewPosition().z, -6.0f);
}

// Moves its object in LateUpdate, as game code that places things after the physics does.
struct LateMover : Component {
    // Starts at the origin, so the mover leaves the target in place until a test sets another
    // goal.
    glm::vec3 to{0};
    void LateUpdate() override { transform().SetPosition(to); }
};

TEST_F(FollowTest, TargetsMovedInLateUpdateAreFollowedInTheSameFrame) {
    cam->damping = {0, 0, 0};
    auto* mover = target->AddComponent<LateMover>();
    Run(1);
    mover->to = {0, 0, 42};
    Run(1);
    // The expected z is 42 - 6 = 36. A brain that ran before late update would still see the
    // target at the origin and give -6.
    EXPECT_NEAR(ViewPosition().z, 36.0f, 1e-4f) << "the brain runs after late update";
}

TEST(CameraBrainInstall, BrainWithoutTheCameraSystemSaysSo) {
    World world;
    world.SetActiveScene(world.CreateScene("s", "s"));
    // The capture has to exist before the brain is added: no frame is run here, so the message
    // must come from adding the component.
    LogCapture cap;
    GameObject::Create("Main Camera", world)->AddComponent<CameraBrain>();
    EXPECT_TRUE(cap.Contains("camera system is not installed"));
}

TEST(CameraBrainInstall, InstalledTwiceStepsOncePerFrame) {
    World world;
    CameraBrain::Install(world);
    CameraBrain::Install(world);
    world.SetActiveScene(world.CreateScene("s", "s"));
    auto* brain = GameObject::Create("Main Camera", world)->AddComponent<CameraBrain>();
    auto* a = GameObject::Create("A", world)->AddComponent<VirtualCamera>();
    GameObject* bObj = GameObject::Create("B", world);
    bObj->transform().SetPosition({10, 0, 0});
    auto* b = bObj->AddComponent<VirtualCamera>();
    // A keeps its default priority, and the test depends on that lying above 5 and not above 20,
    // so that A is live first and B takes over below.
    b->priority = 5;
    world.Frame(kDt);
    b->priority = 20;
    for (int i = 0; i < 15; ++i) world.Frame(kDt);
    // A quarter second into a half-second blend: halfway, not done as a doubled step would be.
    EXPECT_TRUE(brain->IsBlending());
    // Fifteen single steps give 0.25 s and x = 5. Two steps a frame would reach 0.5 s, ending the
    // blend at x = 10.
    EXPECT_NEAR(brain->State().position.x, 5.0f, 0.05f);
    (void)a;
}

// Where a screen of another shape shows two points that lie on the right and the top edge of a
// 16:9 screen's view, in normalised device coordinates (1 is the edge).
struct LensCase {
    int width, height;
    // At 0 the lens keeps its vertical view on a narrow screen, and at 1 it keeps the full 16:9
    // width by widening the vertical view.
    float horizontalFit;
    // A value above 1 means the point falls outside the screen, and one below 1 means there is
    // room beyond it.
    float rightEdgeX, topEdgeY;
};
class LensOnScreens : public ::testing::TestWithParam<LensCase> {};

TEST_P(LensOnScreens, ANarrowScreenKeepsAsMuchOfTheLandscapeWidthAsTheLensAsks) {
    const LensCase c = GetParam();
    CameraState cam;
    cam.lens.fieldOfView = 60;
    cam.lens.horizontalFit = c.horizontalFit;
    const float tanY = std::tan(glm::radians(30.0f)), depth = 10;
    // With a vertical view of 60 degrees, half the height at depth 10 is 10 * tan(30°), about
    // 5.77, and half the width is 16/9 of that, about 10.26.
    const glm::vec3 right(depth * tanY * 16.0f / 9.0f, 0, depth), top(0, depth * tanY, depth);
    const auto ndc = [&](const glm::vec3& p) {
        const glm::vec3 s = cam.WorldToScreenPoint(p, c.width, c.height);
        return glm::vec2(s.x / c.width * 2 - 1, s.y / c.height * 2 - 1);
    };
    EXPECT_NEAR(ndc(right).x, c.rightEdgeX, 1e-3f);
    EXPECT_NEAR(ndc(top).y, c.topEdgeY, 1e-3f);
    // The projection and the field of view the renderer reads agree.
    EXPECT_NEAR(1.0f / std::tan(glm::radians(cam.VerticalFieldOfView(float(c.width) / c.height)) * 0.5f),
                cam.ProjectionMatrix(float(c.width) / c.height)[1][1], 1e-4f);
}

// The fit works as a power. On 720 by 1280 the width is short by (16/9) / (9/16) = 3.1605; a fit
// of 0.5 takes the square root, 1.7778, so the right point lands at 3.1605 / 1.7778 = 1.7778 and
// the top one at 1 / 1.7778 = 0.5625.
INSTANTIATE_TEST_SUITE_P(Shapes, LensOnScreens,
                         ::testing::Values(
                             // 16:9 and wider keep the lens's vertical view, whatever the fit.
                             LensCase{1280, 720, 0.5f, 1, 1}, LensCase{1280, 720, 1, 1, 1}, LensCase{2400, 1080, 1, 0.8f, 1},
                             // Portrait: the fit blends between a narrow slice and the landscape width.
                             LensCase{720, 1280, 0, 3.1605f, 1}, LensCase{720, 1280, 1, 1, 0.31641f},
                             LensCase{720, 1280, 0.5f, 16.0f / 9.0f, 0.5625f}, LensCase{1080, 1080, 0.5f, 4.0f / 3.0f, 0.75f}));

} // namespace
} // namespace Tolvan::Platform
