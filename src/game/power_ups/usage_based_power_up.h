#pragma once
// A power-up that lasts for a number of uses (the shield): every absorbed hit spends one.
#include "game/power_ups/power_up.h"

namespace Tolvan::PowerUps {

class UsageBasedPowerUp : public PowerUp {
public:
    // Spends one use; the last one switches the power-up off.
    void Check();
};

} // namespace Tolvan::PowerUps
