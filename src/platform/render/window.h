#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core context (OpenGL ES 3.0 where that is what
// the platform offers), resizable, F11 for full screen, vsync when available. Joined to a world it
// polls the window-system events at the start of every frame and hands each to PlatformEvents.
// Hidden mode draws into an offscreen framebuffer of the window's size and shows nothing: tests and
// screenshots without a screen (with no display at all SDL uses its offscreen driver).
#include <SDL2/SDL.h>
#include <string>

#include "platform/world.h"

namespace Tolvan::Platform {

struct WindowOptions {
    std::string title = "Tolvan Rider";
    int width = 1280;
    int height = 720;
    bool hidden = false;
    bool resizable = true;
    bool fullscreen = false;
    bool vsync = true;
};

class Window : public EngineSystem {
public:
    explicit Window(const WindowOptions& options = {});
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // False when no window or GL context could be made; `Error()` says why.
    bool IsOpen() const { return gl_ != nullptr; }
    const std::string& Error() const { return error_; }

    // Reads every pending window-system event (also done by BeginFrame when joined to a world).
    void PollEvents();
    void BeginFrame() override { PollEvents(); }

    // The window was asked to close (close button, quit event) or RequestQuit was called.
    bool QuitRequested() const { return quit_; }
    void RequestQuit() { quit_ = true; }
    void CancelQuit() { quit_ = false; }

    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    bool IsFullscreen() const { return fullscreen_; }
    bool IsHidden() const { return hidden_; }
    bool HasFocus() const { return focused_; }
    bool VsyncActive() const { return vsync_; }
    bool IsGles() const { return gles_; }
    // The display's refresh rate in Hz (0 when unknown).
    int RefreshRate() const;

    // Size of the drawing surface in pixels.
    int Width() const { return width_; }
    int Height() const { return height_; }

    // Makes this window's GL context the current one (several windows may exist, e.g. in tests).
    void MakeCurrent();
    // Binds the framebuffer that frames are drawn into (the window's, or the offscreen one).
    void BindDrawTarget();
    unsigned DrawFramebuffer() const { return hidden_ ? fbo_ : 0; }
    // Shows the drawn frame (nothing to show when hidden).
    void Present();

    SDL_Window* Handle() const { return window_; }

private:
    void HandleEvent(const SDL_Event& e);
    void UpdateSize();
    void MakeOffscreenTarget();
    void SetPaused(bool paused);

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::string error_;
    bool hidden_ = false;
    bool fullscreen_ = false;
    bool vsync_ = false;
    bool gles_ = false;
    bool quit_ = false;
    bool focused_ = true;
    bool paused_ = false;
    bool sdlStarted_ = false;
    int width_ = 0, height_ = 0;
    unsigned fbo_ = 0, colorRb_ = 0, depthRb_ = 0;
    int fboWidth_ = 0, fboHeight_ = 0;
    SDL_Rect windowedPlacement_{}; // where the window was before full screen, to go back to
};

} // namespace Tolvan::Platform
