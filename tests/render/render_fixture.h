#pragma once
// A world drawn into a real window: each test gets a fresh world with the camera system and a
// renderer. The windows themselves live for the whole test process: GL drivers leave memory behind
// when a context is torn down, which the leak checker of the sanitized build would report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/assets/asset_registry.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/camera_state.h"
#include "platform/camera/virtual_camera.h"
#include "platform/log.h"
#include "platform/render/render_settings.h"
#include "platform/render/renderer.h"
#include "platform/render/shader_globals.h"
#include "platform/render/window.h"
#include "platform/time.h"
#include "platform/world.h"
#include "render/ride_scene.h"

namespace Tolvan::Platform::Testing {

inline Window& SharedWindow(bool hidden) {
    static Window* shown = nullptr;
    static Window* offscreen = nullptr;
    Window*& w = hidden ? offscreen : shown;
    // Another test that shut SDL down took every window with it: start again.
    if (w && !SDL_WasInit(SDL_INIT_VIDEO)) shown = offscreen = nullptr;
    if (!w) w = new Window(WindowOptions{.title = "tests_render", .width = 1280, .height = 720, .hidden = hidden, .vsync = false});
    return *w;
}

class RenderTest : public ::testing::Test {
protected:
    virtual bool Hidden() const { return false; }

    void SetUp() override {
        if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
        ShaderGlobals::Clear();
        window = &SharedWindow(Hidden());
        ASSERT_TRUE(window->IsOpen()) << window->Error();
        window->CancelQuit();
        world = std::make_unique<World>();
        CameraBrain::Install(*world);
        world->AddSystem(window);
        renderer = std::make_unique<Renderer>(*window);
        ASSERT_TRUE(renderer->IsReady());
        renderer->presentFrames = false; // keep the frame in the back buffer for Capture
        world->AddSystem(renderer.get());
        world->SetActiveScene(world->CreateScene("render", "tests/render"));
    }
    void TearDown() override {
        EXPECT_FALSE(glLog.Contains("OpenGL error")) << "every frame draws without GL errors";
        renderer.reset();
        world.reset();
        ShaderGlobals::Clear();
    }

    Image Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) world->Frame(1.0f / 60.0f);
        return renderer->Capture();
    }
    // Where a world point lands in a captured image (rows from the top).
    glm::vec2 ToImage(const CameraBrain& brain, const glm::vec3& p) const {
        glm::vec3 s = brain.WorldToScreenPoint(p, window->Width(), window->Height());
        return {s.x, window->Height() - s.y};
    }
    // The image rectangle that holds a world box.
    std::pair<glm::vec2, glm::vec2> ToImageRect(const CameraBrain& brain, const Bounds& b) const {
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (int i = 0; i < 8; ++i) {
            glm::vec3 c = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
            glm::vec2 p = ToImage(brain, c);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
        return {lo, hi};
    }

    LogCapture glLog;
    Window* window = nullptr;
    std::unique_ptr<World> world;
    std::unique_ptr<Renderer> renderer;
};

inline bool IsSky(const uint8_t* p) { return p[2] > 150 && p[2] > p[0] + 20 && p[1] > p[0]; }
inline bool IsAsphalt(const uint8_t* p) {
    int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi < 120 && hi - lo < 30;
}
inline bool IsBikeRed(uint8_t r, uint8_t g, uint8_t b) { return r > 120 && r > 2 * g && r > 2 * b; }

// How many colour channels of a grid of sky pixels are off the sky's gradient for their view rays,
// as the camera's view on this image's shape sees them: fog colour at the horizon to the top colour
// above, by the height of the ray through the image plane. Pixels `skip` names (drawn over the sky)
// are left out.
template <class Skip>
int SkyChannelsOffTheirViewRays(const RenderSettings& rs, const Image& img, const CameraState& cam, Skip&& skip) {
    const glm::quat r = cam.ViewRotation();
    const float aspect = static_cast<float>(img.width) / img.height;
    const float tanY = std::tan(glm::radians(cam.VerticalFieldOfView(aspect)) * 0.5f);
    int wrong = 0;
    for (int y = 4; y < img.height; y += 23)
        for (int x = 4; x < img.width; x += 31) {
            const uint8_t* got = img.At(x, y);
            if (skip(got)) continue;
            const float px = (x + 0.5f) / img.width * 2 - 1, py = 1 - (y + 0.5f) / img.height * 2;
            const float height = (r * glm::vec3(px * tanY * aspect, py * tanY, 1)).y;
            const glm::vec3 want = glm::mix(rs.fogColor, rs.skyTopColor, std::clamp(height * 1.6f, 0.0f, 1.0f)) * 255.0f;
            for (int c = 0; c < 3; ++c) wrong += std::abs(got[c] - want[c]) > 3 ? 1 : 0;
        }
    return wrong;
}
inline int SkyChannelsOffTheirViewRays(const RenderSettings& rs, const Image& img, const CameraState& cam) {
    return SkyChannelsOffTheirViewRays(rs, img, cam, [](const uint8_t*) { return false; });
}

} // namespace Tolvan::Platform::Testing
