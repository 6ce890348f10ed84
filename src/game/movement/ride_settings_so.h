#pragma once
// How a run rides and rewards, as content: the cruising-speed ramp, how fast drifting fills the
// nitro bar, how often the road lays a power-up pickup, what counts as a near miss and what it
// gives, and how strongly the picture answers the speed. The gameplay scene hands these to the
// components it builds.
#include <cstdint>

#include "platform/asset.h"

namespace Tolvan::Movement {

class RideSettingsSO : public Platform::Asset {
public:
    // The cruising speed of a run: from rampStartSpeed to rampTopSpeed over rampSeconds.
    float rampStartSpeed = 25.0f;
    float rampTopSpeed = 45.0f;
    float rampSeconds = 300.0f;
    // The nitro bar: drift power of a full bar and drift power gained per second of drifting.
    float driftPowerThreshold = 50.0f;
    float driftPowerIncreaseSpeed = 10.0f;
    // Level pieces laid between two power-up pickups.
    int32_t levelsBetweenPowerUps = 3;
    // A near miss: traffic passed within nearMissDistance (sideways gap between the two bodies, in
    // units) while riding at least nearMissMinSpeed; it scores nearMissScore and adds nearMissNitro
    // (a share of a full bar, 0 to 1).
    float nearMissDistance = 1.5f;
    float nearMissMinSpeed = 20.0f;
    float nearMissScore = 50.0f;
    float nearMissNitro = 0.05f;
    // The picture's answer to speed: from speedFeelLow (none) to speedFeelHigh (all) the view widens
    // by up to speedFieldOfViewGain degrees and the speed lines grow to their full rate.
    float speedFeelLow = 25.0f;
    float speedFeelHigh = 60.0f;
    float speedFieldOfViewGain = 12.0f;
    // The engine's pitch: engineLowPitch at engineLowSpeed and below, rising evenly to engineTopPitch
    // at engineTopSpeed.
    float engineLowSpeed = 0.0f;
    float engineLowPitch = 0.8f;
    float engineTopSpeed = 90.0f;
    float engineTopPitch = 1.8f;

    void Fields(Platform::FieldList& f) override {
        f("rampStartSpeed", rampStartSpeed)("rampTopSpeed", rampTopSpeed)("rampSeconds", rampSeconds)(
            "driftPowerThreshold", driftPowerThreshold)("driftPowerIncreaseSpeed", driftPowerIncreaseSpeed)(
            "levelsBetweenPowerUps", levelsBetweenPowerUps)("nearMissDistance", nearMissDistance)(
            "nearMissMinSpeed", nearMissMinSpeed)("nearMissScore", nearMissScore)("nearMissNitro", nearMissNitro)(
            "speedFeelLow", speedFeelLow)("speedFeelHigh", speedFeelHigh)("speedFieldOfViewGain", speedFieldOfViewGain)(
            "engineLowSpeed", engineLowSpeed)("engineLowPitch", engineLowPitch)("engineTopSpeed", engineTopSpeed)(
            "engineTopPitch", engineTopPitch);
    }
};

} // namespace Tolvan::Movement
