// The UI overlay drawn by the GPU: real pixels of filled images, text, group opacity and clipping,
// read back from an offscreen framebuffer of a real OpenGL 3.3 context.
#include <epoxy/gl.h>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/screen.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_renderer.h"
#include "platform/world.h"

namespace Tolvan::Platform::UI {
namespace {

constexpr int kW = 640, kH = 360; // a third of the 1920x1080 reference: one canvas unit is 1/3 pixel

// SDL's video start (libdbus) and Mesa's drivers keep a few allocations past the end of the process;
// they are not ours, so the leak checker does not track what is allocated during window set-up and GL
// calls (the UI's own allocations are leak-checked by the headless tests, which run the same code).
struct SystemAllocations {
#if defined(__SANITIZE_ADDRESS__)
    SystemAllocations() { __lsan_disable(); }
    ~SystemAllocations() { __lsan_enable(); }
#else
    ~SystemAllocations() {} // nothing to do, but not an unused variable either
#endif
};

class UIPixels : public ::testing::Test {
protected:
    void SetUp() override {
        SystemAllocations system;
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window_ = SDL_CreateWindow("ui pixels", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, kW, kH,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window_, nullptr) << SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        ASSERT_NE(context_, nullptr) << SDL_GetError();
        // Draw into our own framebuffer: pixels of a hidden window are not guaranteed to exist.
        glGenRenderbuffers(1, &color_);
        glBindRenderbuffer(GL_RENDERBUFFER, color_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, kW, kH);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
        ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        Screen::SetSize(kW, kH);
        canvas_ = CreateCanvas("Canvas", world_);
    }
    void TearDown() override {
        SystemAllocations system;
        renderer_.ReleaseGL();
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (color_) glDeleteRenderbuffers(1, &color_);
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
        Screen::SetSize(1280, 720);
    }
    // Draws the overlay the way the renderer calls it (blending on, depth off) over black.
    void Draw() {
        SystemAllocations system;
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glViewport(0, 0, kW, kH);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        for (OverlayPass* p : RenderOverlays::All()) p->DrawOverlay(kW, kH);
        pixels_.assign(static_cast<size_t>(kW) * kH * 4, 0);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
    // The pixel at (x, y) with y counted down from the top, like the UI's screen pixels.
    glm::ivec3 At(int x, int y) const {
        const size_t i = (static_cast<size_t>(kH - 1 - y) * kW + x) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
    }
    // Places an element by its top-left corner and size, in screen pixels (3 canvas units each).
    template <class T>
    static T* Put(T* c, glm::vec2 topLeftPx, glm::vec2 sizePx) {
        c->gameObject().template GetComponent<RectTransform>()->Place({0, 1}, {0, 1}, {topLeftPx.x * 3, -topLeftPx.y * 3},
                                                                      sizePx * 3.0f);
        return c;
    }

    World world_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    GLuint fbo_ = 0, color_ = 0;
    UIRenderer renderer_;
    Canvas* canvas_ = nullptr;
    std::vector<unsigned char> pixels_;
};

TEST_F(UIPixels, FilledImagesShowOnlyTheirFilledPart) {
    Image* bar = Put(CreateImage("Bar", canvas_->transform(), {1, 0, 0, 1}), {20, 20}, {200, 100});
    bar->type = Image::Type::Filled;
    bar->SetFillAmount(0.5f);
    Image* ring = Put(CreateImage("Ring", canvas_->transform(), {0, 1, 0, 1}), {300, 20}, {100, 100});
    ring->type = Image::Type::Filled;
    ring->fillMethod = Image::FillMethod::Radial360;
    ring->fillOrigin = 2; // from the top, clockwise: a quarter is the top-right quadrant
    ring->SetFillAmount(0.25f);
    Draw();
    EXPECT_EQ(At(70, 70), glm::ivec3(255, 0, 0));  // filled half of the bar
    EXPECT_EQ(At(170, 70), glm::ivec3(0, 0, 0));   // empty half
    EXPECT_EQ(At(10, 10), glm::ivec3(0, 0, 0));    // outside
    EXPECT_EQ(At(375, 45), glm::ivec3(0, 255, 0)); // top-right quadrant of the ring
    EXPECT_EQ(At(325, 45), glm::ivec3(0, 0, 0));   // top-left quadrant: not yet filled
    EXPECT_EQ(At(375, 95), glm::ivec3(0, 0, 0));   // bottom-right: not yet filled
    bar->SetFillAmount(1);
    Draw();
    EXPECT_EQ(At(170, 70), glm::ivec3(255, 0, 0));
}

TEST_F(UIPixels, TextAppearsWhereItIsAligned) {
    Text* t = Put(CreateText("Title", canvas_->transform(), "TOLVAN", 120, {1, 1, 1, 1}), {100, 200}, {440, 100});
    t->alignment = TextAnchor::MiddleCenter;
    Draw();
    int lit = 0, minX = kW, maxX = -1, minY = kH, maxY = -1;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (At(x, y).r > 128) {
                ++lit;
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    ASSERT_GT(lit, 300) << "no text drawn";
    // All the ink lies inside the label's rectangle, centred in it, about 40 pixels tall letters.
    EXPECT_GE(minX, 100);
    EXPECT_LE(maxX, 540);
    EXPECT_GE(minY, 200);
    EXPECT_LE(maxY, 300);
    EXPECT_NEAR((minX + maxX) / 2.0, 320, 4);
    EXPECT_NEAR((minY + maxY) / 2.0, 250, 6);
    EXPECT_GT(maxY - minY, 20);
    // A black outline shows around white letters on a grey panel.
    Image* panel = Put(CreateImage("Panel", canvas_->transform(), {0.5f, 0.5f, 0.5f, 1}), {0, 180}, {640, 140});
    panel->transform().SetSiblingIndex(0); // under the text
    t->effect = Text::Effect::Outline;
    t->effectColor = {0, 0, 0, 1};
    t->effectDistance = {6, -6};
    Draw();
    int dark = 0;
    for (int y = 200; y < 300; ++y)
        for (int x = 100; x < 540; ++x) dark += At(x, y).r < 40;
    EXPECT_GT(dark, 200);
}

TEST_F(UIPixels, GroupOpacityAndClippingShowInThePixels) {
    RectTransform* faded = CreateRect("Faded", canvas_->transform());
    faded->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    Put(CreateImage("White", faded->transform(), {1, 1, 1, 1}), {20, 200}, {100, 100});
    RectTransform* viewport = CreateRect("Viewport", canvas_->transform());
    viewport->Place({0, 1}, {0, 1}, {300 * 3, -200 * 3}, {100 * 3, 100 * 3});
    viewport->gameObject().AddComponent<RectMask>();
    Image* wide = CreateImage("Wide", viewport->transform(), {0, 0, 1, 1});
    wide->gameObject().GetComponent<RectTransform>()->sizeDelta = {900, 150}; // 300 x 50 pixels, centred
    Draw();
    EXPECT_NEAR(At(70, 250).r, 128, 2);
    EXPECT_EQ(At(350, 250), glm::ivec3(0, 0, 255)); // inside the viewport
    EXPECT_EQ(At(250, 250), glm::ivec3(0, 0, 0));   // the wide image sticks out here, clipped
    EXPECT_EQ(At(450, 250), glm::ivec3(0, 0, 0));
}

} // namespace
} // namespace Tolvan::Platform::UI
