#pragma once
// Screen settings the game asks for: the target frame rate, the sleep timeout, the size.
#include <SDL2/SDL.h>

namespace Tolvan::Platform {

class Screen {
public:
    static constexpr int kNeverSleep = -1;
    static void SetSleepTimeout(int t) {
        sleepTimeout_ = t;
        if (t == kNeverSleep && SDL_WasInit(SDL_INIT_VIDEO)) SDL_DisableScreenSaver();
    }
    static int SleepTimeout() { return sleepTimeout_; }
    static void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    static int TargetFrameRate() { return targetFrameRate_; }
    static int Width() { return width_; }
    static int Height() { return height_; }
    static void SetSize(int w, int h) {
        width_ = w;
        height_ = h;
    }

private:
    static inline int sleepTimeout_ = 0;
    static inline int targetFrameRate_ = -1; // -1: as fast as the platform allows
    static inline int width_ = 1280;
    static inline int height_ = 720;
};

} // namespace Tolvan::Platform
