#pragma once
// Draws every canvas after the 3D scene: one overlay pass with its own small shader, batched quads,
// a white texel for plain images, the font atlas for text, picture files for sprites, and scissor
// rectangles for scroll views. GL objects are made on the first draw (the context is current then),
// so creating this needs no context; headless runs simply never draw. Create one with the window:
//     UI::UIRenderer uiRenderer;   // adds itself to RenderOverlays, removes itself when destroyed
#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/render/overlay.h"
#include "platform/ui/ui_draw_list.h"

namespace Tolvan::Platform::UI {

class UIRenderer : public OverlayPass {
public:
    UIRenderer();
    ~UIRenderer() override;
    UIRenderer(const UIRenderer&) = delete;
    UIRenderer& operator=(const UIRenderer&) = delete;

    void DrawOverlay(int widthPixels, int heightPixels) override;
    // The cover's caption, in the title's colour and bold, across the middle of the screen; it
    // fades out in the first part of the cover's reveal.
    void DrawOverCover(int widthPixels, int heightPixels, float coverAlpha, const std::string& caption) override;
    double OwnCpuMilliseconds() const override { return ownCpuMs_; }
    // Frees the GL objects; call while the context is still current (the destructor does it only then).
    void ReleaseGL();

    // This frame's triangles of every canvas, without drawing (no GL needed).
    static void BuildDrawList(UIDrawList& out);

private:
    bool EnsureGL();
    void DrawList(int widthPixels, int heightPixels); // list_, with GL
    unsigned TextureFor(const UITextureRef& ref);

    UIDrawList list_;
    double ownCpuMs_ = 0; // building the last frame's draw list
    bool glReady_ = false, glFailed_ = false;
    unsigned program_ = 0, vao_ = 0, vbo_ = 0, ebo_ = 0, white_ = 0;
    int screenLoc_ = -1, texLoc_ = -1;
    struct AtlasTexture {
        unsigned id = 0;
        uint64_t version = 0;
    };
    std::unordered_map<const void*, AtlasTexture> atlases_;
    std::unordered_map<std::string, unsigned> images_; // 0: could not be loaded (drawn white)
};

} // namespace Tolvan::Platform::UI
