// Renders the store's icons from the items' own models: every bike, driver, nitro trail and head
// start, and the coin and gem pictures, each as a square PNG under the asset folder's icons/.
//     tolvan-icons [--size 256] [--out assets/icons]
#include <CLI/CLI.hpp>
#include <filesystem>
#include <stb_image_write.h>
#include <string>
#include <vector>

#include "game/character_customization/customization_item_so.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/render/window.h"
#include "platform/time.h"
#include "platform/world.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// One picture to take. A non-empty prefab wins and the model is then ignored; only the ratio of
// the view's components counts, since it is normalised before use.
struct Shot {
    std::string name;   // icon file name without ".png"
    std::string prefab; // what to show: a prefab address...
    std::string model;  // ...or a model address
    glm::vec3 view{1.0f, 0.55f, 1.1f}; // direction from the subject to the camera
    bool particles = false;
};

// The world box around everything drawn under `root`.
Bounds BoundsOf(GameObject& root) {
    std::vector<MeshRenderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    // This small box at the root is the answer only when no renderer is found. The first
    // renderer's box replaces it instead of growing it, so the root's position cannot stretch the
    // frame.
    Bounds b(root.transform().Position(), glm::vec3(0.3f));
    bool first = true;
    for (MeshRenderer* r : renderers) {
        Bounds rb = r->GetBounds();
        if (first) {
            b = rb;
            first = false;
        } else {
            b.Encapsulate(rb);
        }
    }
    return b;
}

} // namespace

// Gathers the list of shots first, then stages each in a world of its own, so nothing placed for
// one icon shows up in the next. Returns 0 only if an icon was written for each shot.
int main(int argc, char** argv) {
    CLI::App app{"Renders the store icons from the items' models"};
    int size = 256;
    std::string out;
    app.add_option("--size", size, "Pixels per side");
    app.add_option("--out", out, "Folder for the PNG files (default: the asset folder's icons/)");
    // Returns from main here on --help or a bad argument, before any folder is created.
    CLI11_PARSE(app, argc, argv);

    // The scan comes before the root folder and the labels are asked for below.
    AssetRegistry::Get().ScanDefault();
    if (out.empty()) out = (AssetRegistry::Get().Root() / "icons").string();
    std::filesystem::create_directories(out);
    Scenes::RegisterAll();

    std::vector<Shot> shots;
    for (const char* label : {"Bikes", "Drivers", "Nitro"})
        for (const AssetEntry* e : AssetRegistry::Get().FindByLabel(label)) {
            Shot s{e->address, e->data["fields"].value("itemTemplate", std::string()), ""};
            if (std::string(label) == "Nitro") {
                s.particles = true;
                // Nearly side-on, because the trail stretches along z and would be foreshortened
                // from the front.
                s.view = {1.0f, 0.35f, 0.2f};
            }
            if (std::string(label) == "Drivers") s.view = {0.8f, 0.3f, 1.0f};
            shots.push_back(s);
        }
    shots.push_back({"head_start", "", "models/icon_head_start", {0.35f, 0.2f, 1.0f}});
    shots.push_back({"super_head_start", "", "models/icon_super_head_start", {0.35f, 0.2f, 1.0f}});
    // The negative z puts the camera on the opposite side from the other model shots.
    shots.push_back({"coin", "", "models/road_coin", {0.25f, 0.1f, -1.0f}});
    shots.push_back({"gem", "", "models/icon_gem", {0.4f, 0.3f, 1.0f}});

    // One hidden window serves all the shots; it is declared outside the loop and so outlives each
    // world and renderer that uses it.
    Window window(WindowOptions{.title = "tolvan-icons", .width = size, .height = size, .hidden = true, .vsync = false});
    if (!window.IsOpen()) {
        Log::Errorf("No window: {}", window.Error());
        return 1;
    }
    int written = 0;
    for (const Shot& shot : shots) {
        World world;
        CameraBrain::Install(world);
        world.AddSystem(&window);
        Renderer renderer(window);
        if (!renderer.IsReady()) return 1;
        renderer.presentFrames = false;
        world.AddSystem(&renderer);
        // Locals are destroyed in reverse order, so this runs after the prefab handle is gone but
        // before the renderer and the world are. The world thus never keeps a pointer to a dead
        // renderer, even when a shot is left early by continue.
        struct Detach {
            World& world;
            EngineSystem* a;
            EngineSystem* b;
            ~Detach() {
                Assets::Shutdown();
                world.RemoveSystem(a);
                world.RemoveSystem(b);
            }
        } detach{world, &renderer, &window};
        Assets::Install(world);
        Scene* scene = world.CreateScene("icons", "tools/icons");
        world.SetActiveScene(scene);
        world.Get<RenderSettings>().fogColor = {0.16f, 0.18f, 0.24f};
        world.Get<RenderSettings>().skyTopColor = {0.08f, 0.09f, 0.13f};

        GameObject* subject = nullptr;
        AsyncHandle hold;
        if (!shot.prefab.empty()) {
            hold = Assets::AcquirePrefab(shot.prefab);
            // A prefab that did not load costs only its own icon; the missing count makes the exit
            // code 1.
            if (!hold.Prefab()) continue;
            subject = Instantiate(*hold.Prefab());
            subject->SetActive(true);
        } else {
            subject = GameObject::Create(shot.name, scene);
            subject->AddComponent<MeshRenderer>()->model = shot.model;
        }
        Bounds b = BoundsOf(*subject);
        if (shot.particles) {
            // A trail burning backward from a point, seen from the side.
            b = Bounds(glm::vec3(0, 0, -1.0f), glm::vec3(0.5f, 0.5f, 1.2f));
            if (auto* p = subject->GetComponentInChildren<ParticleSystem>(true)) {
                p->simulationSpace = ParticleSpace::Local;
                p->Play();
            }
        }
        GameObject::Create("CameraBrain", scene)->AddComponent<CameraBrain>();
        GameObject* camObject = GameObject::Create("Camera", scene);
        auto* camera = camObject->AddComponent<VirtualCamera>();
        camera->lens.fieldOfView = 30;
        const float radius = glm::length(b.extents);
        // The 15 degrees are half the 30 degree field of view, so the two must change together. A
        // radius of 1 gives 1 / tan(15°) * 1.05, about 3.92; a sphere of that radius needs 1 /
        // sin(15°), about 3.86, to fit, which the 5 percent covers.
        const glm::vec3 eye = b.center + glm::normalize(shot.view) * (radius / std::tan(glm::radians(15.0f)) * 1.05f);
        GameObject* aim = GameObject::Create("Aim", scene);
        aim->transform().SetPosition(b.center);
        camera->follow = camera->lookAt = &aim->transform();
        camera->followBinding = FollowBinding::World;
        // An offset from the aim point in world axes, so the camera's goal is exactly the eye
        // computed above; zero damping keeps it from lagging behind.
        camera->followOffset = eye - b.center;
        camera->damping = glm::vec3(0);
        // About two thirds of a second of simulated time (40 / 60), which lets a trail build up
        // before the picture is taken.
        for (int i = 0; i < 40; ++i) world.Frame(1.0f / 60.0f);
        renderer.Render();
        Image img = renderer.Capture();
        const std::string path = out + "/" + shot.name + ".png";
        // Four bytes per pixel and no row padding: a 256 pixel wide image has a stride of 1024. An
        // empty capture is caught first, so the writer never gets it.
        if (img.pixels.empty() || !stbi_write_png(path.c_str(), img.width, img.height, 4, img.pixels.data(), img.width * 4)) {
            Log::Errorf("Icon {} not written", path);
            continue;
        }
        ++written;
        hold.Release();
    }
    Log::Infof("{} icons written to {}", written, out);
    return written == static_cast<int>(shots.size()) ? 0 : 1;
}
