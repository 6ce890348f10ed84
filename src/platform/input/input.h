#pragma once
// Device sensors: the accelerometer (tilt), read through SDL's sensor API where the device has one.
// Headless runs and tests simulate a reading instead.
#include <glm/glm.hpp>
#include <optional>

namespace Tolvan::Platform {

class Input {
public:
    // True when a tilt sensor exists (or one is simulated).
    static bool HasAccelerometer();
    // Starts reading the sensor (nothing happens without one).
    static void EnableAccelerometer();
    // The pull of gravity in g along the screen's axes in landscape: x toward the right edge, y
    // toward the top, z out of the back. A phone tilted to the right reads x > 0; lying flat,
    // face up, it reads (0, 0, 1). Zero without a sensor.
    static glm::vec3 Acceleration();
    // A simulated sensor with this reading; nullopt removes it.
    static void SimulateAccelerometer(std::optional<glm::vec3> reading);
};

} // namespace Tolvan::Platform
