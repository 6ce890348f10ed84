// The scenes take their tuning from content: an edited value in the follow camera's or the curved
// world's prefab is the value the gameplay scene rides with, and the garage's camera and aim are
// those of their prefabs.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "game/character_customization/frame_for_screen.h"
#include "game/shader/curved_world.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/scenes.h"
#include "shipped_content_world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Edits one field of a shipped prefab in the asset registry, builds a scene from it and reads the
// value back from the built component. The edit has to come before the build, and the shipped
// entry goes back afterwards, so that each case changes a single value.
struct SceneTuning : ShippedContentWorld {
    UI::EventSystem events{world};
    std::unique_ptr<PhysicsWorld> physics;
    // The process id in the name keeps test processes that run side by side out of each other's
    // preferences.
    std::filesystem::path prefsDir =
        std::filesystem::temp_directory_path() / ("tolvan-scene-tuning-" + std::to_string(::getpid()));
    void SetUp() override {
        ShippedContentWorld::SetUp();
        physics = std::make_unique<PhysicsWorld>(world);
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
    }
    void TearDown() override {
        // The pointers are copied out first because unloading changes the list of scenes being
        // walked.
        std::vector<Scene*> scenes;
        for (auto& s : world.Scenes()) scenes.push_back(s.get());
        for (Scene* s : scenes) world.UnloadScene(s);
        ShippedContentWorld::TearDown();
        // The physics world goes after the scenes, so their colliders are taken down while it
        // still exists.
        physics.reset();
        std::filesystem::remove_all(prefsDir);
    }
    // Replaces one field of the first component of a shipped prefab's root; returns the shipped entry.
    static AssetEntry EditPrefab(const std::string& address, const std::string& field,
                                 const nlohmann::ordered_json& value) {
        const AssetEntry* shipped = AssetRegistry::Get().Find(address);
        EXPECT_NE(shipped, nullptr) << address;
        // A missing prefab gives an entry with an empty address, which the test takes as nothing
        // to put back.
        if (!shipped) return {};
        // A copy, not the pointer, is kept, because Add puts the edited entry at the same address.
        AssetEntry kept = *shipped;
        AssetEntry edited = kept;
        // Indexing creates a field that is not there, so a misspelt name raises no error here; it
        // shows up as a built value that did not change.
        edited.data["root"]["components"][0][field] = value;
        AssetRegistry::Get().Add(edited);
        return kept;
    }
    Scene& Build(const char* name, void (*builder)(Scene&)) {
        Scene* scene = world.CreateScene(name, std::string("scenes/") + name);
        // Find searches the active scene, so the new scene must be made active.
        world.SetActiveScene(scene);
        builder(*scene);
        return *scene;
    }
    template <class T>
    T* Find(const char* object) {
        // An object with the right name but no such component is passed over, and the search goes
        // on to the next of that name.
        for (auto& go : world.ActiveScene()->Objects())
            if (go->Name() == object)
                if (auto* c = go->GetComponent<T>()) return c;
        return nullptr;
    }
};

// A built component's field as a vector; not-a-number when the component is missing.
template <class T, class F>
glm::vec3 Or(const T* component, F T::*field) {
    // Not-a-number is near no value, so a missing component fails the comparison instead of
    // crashing the test.
    if (!component) return glm::vec3(std::numeric_limits<float>::quiet_NaN());
    // A single number fills all three parts: a distance of 25 becomes (25, 25, 25) and is compared
    // with glm::vec3(25).
    return glm::vec3(component->*field);
}
template <class T, class S, class F>
glm::vec3 Or(const T* component, S T::*part, F S::*field) {
    if (!component) return glm::vec3(std::numeric_limits<float>::quiet_NaN());
    // This reads as (component->*part).*field, for a value one struct deeper, such as
    // lens.horizontalFit.
    return glm::vec3(component->*part.*field);
}

TEST_F(SceneTuning, AnEditedContentValueIsTheOneTheBuiltSceneHas) {
    struct Case {
        const char* scene;
        const char* prefab;
        const char* field;
        nlohmann::ordered_json value;
        // Called only after the build, since the component it looks up does not exist before.
        std::function<glm::vec3(SceneTuning&)> built;
        glm::vec3 expected;
    };
    // The prefab edited and the component read need not match: sideFit is set on the garage aim
    // but read from the lens of GarageCamera.
    const Case cases[] = {
        {"gameplay", "cameras/follow_camera", "followOffset", {0, 9, -3},
         [](SceneTuning& t) { return Or(t.Find<VirtualCamera>("FollowCamera"), &VirtualCamera::followOffset); }, {0, 9, -3}},
        {"gameplay", "cameras/follow_camera", "damping", {0.5, 0.25, 0.75},
         [](SceneTuning& t) { return Or(t.Find<VirtualCamera>("FollowCamera"), &VirtualCamera::damping); }, {0.5f, 0.25f, 0.75f}},
        {"gameplay", "world/curved_world", "curvature", {0, 7, 0},
         [](SceneTuning& t) { return Or(t.Find<Shader::CurvedWorld>("World"), &Shader::CurvedWorld::curvature); }, {0, 7, 0}},
        {"gameplay", "world/curved_world", "distance", 25.0,
         [](SceneTuning& t) { return Or(t.Find<Shader::CurvedWorld>("World"), &Shader::CurvedWorld::distance); }, glm::vec3(25)},
        {"garage", "cameras/garage_camera", "followOffset", {3, 1, 4},
         [](SceneTuning& t) { return Or(t.Find<VirtualCamera>("GarageCamera"), &VirtualCamera::followOffset); }, {3, 1, 4}},
        {"garage", "cameras/garage_aim", "sideAim", {0.5, 0.6, -0.7},
         [](SceneTuning& t) { return Or(t.Find<CharacterCustomization::FrameForScreen>("CameraAim"),
                                           &CharacterCustomization::FrameForScreen::sideAim); },
         {0.5f, 0.6f, -0.7f}},
        {"garage", "cameras/garage_aim", "sideFit", 0.9,
         [](SceneTuning& t) { return Or(t.Find<VirtualCamera>("GarageCamera"), &VirtualCamera::lens, &CameraLens::horizontalFit); },
         glm::vec3(0.9f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefab) + " " + c.field);
        AssetEntry shipped = EditPrefab(c.prefab, c.field, c.value);
        Scene& scene = Build(c.scene, std::string(c.scene) == "garage" ? Scenes::BuildGarage : Scenes::BuildGameplay);
        const glm::vec3 got = c.built(*this);
        // The small tolerance covers values such as 0.6, which are doubles in the content and
        // floats in the component.
        EXPECT_NEAR(got.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(got.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(got.z, c.expected.z, 1e-5f);
        world.UnloadScene(&scene);
        // Without this, the first case's followOffset would still be in place when the second
        // tests damping on the same prefab.
        if (!shipped.address.empty()) AssetRegistry::Get().Add(shipped);
    }
}

} // namespace
