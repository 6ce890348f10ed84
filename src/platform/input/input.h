#pragma once
// Device sensors: the accelerometer (tilt), read through SDL's sensor API where the device has one.
// Headless runs and tests simulate a reading instead. One per world (`world.Get<Input>()`).
#include <glm/glm.hpp>
#include <optional>

struct _SDL_Sensor;

namespace Tolvan::Platform {

class Input {
public:
    Input() = default;
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // True when a tilt sensor exists (or one is simulated).
    bool HasAccelerometer();
    // Starts reading the sensor (nothing happens without one).
    void EnableAccelerometer();
    // The pull of gravity in g along the screen's axes in landscape: x toward the right edge, y
    // toward the top, z out of the back. A phone tilted to the right reads x > 0; lying flat,
    // face up, it reads (0, 0, 1). Zero without a sensor.
    glm::vec3 Acceleration();
    // A simulated sensor with this reading; nullopt removes it.
    void SimulateAccelerometer(std::optional<glm::vec3> reading) { simulated_ = reading; }

private:
    void Probe();
    std::optional<glm::vec3> simulated_;
    bool probed_ = false;
    bool present_ = false;
    _SDL_Sensor* sensor_ = nullptr;
};

} // namespace Tolvan::Platform
