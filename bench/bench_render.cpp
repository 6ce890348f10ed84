// Frames per second and the renderer's CPU time for a gameplay-like view at 1280x720: the bike and
// rider on a curved road, 400 visible objects (coins, obstacles, traffic, roadside scenery),
// nitro, spark and speed-line particles, and a HUD-like overlay pass. Run it in a window:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/release/bench/bench_render
// (with no display at all it draws offscreen).
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/assets/asset_registry.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/overlay.h"
#include "platform/render/renderer.h"
#include "platform/render/shader_globals.h"
#include "platform/render/window.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

double ProcessCpuMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// A HUD stand-in: a few dozen translucent rectangles in one draw.
class HudOverlay : public OverlayPass {
public:
    void DrawOverlay(int w, int h) override {
        if (!program_) Build();
        glUseProgram(program_);
        glUniform2f(glGetUniformLocation(program_, "uScreen"), static_cast<float>(w), static_cast<float>(h));
        glBindVertexArray(vao_);
        glDrawArrays(GL_TRIANGLES, 0, vertexCount_);
        glBindVertexArray(0);
    }

private:
    void Build() {
        const char* vs = "#version 330 core\nlayout(location=0) in vec2 aPos; layout(location=1) in vec4 aColor; uniform vec2 uScreen;"
                         "out vec4 vColor; void main(){ vColor = aColor; gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0); }";
        const char* fs = "#version 330 core\nin vec4 vColor; out vec4 c; void main(){ c = vColor; }";
        auto compile = [](GLenum type, const char* src) {
            GLuint s = glCreateShader(type);
            glShaderSource(s, 1, &src, nullptr);
            glCompileShader(s);
            return s;
        };
        program_ = glCreateProgram();
        GLuint v = compile(GL_VERTEX_SHADER, vs), f = compile(GL_FRAGMENT_SHADER, fs);
        glAttachShader(program_, v);
        glAttachShader(program_, f);
        glLinkProgram(program_);
        glDeleteShader(v);
        glDeleteShader(f);
        std::vector<float> data;
        auto rect = [&](float x, float y, float w, float h, float r, float g, float b, float a) {
            const float corners[6][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y}, {x + w, y + h}, {x, y + h}};
            for (auto& c : corners) data.insert(data.end(), {c[0], c[1], r, g, b, a});
        };
        rect(20, 650, 300, 50, 0, 0, 0, 0.5f);     // score panel
        rect(960, 650, 300, 50, 0, 0, 0, 0.5f);    // coins panel
        rect(340, 40, 600, 24, 0.1f, 0.1f, 0.1f, 0.6f); // nitro bar
        rect(344, 44, 420, 16, 0.2f, 0.7f, 1.0f, 0.9f);
        for (int i = 0; i < 30; ++i) rect(30.0f + i * 8, 660, 6, 30, 1, 0.85f, 0.2f, 0.8f); // digits
        rect(1180, 560, 80, 80, 1, 1, 1, 0.3f); // pause button
        vertexCount_ = static_cast<GLsizei>(data.size() / 6);
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        GLuint vbo = 0;
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));
        glBindVertexArray(0);
    }
    GLuint program_ = 0, vao_ = 0;
    GLsizei vertexCount_ = 0;
};

// The model at `address`, or a plain box standing in for it when the content has none.
std::string ModelOr(const std::string& address, const glm::vec3& size, const char* color) {
    if (AssetRegistry::Get().Find(address)) return address;
    const std::string stand = "bench/" + address;
    AssetEntry e;
    e.address = stand;
    e.type = "model";
    e.data = nlohmann::ordered_json::parse(R"({"type": "model", "parts": [{"shape": "box"}]})");
    e.data["parts"][0]["position"] = {0, size.y / 2, 0};
    e.data["parts"][0]["size"] = {size.x, size.y, size.z};
    e.data["parts"][0]["color"] = color;
    AssetRegistry::Get().Add(std::move(e));
    return stand;
}

GameObject* Place(World& world, const std::string& name, const std::string& model, const glm::vec3& p, float yaw = 0,
                  Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, *parent) : GameObject::Create(name, world);
    go->transform().SetPosition(p);
    go->transform().SetEulerAngles({0, yaw, 0});
    go->AddComponent<MeshRenderer>()->model = model;
    return go;
}

ParticleSystem* Effect(const std::string& name, Transform& parent, const glm::vec3& local) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform().SetLocalPosition(local);
    return go->AddComponent<ParticleSystem>();
}

struct Ride {
    World world;
    std::unique_ptr<Window> window;
    std::unique_ptr<Renderer> renderer;
    HudOverlay hud;
    GameObject* bike = nullptr;
    GameObject* reference = nullptr; // the fixed reference scene, inactive while the ride is drawn
    std::vector<GameObject*> rideRoots;
    int objects = 0;

    Ride() {
        Log::SetLevel("warning");
        AssetRegistry::Get().ScanDefault();
        CameraBrain::Install(world);
        window = std::make_unique<Window>(WindowOptions{.title = "bench_render", .vsync = false});
        renderer = std::make_unique<Renderer>(*window);
        world.AddSystem(window.get());
        world.AddSystem(renderer.get());
        RenderOverlays::Add(&hud);
        world.SetActiveScene(world.CreateScene("bench", "bench/render"));
        ShaderGlobals::SetVector("_Curvature", {0, 0.5f / 1000, 0, 0});

        const std::string road = ModelOr("models/road_tile", {10, 0.1f, 30}, "#3b3e44");
        const std::string coin = ModelOr("models/road_coin", {0.8f, 0.8f, 0.1f}, "#ffbf00");
        const std::string obstacles[] = {ModelOr("models/obstacle_barrier", {2.6f, 1, 0.3f}, "#d42a2a"),
                                         ModelOr("models/obstacle_cones", {2, 0.7f, 0.5f}, "#ff7a00"),
                                         ModelOr("models/obstacle_car", {1.8f, 1.4f, 4.2f}, "#2f5fb3"),
                                         ModelOr("models/obstacle_truck", {2.4f, 3.2f, 8}, "#e0e0e0")};
        const std::string scenery[] = {ModelOr("models/roadside_pine", {1.5f, 5, 1.5f}, "#2f6f3a"),
                                       ModelOr("models/roadside_round_tree", {2, 4, 2}, "#3f7f3a"),
                                       ModelOr("models/roadside_lamp_post", {0.3f, 6, 0.3f}, "#8d9096"),
                                       ModelOr("models/roadside_house", {6, 5, 6}, "#c9a26b")};
        auto tile = ModelLibrary::Get().Find(road);
        const float length = tile && tile->bounds.Size().z > 1 ? tile->bounds.Size().z : 30.0f;
        for (float z = -20; z < 330; z += length) Place(world, "Road", road, {0, 0, z});

        bike = Place(world, "Bike", ModelOr("models/lead_normal", {0.5f, 1.1f, 2}, "#d8262b"), {0, 0, 0});
        GameObject* driver = GameObject::Create("Driver", bike->transform());
        driver->AddComponent<MeshRenderer>()->model = ModelOr("models/ninja_lead", {0.5f, 1.7f, 0.6f}, "#1d1d24");

        // 400 objects in view: coin rows, obstacles and traffic in the lanes, scenery on both sides.
        const float lanes[] = {-3, 0, 3};
        for (int i = 0; i < 160; ++i) Place(world, "Coin", coin, {lanes[i % 3], 1.0f, 12.0f + (i / 3) * 4.0f});
        for (int i = 0; i < 100; ++i) Place(world, "Obstacle", obstacles[i % 4], {lanes[(i + 1) % 3], 0, 20.0f + i * 2.2f});
        for (int i = 0; i < 140; ++i) {
            const float side = i % 2 ? 1.0f : -1.0f;
            Place(world, "Scenery", scenery[i % 4], {side * (9.0f + (i % 7) * 2.5f), 0, 5.0f + (i / 2) * 3.5f}, side * 90);
        }
        objects = 400;

        auto* nitro = Effect("Nitro", bike->transform(), {0, 0.5f, -0.9f});
        nitro->transform().SetLocalEulerAngles({0, 180, 0});
        nitro->blend = ParticleBlend::Additive;
        nitro->simulationSpace = ParticleSpace::World;
        nitro->rateOverTime = 240;
        nitro->startLifetime = {0.2f, 0.4f};
        nitro->startSpeed = {4, 7};
        nitro->startSize = {0.25f, 0.4f};
        nitro->shape.angle = 12;
        nitro->shape.radius = 0.05f;
        nitro->startColor.min = {0.3f, 0.6f, 1, 1};
        nitro->startColor.max = {0.6f, 0.9f, 1, 1};
        nitro->colorOverLifetimeEnd = {1, 1, 1, 0};
        nitro->sizeOverLifetime = {1, 0.3f};

        auto* sparks = Effect("Sparks", bike->transform(), {0.3f, 0.1f, 0});
        sparks->blend = ParticleBlend::Additive;
        sparks->renderMode = ParticleRenderMode::Stretched;
        sparks->simulationSpace = ParticleSpace::World;
        sparks->rateOverTime = 150;
        sparks->startLifetime = {0.2f, 0.5f};
        sparks->startSpeed = {3, 8};
        sparks->startSize = {0.04f, 0.07f};
        sparks->gravityModifier = 1;
        sparks->shape.type = ParticleShapeType::Cone;
        sparks->shape.angle = 40;
        sparks->startColor.min = sparks->startColor.max = {1, 0.8f, 0.3f, 1};

        auto* lines = Effect("Speed Lines", bike->transform(), {0, 2, 25});
        lines->transform().SetLocalEulerAngles({0, 180, 0});
        lines->blend = ParticleBlend::Alpha;
        lines->renderMode = ParticleRenderMode::Stretched;
        lines->rateOverTime = 120;
        lines->startLifetime = {0.4f, 0.6f};
        lines->startSpeed = {40, 60};
        lines->startSize = {0.03f, 0.05f};
        lines->lengthScale = 0.05f;
        lines->shape.type = ParticleShapeType::Cone;
        lines->shape.angle = 0;
        lines->shape.radius = 5;
        lines->shape.radiusThickness = 0;
        lines->startColor.min = lines->startColor.max = {1, 1, 1, 0.6f};

        for (GameObject* go : world.ActiveScene()->RootObjects()) rideRoots.push_back(go);

        // The reference: 400 lit boxes of one model (one instanced draw) spread over the same view.
        reference = GameObject::Create("Reference", world);
        const std::string box = ModelOr("bench/reference_box", {1, 1, 1}, "#b0b4bc");
        for (int i = 0; i < 400; ++i)
            Place(world, "Box", box, {-9.5f + (i % 20), (i / 20) % 2 ? 1.5f : 0.0f, 6.0f + (i / 20) * 7.0f}, i * 9.0f,
                  &reference->transform());
        reference->SetActive(false);

        GameObject::Create("Main Camera", world)->AddComponent<CameraBrain>();
        auto* follow = GameObject::Create("Follow Camera", world)->AddComponent<VirtualCamera>();
        follow->follow = &bike->transform();
        follow->lookAt = &bike->transform();
        follow->followOffset = {0, 2.6f, -5.5f};
        follow->lookAtOffset = {0, 1, 4};
        follow->damping = {0.3f, 0.3f, 0.1f};
        for (int i = 0; i < 60; ++i) world.Frame(1.0f / 60.0f); // effects at their steady state
        // To look at the measured view: TOLVAN_BENCH_SCREENSHOT=view.png.
        if (const char* shot = std::getenv("TOLVAN_BENCH_SCREENSHOT"); shot && *shot) renderer->SaveScreenshot(shot);
    }
    ~Ride() { RenderOverlays::Remove(&hud); }

    // Shows either the ride (with its HUD) or the reference boxes.
    void ShowReference(bool on) {
        for (GameObject* go : rideRoots)
            if (go != bike) go->SetActive(!on);
        for (auto* c : bike->transform().Children()) c->gameObject().SetActive(!on);
        if (auto* r = bike->GetComponent<MeshRenderer>()) r->SetEnabled(!on);
        reference->SetActive(on);
        if (on) RenderOverlays::Remove(&hud);
        else if (std::find(RenderOverlays::All().begin(), RenderOverlays::All().end(), &hud) == RenderOverlays::All().end())
            RenderOverlays::Add(&hud);
    }
};

// Frames a second of each measured view in this run, for the ratio printed at the end.
double g_gameplayFps = 0, g_referenceFps = 0;

Ride& TheRide() {
    static Ride* ride = new Ride(); // kept for the process: the GL driver's teardown is not what is measured
    return *ride;
}

// Whole frames (the frame loop, drawing and showing them) of the ride or of the reference.
void MeasureFrames(benchmark::State& state, bool referenceScene, double& fpsOut) {
    Ride& ride = TheRide();
    if (!ride.renderer->IsReady()) {
        state.SkipWithError("no renderer");
        return;
    }
    ride.ShowReference(referenceScene);
    for (int i = 0; i < 10; ++i) ride.world.Frame(1.0f / 60.0f);
    double cpu = 0, own = 0, drawn = 0, calls = 0, particles = 0, tris = 0;
    float sway = 0;
    const double process0 = ProcessCpuMilliseconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // A little steering so the camera and emitters move as in a ride.
        sway += 1.0f / 60.0f;
        ride.bike->transform().SetPosition({std::sin(sway) * 1.5f, 0, 0});
        ride.world.Frame(1.0f / 60.0f);
        const RenderStats& s = ride.renderer->Stats();
        cpu += s.cpuMilliseconds;
        own += s.ownCpuMilliseconds;
        drawn += s.meshesDrawn;
        calls += s.drawCalls;
        particles += s.particles;
        tris += static_cast<double>(s.triangles);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(n, benchmark::Counter::kIsRate);
    fpsOut = n / std::max(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count(), 1e-9);
    // The main thread's drawing, the GL driver's vertex work included.
    state.counters["renderer_cpu_ms"] = cpu / n;
    // The renderer's own share of it: culling, sorting, instance and particle data, the HUD's draw list.
    state.counters["renderer_own_cpu_ms"] = own / n;
    // All threads, the rasteriser's included: the work a frame costs whatever else the machine runs.
    state.counters["process_cpu_ms"] = (ProcessCpuMilliseconds() - process0) / n;
    state.counters["meshes_drawn"] = drawn / n;
    state.counters["draw_calls"] = calls / n;
    state.counters["particles"] = particles / n;
    state.counters["triangles"] = tris / n;
    state.counters["hidden"] = ride.window->IsHidden() ? 1 : 0;
    ride.ShowReference(false);
}

// The fixed reference: 400 lit boxes in one instanced draw, no effects, no HUD.
void BM_ReferenceFrame(benchmark::State& state) { MeasureFrames(state, true, g_referenceFps); }
BENCHMARK(BM_ReferenceFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_GameplayFrame(benchmark::State& state) { MeasureFrames(state, false, g_gameplayFps); }
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// Drawing only (no simulation, no showing): the renderer's share of a frame.
void BM_RenderOnly(benchmark::State& state) {
    Ride& ride = TheRide();
    for (auto _ : state) {
        ride.renderer->Render();
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["renderer_cpu_ms"] = ride.renderer->Stats().cpuMilliseconds;
    state.counters["renderer_own_cpu_ms"] = ride.renderer->Stats().ownCpuMilliseconds;
}
BENCHMARK(BM_RenderOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The ride against the reference drawn in this same run: the figure that holds on a busy machine.
    if (g_gameplayFps > 0 && g_referenceFps > 0) {
        const char* threads = std::getenv("LP_NUM_THREADS");
        std::printf("gameplay_fps=%.1f reference_fps=%.1f gameplay/reference=%.3f (LP_NUM_THREADS=%s)\n", g_gameplayFps,
                    g_referenceFps, g_gameplayFps / g_referenceFps, threads ? threads : "default");
    }
    return 0;
}
