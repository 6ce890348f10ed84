#pragma once
// Raw window-system events, for the services that read them (input, UI, the window itself).
#include <SDL2/SDL_events.h>

#include "platform/hook.h"

namespace Tolvan::Platform {

class PlatformEvents {
public:
    // Every SDL event the window polls, once, in order, at the start of a frame.
    static Hook<const SDL_Event&>& OnSdlEvent() {
        static Hook<const SDL_Event&> hook;
        return hook;
    }
    // The app lost (true) or regained (false) focus.
    static Hook<bool>& OnApplicationPause() {
        static Hook<bool> hook;
        return hook;
    }
};

} // namespace Tolvan::Platform
