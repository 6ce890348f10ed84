#pragma once
// Spins a coin model about its up axis. Each coin enabled starts 20 degrees further round than
// the one before (0 to 160, then 0 again), so a row of coins shows staggered angles.
#include "platform/component.h"

namespace Tolvan::Coin {

class RotateCoin : public Platform::Component {
public:
    static constexpr float START_DEGREE_STEP = 20.0f;
    static constexpr float START_DEGREE_LIMIT = 180.0f;

    float rotateSpeed = 150.0f; // degrees per second

    void Fields(Platform::FieldList& f) override { f("rotateSpeed", rotateSpeed); }
    void OnEnable() override;
    void Update() override;

    // The start yaw given to the most recently enabled coin; shared by all coins of the process.
    static float StartDegree() { return _startDegree; }
    // Back to the value at process start (0), so the next coin enabled starts at 20 degrees.
    static void ResetStartDegree() { _startDegree = 0; }

private:
    static inline float _startDegree = 0;
};

} // namespace Tolvan::Coin
