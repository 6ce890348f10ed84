// The driver's ragdoll through the real physics: still and following its animation until the rider
// dies, then thrown, falling as one body that folds at its joints, and easing back into the saddle
// on revive; hooked to the rider's death and revive in the order the model assembly uses.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>
#include <string>
#include <vector>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/movement/ragdoll_controller.h"
#include "game/movement/ride_fixture.h"
#include "game/movement/take_damage.h"
#include "platform/animation/animator.h"
#include "platform/animation/rig.h"
#include "platform/physics/character_joint.h"
#include "platform/physics/collider.h"
#include "platform/log.h"
#include "scenes/install/road.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Movement::RagdollController;

namespace {

struct Ragdoll : Testing::RideFixture {
    GameObject* model = nullptr;
    std::vector<GameObject*> bones; // Hips, Spine1, Arm1Left, Arm2Left, Leg1Left

    // A small driver: hips standing 1.5 above `at`, a spine, an arm of two parts and a leg.
    GameObject* Bone(const char* name, GameObject* parent, glm::vec3 local, glm::vec3 size) {
        GameObject* b = GameObject::Create(name, parent ? parent->transform() : model->transform());
        b->SetLayer(Layers::NameToLayer("Ragdoll"));
        b->transform().SetLocalPosition(local);
        auto* box = b->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetCenter({0, parent ? -size.y / 2 : 0, 0});
        b->AddComponent<Rigidbody>()->SetMass(3);
        if (parent) {
            auto* joint = b->AddComponent<CharacterJoint>();
            joint->connectedBody = parent->GetComponent<Rigidbody>();
            joint->axis = {0, -1, 0};
        }
        bones.push_back(b);
        return b;
    }
    RagdollController* BuildDriver(glm::vec3 at) {
        model = GameObject::Create("Driver", world);
        model->transform().SetPosition(at);
        GameObject* hips = Bone("Hips", nullptr, {0, 1.5f, 0}, {0.3f, 0.16f, 0.2f});
        GameObject* spine = Bone("Spine1", hips, {0, 0.5f, 0}, {0.34f, 0.44f, 0.2f});
        GameObject* arm = Bone("Arm1Left", spine, {-0.25f, 0, 0}, {0.1f, 0.3f, 0.1f});
        Bone("Arm2Left", arm, {0, -0.3f, 0}, {0.08f, 0.3f, 0.08f});
        Bone("Leg1Left", hips, {-0.12f, -0.05f, 0}, {0.14f, 0.42f, 0.14f});
        return model->AddComponent<RagdollController>();
    }
    // How far each bone's pivot has drifted from where its parent holds it.
    float WorstJointGap() const {
        float worst = 0;
        for (size_t i = 1; i < bones.size(); ++i) {
            auto* joint = bones[i]->GetComponent<CharacterJoint>();
            if (!joint || !joint->connectedBody) continue;
            const Transform& p = joint->connectedBody->transform();
            const glm::vec3 held = p.Position() + p.Rotation() * anchors[i];
            worst = std::max(worst, glm::length(bones[i]->transform().Position() - held));
        }
        return worst;
    }
    std::vector<glm::vec3> anchors; // each bone's pivot in its parent's frame at the start
    void RecordAnchors() {
        anchors.assign(bones.size(), glm::vec3(0));
        for (size_t i = 1; i < bones.size(); ++i)
            if (auto* joint = bones[i]->GetComponent<CharacterJoint>())
                anchors[i] = glm::inverse(joint->connectedBody->transform().Rotation()) *
                             (bones[i]->transform().Position() - joint->connectedBody->transform().Position());
    }
};

} // namespace

TEST_F(Ragdoll, InactiveItFollowsItsAnimationActiveItFallsAsOneBodyThatFoldsAndComesToRest) {
    Scenes::AddRoadSurface(*world.ActiveScene());
    RagdollController* ragdoll = BuildDriver({0, 0, 0});
    Frames(1);
    ASSERT_EQ(ragdoll->Bones().size(), 5u);
    ASSERT_EQ(ragdoll->Colliders().size(), 5u);
    for (Rigidbody* b : ragdoll->Bones()) EXPECT_TRUE(b->IsKinematic()) << b->gameObject().Name();
    for (Collider* c : ragdoll->Colliders()) EXPECT_FALSE(c->Enabled()) << c->gameObject().Name();
    // Following the model: moved with it, the bones go along and keep their pose.
    model->transform().SetPosition({0, 0, 5});
    Seconds(0.5f);
    EXPECT_NEAR(bones[0]->transform().Position().y, 1.5f, 1e-3f) << "no gravity on an inactive ragdoll";
    EXPECT_NEAR(bones[1]->transform().Position().z, 5.0f, 1e-3f);

    RecordAnchors();
    ragdoll->SetRagdollActive(true);
    ragdoll->LaunchRagdollUp();
    for (Rigidbody* b : ragdoll->Bones()) EXPECT_FALSE(b->IsKinematic());
    for (Collider* c : ragdoll->Colliders()) EXPECT_TRUE(c->Enabled());
    Frames(2);
    EXPECT_GT(bones[0]->GetComponent<Rigidbody>()->Velocity().y, 1.0f) << "launched up";
    float worstGap = 0, lowest = 1e9f;
    for (int i = 0; i < 60 * 6; ++i) {
        Frames(1);
        worstGap = std::max(worstGap, WorstJointGap());
        for (GameObject* b : bones) lowest = std::min(lowest, b->transform().Position().y);
    }
    EXPECT_LT(worstGap, 0.1f) << "the limbs stay on the body";
    EXPECT_GT(lowest, -0.3f) << "it lies on the road, not under it";
    for (Rigidbody* b : ragdoll->Bones()) EXPECT_LT(glm::length(b->Velocity()), 0.3f) << b->gameObject().Name() << " rests";
    // Folded, not stiff: some bone has turned against the one it hangs from.
    float mostBent = 0;
    for (size_t i = 1; i < bones.size(); ++i) {
        const glm::quat rel = bones[i]->transform().LocalRotation();
        mostBent = std::max(mostBent, glm::degrees(glm::angle(rel)));
    }
    EXPECT_GT(mostBent, 5.0f);
}

TEST_F(Ragdoll, OnReviveTheBonesEaseBackToTheirPoseAndAResetPutsThemThereAtOnce) {
    Scenes::AddRoadSurface(*world.ActiveScene());
    RagdollController* ragdoll = BuildDriver({0, 0, 0});
    Frames(1);
    std::vector<glm::vec3> pose;
    for (GameObject* b : bones) pose.push_back(b->transform().LocalPosition());
    ragdoll->SetRagdollActive(true);
    ragdoll->LaunchRagdollUp();
    Seconds(2);
    ASSERT_GT(glm::length(bones[0]->transform().LocalPosition() - pose[0]), 0.5f) << "thrown away from its pose";
    ragdoll->SetRagdollActive(false);
    ragdoll->ResetRagdollAnimation();
    Seconds(1);
    EXPECT_GT(glm::length(bones[0]->transform().LocalPosition() - pose[0]), 0.01f) << "still on its way back";
    Seconds(1.1f);
    for (size_t i = 0; i < bones.size(); ++i) {
        EXPECT_NEAR(glm::length(bones[i]->transform().LocalPosition() - pose[i]), 0.0f, 1e-3f) << bones[i]->Name();
        EXPECT_NEAR(glm::angle(bones[i]->transform().LocalRotation()), 0.0f, 1e-2f) << bones[i]->Name();
    }
    // Active again and thrown, then reset: back at once.
    ragdoll->SetRagdollActive(true);
    ragdoll->LaunchRagdollUp();
    Seconds(1);
    ragdoll->ResetRagdoll();
    for (size_t i = 0; i < bones.size(); ++i)
        EXPECT_NEAR(glm::length(bones[i]->transform().LocalPosition() - pose[i]), 0.0f, 1e-4f) << bones[i]->Name();
}

TEST_F(Ragdoll, TheRidersDeathAndReviveSwitchTheRagdollAndTheRigInTheirOrder) {
    BuildRoad();
    BuildBike();
    kart->SetEnabled(false);
    auto* damage = bike->AddComponent<PowerUps::Shield::TakeDamage>();
    // The model assembly's parts: the driver under the bike, its rig and the rig's animator.
    GameObject* assembly = GameObject::Create("Model", bike->transform());
    auto* setUp = assembly->AddComponent<CharacterCustomization::SetUpSelectedPlayerModel>();
    auto* rig = assembly->AddComponent<Rig>();
    auto* animator = assembly->AddComponent<Animator>();
    setUp->rig = rig;
    setUp->rigAnimator = animator;
    RagdollController* ragdoll = BuildDriver(bike->transform().Position());
    model->transform().SetParent(&assembly->transform());
    LogCapture log;
    // Without a damage component (the garage) or without a ragdoll on the driver: a warning, nothing bound.
    setUp->currentSpawnedDriverModel = model;
    setUp->HookUpRagdoll();
    EXPECT_EQ(log.Count(LogLevel::Warning, "TakeDamage not found"), 1);
    setUp->takeDamage = damage;
    setUp->currentSpawnedDriverModel = assembly;
    setUp->HookUpRagdoll();
    EXPECT_EQ(log.Count(LogLevel::Warning, "RagdollController not found"), 1);
    EXPECT_FALSE(setUp->RagdollHookedUp());
    setUp->currentSpawnedDriverModel = model;
    setUp->HookUpRagdoll();
    ASSERT_TRUE(setUp->RagdollHookedUp());
    // What the ragdoll and the rig are when each listener of the death has run.
    std::vector<std::string> seen;
    damage->onPlayerDying.AddListener([&] {
        seen.push_back(std::string(ragdoll->IsActive() ? "ragdoll" : "-") + (animator->Enabled() ? " animated" : " still") +
                       " " + std::to_string(static_cast<int>(rig->Weight())));
    });
    rig->SetWeight(1);
    damage->KillPlayer();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], "ragdoll still 0") << "listeners added earlier ran first, each in its order";
    EXPECT_FALSE(ragdoll->Bones()[0]->IsKinematic());
    Seconds(1);
    damage->Revive();
    EXPECT_FALSE(ragdoll->IsActive());
    EXPECT_FALSE(animator->Enabled()) << "the rig waits for the revive to settle";
    Seconds(2.5f);
    EXPECT_TRUE(animator->Enabled());
    EXPECT_FLOAT_EQ(rig->Weight(), 1.0f);
    // A driver placed again later (garage browsing) binds nothing new.
    const size_t dying = damage->onPlayerDying.ListenerCount(), revive = damage->onRevive.ListenerCount();
    setUp->HookUpRagdoll();
    EXPECT_EQ(damage->onPlayerDying.ListenerCount(), dying);
    EXPECT_EQ(damage->onRevive.ListenerCount(), revive);
}
