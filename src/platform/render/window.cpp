/*
 * Opens an SDL window with an OpenGL context, follows its size, focus and full-screen state, and
 * turns window events into quit, pause and resize changes. The constructor does the setup in one
 * pass and returns at the first failure with `gl_` still null, which the drawing methods test
 * before they touch GL. Hidden windows draw into a framebuffer of fixed size, and the other
 * methods branch on `hidden_` to leave the screen alone. Every size change goes through
 * UpdateSize, which also tells Screen, so polling events before drawing gives the frame the
 * current size.
 */
#include <epoxy/gl.h>

#include "platform/render/window.h"

#include <algorithm>
#include <cstring>

#include "platform/log.h"
#include "platform/platform_events.h"
#include "platform/screen.h"

namespace Tolvan::Platform {

namespace {
// SDL keeps these attributes globally and applies them to the next context created, so each
// attempt sets all three anew: 3.3 core, or 3.0 when `es` is true. A failed attempt leaves `out`
// null.
bool TryContext(SDL_Window* w, bool es, SDL_GLContext& out) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    out = SDL_GL_CreateContext(w);
    return out != nullptr;
}
} // namespace

Window::Window(const WindowOptions& o) {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error_ = std::string("SDL video could not start: ") + SDL_GetError();
            Log::Error(error_);
            return;
        }
        // Remembered so that the destructor shuts down the video subsystem only if this window
        // started it.
        sdlStarted_ = true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    // The offscreen and dummy drivers show nothing: draw into a framebuffer of our own there.
    hidden_ = o.hidden || (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0));

    // These have to be set before SDL_CreateWindow, because the window's pixel format is chosen
    // from them.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);

    Uint32 flags = SDL_WINDOW_OPENGL; // one pixel per window unit, as the input and the UI count them
    if (hidden_) flags |= SDL_WINDOW_HIDDEN;
    if (o.resizable && !hidden_) flags |= SDL_WINDOW_RESIZABLE;
    int w = o.width > 0 ? o.width : 1280, h = o.height > 0 ? o.height : 720;
    // A window larger than the display would be cut by its edges: shrink it to fit, keeping its shape.
    SDL_Rect display{};
    if (!hidden_ && SDL_GetDisplayBounds(0, &display) == 0 && display.w > 0 && display.h > 0 && (w > display.w || h > display.h)) {
        // The smaller ratio makes both sides fit: 2560x1440 on a 1280x1024 display gives min(0.5,
        // 0.71) = 0.5, so 1280x720. Neither side goes below 64.
        const float fit = std::min(static_cast<float>(display.w) / w, static_cast<float>(display.h) / h);
        w = std::max(64, static_cast<int>(w * fit));
        h = std::max(64, static_cast<int>(h * fit));
    }
    window_ = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) {
        error_ = std::string("The window could not be created: ") + SDL_GetError();
        Log::Error(error_);
        return;
    }
    if (TryContext(window_, false, gl_)) {
        gles_ = false;
    } else if (TryContext(window_, true, gl_)) {
        gles_ = true;
    } else {
        error_ = std::string("No OpenGL 3.3 or OpenGL ES 3.0 context: ") + SDL_GetError();
        Log::Error(error_);
        SDL_DestroyWindow(window_);
        window_ = nullptr;
        return;
    }
    SDL_GL_MakeCurrent(window_, gl_);
    if (!hidden_ && o.vsync) {
        // Interval -1 asks for adaptive vsync, which not every driver has; plain vsync (1) is
        // tried only if it is refused.
        vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    } else {
        SDL_GL_SetSwapInterval(0);
    }
    Log::Infof("Window {}x{} ({}), {} on {}{}", w, h, driver ? driver : "?",
               reinterpret_cast<const char*>(glGetString(GL_VERSION)),
               reinterpret_cast<const char*>(glGetString(GL_RENDERER)), vsync_ ? ", vsync" : "");
    // This needs the context made current above, and the size stored first, since both the buffers
    // and UpdateSize read it.
    if (hidden_) {
        fboWidth_ = w;
        fboHeight_ = h;
        MakeOffscreenTarget();
    }
    UpdateSize();
    if (o.fullscreen && !hidden_) SetFullscreen(true);
    if (Screen::SleepTimeout() == Screen::kNeverSleep) SDL_DisableScreenSaver();
}

Window::~Window() {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return; // SDL was shut down elsewhere and took the window with it
    if (gl_) {
        // Another window's context may be current, and the names below belong to this one. GL
        // objects go before their context, and the context before its window.
        SDL_GL_MakeCurrent(window_, gl_);
        if (fbo_) glDeleteFramebuffers(1, &fbo_);
        if (colorRb_) glDeleteRenderbuffers(1, &colorRb_);
        if (depthRb_) glDeleteRenderbuffers(1, &depthRb_);
        SDL_GL_DeleteContext(gl_);
    }
    if (window_) SDL_DestroyWindow(window_);
    if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void Window::MakeOffscreenTarget() {
    glGenFramebuffers(1, &fbo_);
    glGenRenderbuffers(1, &colorRb_);
    glGenRenderbuffers(1, &depthRb_);
    glBindRenderbuffer(GL_RENDERBUFFER, colorRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, fboWidth_, fboHeight_);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, fboWidth_, fboHeight_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "The offscreen framebuffer is incomplete";
        Log::Error(error_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void Window::UpdateSize() {
    if (hidden_) {
        width_ = fboWidth_;
        height_ = fboHeight_;
    } else {
        SDL_GL_GetDrawableSize(window_, &width_, &height_);
    }
    // Screen is told only of sizes above zero in both directions; `width_` and `height_` still
    // take the zero.
    if (width_ > 0 && height_ > 0) Screen::SetSize(width_, height_);
}

void Window::MakeCurrent() {
    if (gl_ && SDL_GL_GetCurrentContext() != gl_) SDL_GL_MakeCurrent(window_, gl_);
}

void Window::BindDrawTarget() {
    if (!gl_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebuffer());
}

void Window::Present() {
    if (!gl_ || hidden_) return;
    SDL_GL_SwapWindow(window_);
}

void Window::SetFullscreen(bool on) {
    if (!window_ || hidden_) return;
    // Without a window manager the X server never resizes a window to the desktop on its own, while
    // SDL already reports the desktop's size: the frame would be drawn for a size the window does not
    // have. So the window is placed over the whole display first, and put back afterwards.
    if (on && !fullscreen_) {
        // Saved only on the way from windowed to full screen; a second call with `on` true would
        // otherwise overwrite it with the full-screen rectangle.
        SDL_GetWindowPosition(window_, &windowedPlacement_.x, &windowedPlacement_.y);
        SDL_GetWindowSize(window_, &windowedPlacement_.w, &windowedPlacement_.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) == 0 && display.w > 0) {
            SDL_SetWindowPosition(window_, display.x, display.y);
            SDL_SetWindowSize(window_, display.w, display.h);
        }
    }
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warningf("Full screen could not be switched {}: {}", on ? "on" : "off", SDL_GetError());
        return;
    }
    // Done after SDL has left full screen, so that the size applies to the normal window. A width
    // of 0 means no placement was ever saved.
    if (!on && fullscreen_ && windowedPlacement_.w > 0) {
        SDL_SetWindowSize(window_, windowedPlacement_.w, windowedPlacement_.h);
        SDL_SetWindowPosition(window_, windowedPlacement_.x, windowedPlacement_.y);
    }
    fullscreen_ = on;
    UpdateSize();
}

int Window::RefreshRate() const {
    if (!window_) return 0;
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
    return mode.refresh_rate;
}

void Window::SetPaused(bool paused) {
    // Focus loss and going to the background can both report a pause; listeners hear only of real
    // changes, and true, true, false reaches them as true, false.
    if (paused == paused_) return;
    paused_ = paused;
    PlatformEvents::OnApplicationPause().Invoke(paused);
}

void Window::PollEvents() {
    if (!window_) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleEvent(e);
}

void Window::HandleEvent(const SDL_Event& e) {
    // Listeners get the raw event first, so during a resize event they may still see the old Width
    // and Height.
    PlatformEvents::OnSdlEvent().Invoke(e);
    switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED: UpdateSize(); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            focused_ = true;
            SetPaused(false);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            focused_ = false;
            SetPaused(true);
            break;
        default: break;
        }
        break;
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND: SetPaused(true); break;
    case SDL_APP_DIDENTERFOREGROUND: SetPaused(false); break;
    case SDL_KEYDOWN:
        // Key repeat is ignored, or holding F11 would flip the mode back and forth.
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) ToggleFullscreen();
        break;
    default: break;
    }
}

} // namespace Tolvan::Platform
