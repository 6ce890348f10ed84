// The gameplay scene rides the selected items: the selected nitro trail is the flame the boost's
// look burns; only the driver's upper body leans against the bike's roll, and the shipped driver
// falls as a ragdoll when the rider dies; the follow camera shows the lane ahead above the rider.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <unistd.h>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/movement/procedural_animation.h"
#include "game/movement/ragdoll_controller.h"
#include "game/movement/take_damage.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/physics/rigidbody.h"
#include "game/vfx/speed_effect.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_state.h"
#include "platform/camera/virtual_camera.h"
#include "platform/bounds.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/world_bend.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct RiderInRun : ::testing::Test {
    World world;
    UI::EventSystem events{world};
    std::unique_ptr<PhysicsWorld> physics;
    std::filesystem::path prefsDir =
        std::filesystem::temp_directory_path() / ("tolvan-rider-in-run-" + std::to_string(::getpid()));
    void SetUp() override {
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        Scenes::RegisterAll();
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
        Scene* scene = world.CreateScene("gameplay", "scenes/gameplay");
        world.SetActiveScene(scene);
        Scenes::BuildGameplay(*scene);
        Frames(5);
    }
    void TearDown() override {
        std::vector<Scene*> scenes;
        for (auto& s : world.Scenes()) scenes.push_back(s.get());
        for (Scene* s : scenes) world.UnloadScene(s);
        Assets::Shutdown();
        physics.reset();
        std::filesystem::remove_all(prefsDir);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    static bool Under(const Transform& t, const Transform& ancestor) {
        for (const Transform* p = &t; p; p = p->Parent())
            if (p == &ancestor) return true;
        return false;
    }
};

namespace {

// The objects of a scene as a text: names, switched-off objects, component types, nesting.
std::string Tree(const Scene& scene) {
    // Writes each object before its children, two spaces deeper per level. A root A with component
    // X and a switched-off, empty child B gives "A { X }" and then "  B [off] { }". Positions and
    // field values are not written, so equal texts mean equal structure only.
    std::string out;
    // The lambda calls itself, so it needs a named std::function that it can capture by reference.
    std::function<void(const GameObject&, int)> add = [&](const GameObject& go, int depth) {
        out += std::string(2 * depth, ' ') + go.Name() + (go.ActiveSelf() ? "" : " [off]") + " {";
        for (auto& c : go.Components()) out += " " + c->TypeName();
        out += " }\n";
        for (const Transform* child : go.transform().Children()) add(child->gameObject(), depth + 1);
    };
    for (GameObject* root : scene.RootObjects()) add(*root, 0);
    return out;
}

} // namespace

TEST_F(RiderInRun, TheSceneLoadedInStepsOverAFewFramesIsTheOneBuiltWhole) {
    // The fixture's own gameplay scene goes first, so the world holds one such scene at a time.
    for (Scene* s : std::vector<Scene*>{world.ActiveScene()}) world.UnloadScene(s);
    Scene* whole = world.CreateScene("gameplay", "scenes/gameplay");
    world.SetActiveScene(whole);
    Scenes::BuildGameplay(*whole);
    const std::string wholeTree = Tree(*whole);
    // Guards the comparison below: two nearly empty scenes would also give equal texts.
    ASSERT_GT(whole->ObjectCount(), 100u);
    world.UnloadScene(whole);

    AsyncHandle load = Assets::LoadSceneAsync(Scenes::kGameplayLabel, LoadSceneMode::Additive);
    std::string steppedTree;
    // The text is taken inside the callback because the whole scene's text was also taken before
    // any frame ran; objects made at start would make the two differ.
    load.OnCompleted([&](AsyncHandle h) { steppedTree = Tree(*h.GetScene()); }); // before anything of it starts
    int frames = 0;
    // The cap of ten frames keeps a load that never finishes from hanging the test; the check
    // after the loop then reports it.
    while (!load.IsDone() && frames < 10) {
        Frames(1);
        ++frames;
    }
    ASSERT_TRUE(load.IsDone());
    EXPECT_EQ(load.Status(), AsyncStatus::Succeeded);
    EXPECT_GE(frames, 3) << "spread over frames";
    EXPECT_LE(frames, 7);
    EXPECT_EQ(steppedTree, wholeTree);
    // Its rider is put together once it starts.
    Frames(3);
    auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->currentSpawnedBikeModel, nullptr);
}

TEST_F(RiderInRun, TheBoostBurnsTheSelectedTrail) {
    auto* speed = world.FindObjectOfType<Vfx::SpeedEffect>();
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(speed->nitroEffect, nullptr);
    // The flame is the one placed under the rider's nitro parent, the default trail's copy.
    Transform* parent = speed->nitroEffect->transform().Parent();
    while (parent && parent->gameObject().Name() != "NitroParent") parent = parent->Parent();
    ASSERT_NE(parent, nullptr) << "the flame is not the rider's selected trail";
    // A single child means that no second trail was left beside the selected one.
    EXPECT_EQ(parent->ChildCount(), 1u);
    // Called directly, so this covers only which flame burns and not the path from the kart's
    // boost.
    speed->PlaySpeedEffect();
    EXPECT_TRUE(speed->nitroEffect->IsPlaying());
}

TEST_F(RiderInRun, OnlyTheDriversUpperBodyLeansAgainstTheTurn) {
    auto* lean = world.FindObjectOfType<Movement::ProceduralAnimation>();
    auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_NE(lean, nullptr);
    ASSERT_NE(model, nullptr);
    ASSERT_NE(lean->constraint, nullptr);
    ASSERT_NE(model->spineRotationConstraint, nullptr);
    // The spine's pose target turns with it; the bike and the driver's parent do not.
    EXPECT_TRUE(Under(model->spineRotationConstraint->transform(), *lean->constraint));
    ASSERT_NE(model->parentOfBikeModel, nullptr);
    EXPECT_FALSE(Under(model->parentOfBikeModel->transform(), *lean->constraint));
    EXPECT_FALSE(Under(model->parentOfDriverModel->transform(), *lean->constraint));
}

TEST_F(RiderInRun, TheShippedDriverFallsAsARagdollWhenTheRiderDies) {
    auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    auto* damage = world.FindObjectOfType<PowerUps::Shield::TakeDamage>();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(damage, nullptr);
    // The driver may appear some frames after the scene starts, so this waits for up to 120
    // frames, two seconds, and stops as soon as it is there.
    for (int i = 0; i < 120 && !model->currentSpawnedDriverModel; ++i) Frames(1);
    ASSERT_NE(model->currentSpawnedDriverModel, nullptr);
    Frames(2);
    auto* ragdoll = model->currentSpawnedDriverModel->GetComponent<Movement::RagdollController>();
    ASSERT_NE(ragdoll, nullptr);
    // Bones of its own, named as the rig binds them, each with a body.
    for (const char* bone : {"Spine1", "Arm1Left", "Arm1Right", "Leg1Left", "Leg1Right"}) {
        Transform* t = nullptr;
        // The walk visits the whole hierarchy, so if two objects shared a bone's name the last one
        // visited would be kept.
        model->currentSpawnedDriverModel->ForEachInHierarchy([&](GameObject& go) {
            if (go.Name() == bone) t = &go.transform();
        });
        ASSERT_NE(t, nullptr) << bone;
        EXPECT_NE(t->gameObject().GetComponent<Rigidbody>(), nullptr) << bone;
    }
    // Checked before the death, so that the ragdoll being active afterwards is known to come from
    // KillPlayer.
    EXPECT_FALSE(ragdoll->IsActive());
    damage->KillPlayer();
    // No frame runs between the kill and this check: the ragdoll has to switch on within the
    // KillPlayer call itself.
    EXPECT_TRUE(ragdoll->IsActive()) << "the scene hooked the ragdoll to the death";
    // A kinematic body is not moved by forces or gravity, so one bone left that way would hang in
    // place while the others fall.
    for (Rigidbody* b : ragdoll->Bones()) EXPECT_FALSE(b->IsKinematic()) << b->gameObject().Name();
    Frames(120);
    // Folded on the road beside the bike, not scattered: every bone within a body's length of the hips.
    const glm::vec3 hips = ragdoll->Bones().front()->transform().Position();
    // The hips are the first entry of Bones(), read after the two-second fall, so their own
    // distance is 0. The height limit of -0.3 lets a bone dip slightly below zero but catches one
    // that dropped through the road.
    for (Rigidbody* b : ragdoll->Bones()) {
        EXPECT_LT(glm::length(b->transform().Position() - hips), 1.2f) << b->gameObject().Name();
        EXPECT_GT(b->transform().Position().y, -0.3f) << b->gameObject().Name();
    }
}

TEST_F(RiderInRun, TheLaneAheadShowsAboveTheRider) {
    auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < 120 && !model->currentSpawnedDriverModel; ++i) Frames(1);
    ASSERT_NE(model->currentSpawnedDriverModel, nullptr);
    Frames(2);
    auto* camera = world.FindObjectOfType<VirtualCamera>();
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->follow, nullptr);
    Transform& rider = *camera->follow;
    camera->UpdateState(1.0f / 60.0f);
    const CameraState view = camera->FinalState();
    const int width = 1280, height = 720;
    // The top of the rider and the bike on the screen.
    float riderTop = 0;
    for (MeshRenderer* r : world.FindObjectsOfType<MeshRenderer>()) {
        if (!Under(r->transform(), rider)) continue;
        const Bounds b = r->GetBounds();
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p(corner & 1 ? b.Max().x : b.Min().x, corner & 2 ? b.Max().y : b.Min().y,
                              corner & 4 ? b.Max().z : b.Min().z);
            riderTop = std::max(riderTop, view.WorldToScreenPoint(p, width, height).y);
        }
    }
    ASSERT_GT(riderTop, 0.0f);
    // The foot of an obstacle in the rider's lane, from 20 to 80 ahead, where the curved world draws it.
    const WorldBend bend = WorldBend::FromCamera(view.position, view.Forward());
    const glm::vec3 at = rider.Position();
    for (float ahead = 20; ahead <= 80; ahead += 10) {
        SCOPED_TRACE("ahead " + std::to_string(ahead));
        const glm::vec3 foot = bend.Apply({at.x, 0, at.z + ahead});
        const glm::vec3 seen = view.WorldToScreenPoint(foot, width, height);
        EXPECT_GT(seen.z, 0) << "in front of the camera";
        EXPECT_LT(seen.y, static_cast<float>(height)) << "on the screen";
        // Clear of the rider's head, with room for the obstacle's first metre.
        EXPECT_GT(seen.y - riderTop, 0.04f * height) << "the foot at " << seen.y << " px, the rider's top at " << riderTop;
    }
}

} // namespace
