/*
 * Counts calls and deactivates the owning object on exact equality; with clickCount 0 the first
 * call is already past it.
 */
#include "game/core/click_counter.h"

#include "platform/game_object.h"

namespace Tolvan {

void ClickCounter::IncreaseClickCount() {
    ++_currentClickCount;
    if (_currentClickCount == clickCount) gameObject().SetActive(false);
}

} // namespace Tolvan
