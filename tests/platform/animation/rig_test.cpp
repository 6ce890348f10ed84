// Animation rigging: two-bone reach, rotation constraints, rig weights, rebuilding after the bones
// change, and an animator that can be switched off.
#include <gtest/gtest.h>

#include <glm/gtx/quaternion.hpp>
#include <memory>

#include "platform/animation/animation_clip.h"
#include "platform/animation/animator.h"
#include "platform/animation/position_constraint.h"
#include "platform/animation/rig.h"
#include "platform/animation/rig_builder.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/animation/two_bone_ik.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// An arm hanging from a shoulder at (0, 1.5, 0): upper arm 0.3 m, forearm 0.3 m, slightly bent.
struct Arm {
    GameObject* body;
    Transform* shoulder;
    Transform* elbow;
    Transform* hand;
    explicit Arm(World& world, const char* name = "Arm1Left") {
        body = GameObject::Create("Body", world);
        shoulder = &GameObject::Create(name, body->transform())->transform();
        shoulder->SetLocalPosition({0, 1.5f, 0});
        elbow = &GameObject::Create("Arm2Left", *shoulder)->transform();
        elbow->SetLocalPosition({0, -0.3f, 0.02f});
        hand = &GameObject::Create("HandLeft", *elbow)->transform();
        hand->SetLocalPosition({0, -0.3f, -0.02f});
    }
    float Length() const { return glm::length(elbow->LocalPosition()) + glm::length(hand->LocalPosition()); }
};

// A rig with one position constraint whose target object sits at `target`.
struct RigFixture : ::testing::Test {
    World world;
    Arm arm{world};
    GameObject* rigObject = nullptr;
    Rig* rig = nullptr;
    RigBuilder* builder = nullptr;
    PositionConstraint* reach = nullptr;

    void SetUp() override {
        rigObject = GameObject::Create("Rig", arm.body->transform());
        rig = rigObject->AddComponent<Rig>();
        GameObject* target = GameObject::Create("LeftArmTarget", rigObject->transform());
        reach = target->AddComponent<PositionConstraint>();
        reach->constrainedObject = arm.shoulder;
        builder = arm.body->AddComponent<RigBuilder>();
        builder->layers = {rig};
    }
    void Target(glm::vec3 p) { reach->transform().SetPosition(p); }
};

TEST(TwoBoneIK, ReachesReachableTargetsAndKeepsBoneLengths) {
    World world;
    const glm::vec3 targets[] = {{0.2f, 1.2f, 0.3f}, {0, 1.0f, 0.1f}, {-0.3f, 1.6f, 0.25f}, {0.1f, 1.9f, 0.0f}};
    for (const glm::vec3& target : targets) {
        SCOPED_TRACE(testing::Message() << "target " << target.x << " " << target.y << " " << target.z);
        Arm arm{world};
        const float upper = glm::distance(arm.shoulder->Position(), arm.elbow->Position());
        const float lower = glm::distance(arm.elbow->Position(), arm.hand->Position());
        ASSERT_TRUE(SolveTwoBoneIK(*arm.shoulder, *arm.elbow, *arm.hand, target));
        ExpectNear(arm.hand->Position(), target);
        EXPECT_NEAR(glm::distance(arm.shoulder->Position(), arm.elbow->Position()), upper, 1e-4f);
        EXPECT_NEAR(glm::distance(arm.elbow->Position(), arm.hand->Position()), lower, 1e-4f);
        ExpectNear(arm.shoulder->Position(), {0, 1.5f, 0}); // the root stays where it is
    }
}

TEST(TwoBoneIK, ClampsTargetsOutOfReach) {
    World world;
    {
        // Too far: the chain points straight at the target, its full length out.
        Arm arm{world};
        const glm::vec3 target{0.0f, 1.5f, 2.0f};
        ASSERT_TRUE(SolveTwoBoneIK(*arm.shoulder, *arm.elbow, *arm.hand, target));
        const glm::vec3 toHand = arm.hand->Position() - arm.shoulder->Position();
        EXPECT_NEAR(glm::length(toHand), arm.Length(), 1e-3f);
        ExpectNear(glm::normalize(toHand), glm::normalize(target - arm.shoulder->Position()));
    }
    {
        // At the root itself: the tightest bend, no NaNs.
        Arm arm{world};
        ASSERT_TRUE(SolveTwoBoneIK(*arm.shoulder, *arm.elbow, *arm.hand, arm.shoulder->Position()));
        const glm::vec3 hand = arm.hand->Position();
        EXPECT_FALSE(glm::any(glm::isnan(hand)));
        EXPECT_LT(glm::distance(hand, arm.shoulder->Position()), 0.01f);
    }
}

TEST(TwoBoneIK, BendsAStraightChainAboutItsBendAxis) {
    World world;
    Arm arm{world};
    arm.elbow->SetLocalPosition({0, -0.3f, 0});
    arm.hand->SetLocalPosition({0, -0.3f, 0});
    const glm::vec3 target{0, 1.5f - 0.4f, 0};
    ASSERT_TRUE(SolveTwoBoneIK(*arm.shoulder, *arm.elbow, *arm.hand, target, {1, 0, 0}));
    ExpectNear(arm.hand->Position(), target);
    // Bent about x: the elbow leaves the vertical line in the y-z plane.
    EXPECT_NEAR(arm.elbow->Position().x, 0.0f, 1e-4f);
    EXPECT_GT(std::abs(arm.elbow->Position().z), 0.1f);
}

TEST_F(RigFixture, FullWeightPutsTheHandOnTheTargetEveryFrame) {
    Target({0.25f, 1.25f, 0.3f});
    world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), {0.25f, 1.25f, 0.3f});
    // The body moves, the target with it (it is in the rig): the hand follows.
    arm.body->transform().SetPosition({5, 0, 10});
    world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), glm::vec3(5, 0, 10) + glm::vec3(0.25f, 1.25f, 0.3f));
}

TEST_F(RigFixture, WeightsBlendWithoutCreepingAndZeroLeavesTheBonesAlone) {
    const glm::vec3 rest = arm.hand->Position();
    const glm::vec3 target{0.25f, 1.25f, 0.3f};
    Target(target);

    rig->SetWeight(0.0f);
    for (int i = 0; i < 5; ++i) world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), rest, 1e-5f);

    rig->SetWeight(0.5f);
    world.Frame(kFrame);
    const glm::vec3 half = arm.hand->Position();
    const float restGap = glm::distance(rest, target);
    EXPECT_GT(glm::distance(half, target), 0.05f * restGap);
    EXPECT_LT(glm::distance(half, target), 0.95f * restGap);
    // Half a weight stays half: later frames start from the same pose, they do not creep on.
    for (int i = 0; i < 10; ++i) world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), half, 1e-4f);

    // The constraint's own weight multiplies the rig's.
    rig->SetWeight(1.0f);
    reach->weight = 0.5f;
    world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), half, 1e-4f);

    rig->SetWeight(7.0f);
    EXPECT_EQ(rig->Weight(), 1.0f);
    rig->SetWeight(-1.0f);
    EXPECT_EQ(rig->Weight(), 0.0f);
}

TEST_F(RigFixture, ZeroWeightLetsOthersMoveTheBones) {
    Target({0.25f, 1.25f, 0.3f});
    world.Frame(kFrame);
    // As a ragdoll would: the rig is off and something else turns the shoulder.
    rig->SetWeight(0.0f);
    arm.shoulder->SetLocalEulerAngles({0, 0, 90});
    const glm::quat moved = arm.shoulder->LocalRotation();
    world.Frame(kFrame);
    EXPECT_EQ(arm.shoulder->LocalRotation(), moved);
}

TEST_F(RigFixture, ABuildAfterTheBonesChangeBindsTheNewOnes) {
    Target({0.25f, 1.25f, 0.3f});
    world.Frame(kFrame);
    // A new model replaces the old: the constraint now names the new chain.
    Arm other(world, "Arm1Left");
    other.body->transform().SetParent(&arm.body->transform(), false);
    Destroy(&arm.shoulder->gameObject());
    reach->constrainedObject = other.shoulder;
    world.Frame(kFrame); // not rebuilt yet: the old bones are gone, nothing is posed
    EXPECT_FALSE(reach->IsBound());
    builder->Build();
    world.Frame(kFrame);
    EXPECT_TRUE(reach->IsBound());
    EXPECT_EQ(reach->Mid(), other.elbow);
    ExpectNear(other.hand->Position(), {0.25f, 1.25f, 0.3f});
}

TEST_F(RigFixture, InactiveConstraintsAreLeftOutUntilActivatedAndRebuilt) {
    reach->gameObject().SetActive(false);
    Target({0.25f, 1.25f, 0.3f});
    const glm::vec3 rest = arm.hand->Position();
    world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), rest, 1e-5f);
    reach->gameObject().SetActive(true);
    builder->Build();
    world.Frame(kFrame);
    ExpectNear(arm.hand->Position(), {0.25f, 1.25f, 0.3f});
}

TEST_F(RigFixture, AChainlessConstraintMovesItsObject) {
    GameObject* foot = GameObject::Create("Leg1Left", arm.body->transform());
    GameObject* target = GameObject::Create("LeftLegTarget", rigObject->transform());
    target->transform().SetPosition({0.2f, 0.3f, 0.1f});
    auto* c = target->AddComponent<PositionConstraint>();
    c->constrainedObject = &foot->transform();
    builder->Build();
    world.Frame(kFrame);
    EXPECT_EQ(c->Mid(), nullptr);
    ExpectNear(foot->transform().Position(), {0.2f, 0.3f, 0.1f});
}

TEST_F(RigFixture, TheRotationConstraintTurnsTheSpineToItsOwnRotation) {
    GameObject* spine = GameObject::Create("Spine1", arm.body->transform());
    GameObject* bend = GameObject::Create("SpineBend", rigObject->transform());
    bend->transform().SetLocalEulerAngles({40, 0, 0});
    auto* c = bend->AddComponent<RotationConstraint>();
    c->constrainedObject = &spine->transform();
    builder->Build();
    world.Frame(kFrame);
    EXPECT_LT(glm::angle(spine->transform().Rotation() * glm::inverse(EulerToQuat({40, 0, 0}))), 1e-3f);
    rig->SetWeight(0.5f);
    for (int i = 0; i < 3; ++i) world.Frame(kFrame);
    EXPECT_NEAR(glm::degrees(glm::angle(spine->transform().Rotation())), 20.0f, 0.05f);
}

// A clip nodding one bone 0 -> 30 -> 0 degrees about x over one second.
std::shared_ptr<AnimationClip> NodClip() {
    auto clip = std::make_shared<AnimationClip>();
    clip->length = 1.0f;
    AnimationTrack track;
    track.bone = "Spine1";
    track.keys = {{0.0f, {0, 0, 0}, {0, 0, 0}}, {0.5f, {30, 0, 0}, {0, 0.1f, 0}}};
    clip->tracks.push_back(track);
    clip->OnLoaded();
    return clip;
}

TEST(AnimatorTest, PlaysTheClipOnBonesFoundByNameAndStopsWhenSwitchedOff) {
    World world;
    GameObject* rider = GameObject::Create("Driver", world);
    GameObject* model = GameObject::Create("Model", rider->transform());
    GameObject* spine = GameObject::Create("Spine1", model->transform());
    spine->transform().SetLocalPosition({0, 1, 0});
    auto* animator = rider->AddComponent<Animator>();
    animator->clip = NodClip();
    for (int i = 0; i < 15; ++i) world.Frame(kFrame); // a quarter of a second
    EXPECT_EQ(animator->BoundCount(), 1u);
    EXPECT_NEAR(spine->transform().LocalEulerAngles().x, 15.0f, 1.0f);
    EXPECT_NEAR(spine->transform().LocalPosition().y, 1.05f, 0.01f);
    // The loop closes back to the first key: at 0.75 s the nod is half way back.
    for (int i = 0; i < 30; ++i) world.Frame(kFrame);
    EXPECT_NEAR(spine->transform().LocalEulerAngles().x, 15.0f, 1.0f);

    // Switched off, as while the ragdoll is active: physics moves the bone and the animator leaves it.
    animator->SetEnabled(false);
    spine->transform().SetLocalEulerAngles({0, 0, 80});
    const glm::quat fallen = spine->transform().LocalRotation();
    for (int i = 0; i < 10; ++i) world.Frame(kFrame);
    EXPECT_EQ(spine->transform().LocalRotation(), fallen);
}

TEST(AnimatorTest, FindsTheNewBonesOfAReplacedModel) {
    World world;
    GameObject* rider = GameObject::Create("Driver", world);
    GameObject* oldModel = GameObject::Create("Old", rider->transform());
    GameObject::Create("Spine1", oldModel->transform());
    auto* animator = rider->AddComponent<Animator>();
    animator->clip = NodClip();
    world.Frame(kFrame);
    Destroy(oldModel);
    GameObject* newModel = GameObject::Create("New", rider->transform());
    GameObject* spine = GameObject::Create("Spine1", newModel->transform());
    for (int i = 0; i < 15; ++i) world.Frame(kFrame);
    EXPECT_EQ(animator->BoundCount(), 1u);
    EXPECT_GT(spine->transform().LocalEulerAngles().x, 5.0f);
}

} // namespace
