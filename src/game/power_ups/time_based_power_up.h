#pragma once
// A power-up that runs for a number of seconds of game time (coin magnet, missiles). A pickup
// while it runs refills the time; the countdown stops while the game is paused.
#include "game/power_ups/power_up.h"
#include "platform/routine.h"

namespace Tolvan::PowerUps {

class TimeBasedPowerUp : public PowerUp {
public:
    // Switches on and starts the countdown; it switches off when the time has run out.
    void Activate() override;

private:
    Platform::Routine Countdown();
    Platform::RoutineHandle _countdown;
};

} // namespace Tolvan::PowerUps
