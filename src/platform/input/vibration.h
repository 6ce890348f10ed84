#pragma once
// The device vibration plug-in. A phone build vibrates its motor; the desktop build has no motor,
// so it rumbles a connected gamepad instead, or does nothing. Tests put a recorder in its place.
#include <functional>

namespace Tolvan::Platform {

class Vibration {
public:
    // Prepares the device; safe to call more than once.
    static void Init();
    static bool Initialized();
    // Vibrates for `milliseconds`, as the platform can: the phone's motor, a gamepad's rumble, or
    // nothing on a desktop without a gamepad.
    static void Vibrate(int milliseconds);
    // Replaces the platform's vibration (null restores it).
    static void SetDevice(std::function<void(int milliseconds)> device);
};

} // namespace Tolvan::Platform
