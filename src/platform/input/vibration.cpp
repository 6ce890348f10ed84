/*
 * Sends a vibration request to one of two places: the callable held in Device() if SetDevice has
 * put one there, otherwise the rumble motors of the connected gamepads.
 */
#include "platform/input/vibration.h"

#include <SDL2/SDL.h>

namespace Tolvan::Platform {

namespace {
bool g_initialized = false;
std::function<void(int)>& Device() {
    static std::function<void(int)> device;
    return device;
}

// Desktop stand-in: every open gamepad that can rumble does, for the same time.
void RumbleGamepads(int milliseconds) {
    // Without the controller subsystem there are no pads to ask, so the request ends here.
    if (!SDL_WasInit(SDL_INIT_GAMECONTROLLER)) return;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        if (!SDL_IsGameController(i)) continue;
        // Gives null for a pad that nobody has opened; such pads are skipped, not opened here.
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickGetDeviceInstanceID(i));
        if (pad) SDL_GameControllerRumble(pad, 0xC000, 0xC000, static_cast<Uint32>(milliseconds));
    }
}
} // namespace

void Vibration::Init() {
    g_initialized = true;
}

bool Vibration::Initialized() {
    return g_initialized;
}

void Vibration::Vibrate(int milliseconds) {
    if (milliseconds <= 0) return;
    if (Device()) {
        Device()(milliseconds);
        return;
    }
    RumbleGamepads(milliseconds);
}

void Vibration::SetDevice(std::function<void(int)> device) {
    Device() = std::move(device);
}

} // namespace Tolvan::Platform
