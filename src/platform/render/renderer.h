#pragma once
// Draws the 3D scene each frame (at the end of the frame loop) through the live camera of the camera
// brain: every active MeshRenderer, lit by one directional light with ambient light and distance fog,
// the sky gradient behind, the particle systems, then the screen-space overlay passes (the UI).
// Meshes are sorted by texture and model and drawn instanced; world shaders bend by the global
// parameters "_Curvature" and "_Distance" (read every frame).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/world.h"

namespace Tolvan::Platform {

class Window;

struct RenderStats {
    int drawCalls = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    int meshesOccluded = 0; // of those culled: hidden behind a nearer solid box
    int64_t triangles = 0;
    int batches = 0; // on a software rasteriser: times the drawing was handed over before the frame's end
    int particles = 0;
    double cpuMilliseconds = 0;  // main-thread CPU time of the last frame's drawing (the GL driver's work included)
    // The part of it spent in the renderer's own work, without the GL calls: culling, level of detail,
    // sorting, building the instance and particle data, the overlays' draw lists and text.
    double ownCpuMilliseconds = 0;
    double wallMilliseconds = 0; // elapsed time of the last frame's drawing (present included)
    int gpuMeshes = 0; // GPU copies of models kept after the last frame (those of models gone are freed)
};

// An image read back from the screen: RGBA, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
    const uint8_t* At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

class Renderer : public EngineSystem {
public:
    explicit Renderer(Window& window);
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // False when the window has no context or the shaders did not build (logged).
    bool IsReady() const;

    // Draws the frame and shows it (the frame loop's drawing point).
    void EndFrame() override;
    // Draws the current state into the window's framebuffer without showing it.
    void Render();
    // Reads the framebuffer (the last frame drawn, as long as it has not been shown).
    Image Capture();
    // Draws the current state and writes it as a PNG of the window's size; false (and logged) when
    // it could not be written. Works without the renderer joined to a world (headless screenshots).
    bool SaveScreenshot(const std::string& path);

    const RenderStats& Stats() const;
    // False: EndFrame draws but leaves showing the frame to the caller (Window::Present).
    bool presentFrames = true;
    // False: the scene-change cover is left out (to look at the picture under it).
    bool drawCover = true;
    // False: meshes wholly behind a nearer model's solid box are drawn too (the picture is the same).
    bool occlusionCulling = true;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Tolvan::Platform
