#include "platform/input/input.h"

#include <SDL2/SDL.h>
#include <cstdlib>

#include "platform/log.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace Tolvan::Platform {

namespace {
// Tests never depend on the machine's hardware.
bool RealDevicesAllowed() { return std::getenv("TOLVAN_TEST") == nullptr; }

#ifdef __EMSCRIPTEN__
// In a browser the tilt comes from the page's device-orientation events (index.html keeps the pull of
// gravity in g, turned to the screen's orientation, in Module.tolvanTilt); SDL has no sensor there.
EM_JS(int, PageHasTilt, (), { return Module.tolvanTilt && Module.tolvanTilt.seen ? 1 : 0; });
EM_JS(float, PageTilt, (int axis), {
    const t = Module.tolvanTilt;
    return t ? [t.x, t.y, t.z][axis] : 0;
});
#endif
} // namespace

Input::~Input() {
    if (sensor_) SDL_SensorClose(sensor_);
}

void Input::Probe() {
    if (probed_) return;
    probed_ = true;
    if (!RealDevicesAllowed()) return;
    if (!SDL_WasInit(SDL_INIT_SENSOR) && SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            present_ = true;
            return;
        }
}

bool Input::HasAccelerometer() {
    if (simulated_) return true;
#ifdef __EMSCRIPTEN__
    return PageHasTilt() != 0;
#endif
    Probe();
    return present_;
}

void Input::EnableAccelerometer() {
    if (simulated_ || sensor_) return;
    Probe();
    if (!present_) return;
    for (int i = 0; i < SDL_NumSensors(); ++i)
        if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) {
            sensor_ = SDL_SensorOpen(i);
            if (!sensor_) Log::Warningf("The accelerometer could not be opened: {}", SDL_GetError());
            return;
        }
}

glm::vec3 Input::Acceleration() {
    if (simulated_) return *simulated_;
#ifdef __EMSCRIPTEN__
    if (PageHasTilt()) return {PageTilt(0), PageTilt(1), PageTilt(2)};
#endif
    if (!sensor_) return glm::vec3(0);
    float raw[3] = {0, 0, 0};
    if (SDL_SensorGetData(sensor_, raw, 3) != 0) return glm::vec3(0);
    // The sensor reads the reaction to gravity in m/s^2 along the device's natural axes (x right,
    // y up, z out of the front in portrait); turn it into the pull of gravity in g.
    const glm::vec3 g = -glm::vec3(raw[0], raw[1], raw[2]) / SDL_STANDARD_GRAVITY;
    switch (SDL_GetDisplayOrientation(0)) {
    case SDL_ORIENTATION_LANDSCAPE: return {-g.y, g.x, -g.z};        // right side up
    case SDL_ORIENTATION_LANDSCAPE_FLIPPED: return {g.y, -g.x, -g.z}; // left side up
    case SDL_ORIENTATION_PORTRAIT_FLIPPED: return {-g.x, -g.y, -g.z};
    default: return {g.x, g.y, -g.z};
    }
}

} // namespace Tolvan::Platform
