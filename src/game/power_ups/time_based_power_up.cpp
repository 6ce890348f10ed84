#include "game/power_ups/time_based_power_up.h"

#include "platform/time.h"

namespace Tolvan::PowerUps {

void TimeBasedPowerUp::Activate() {
    // One countdown at a time: a second Activate while running restarts it instead of adding one.
    StopRoutine(_countdown);
    PowerUp::Activate();
    _countdown = StartRoutine(Countdown());
}

Platform::Routine TimeBasedPowerUp::Countdown() {
    if (remainingUsage > 0) {
        co_await Platform::NextFrame{};
        for (;;) {
            remainingUsage -= Clock().DeltaTime();
            if (remainingUsage <= 0) break;
            co_await Platform::NextFrame{};
        }
    }
    _countdown.Reset();
    Deactivate();
}

} // namespace Tolvan::PowerUps
