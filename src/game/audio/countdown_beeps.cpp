/*
 * Rounds the countdown's remaining time up to whole seconds each frame and plays the cue when that
 * number changes.
 */
#include "game/audio/countdown_beeps.h"

#include <algorithm>
#include <cmath>

#include "game/audio/audio_cue.h"
#include "game/ui/in_game/in_game_ui_controller.h"

namespace Tolvan::Audio {

using namespace Platform;

void CountdownBeeps::Fields(FieldList& f) { f("controller", controller)("cue", cue); }

void CountdownBeeps::LateUpdate() {
    if (!controller || !cue || !controller->CountdownRunning()) {
        // Forgotten here so the next countdown can beep on the same second.
        _lastSecond = -1;
        return;
    }
    const float left = Menus::InGame::InGameUIController::REVIVE_COUNTDOWN - controller->ElapsedTime();
    // 2.3 left gives 3; 0 comes only at the end.
    const int second = static_cast<int>(std::ceil(std::max(0.0f, left)));
    if (second == _lastSecond || second <= 0) return;
    _lastSecond = second;
    cue->PlayAudioCue();
}

} // namespace Tolvan::Audio
