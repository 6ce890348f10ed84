/*
 * Compares the active icon and its scale with the last frame's to spot a new showing, even of the
 * same icon.
 */
#include "game/audio/mystery_box_ticks.h"

#include "game/audio/audio_cue.h"
#include "game/mystery_box/mystery_box.h"
#include "platform/game_object.h"

namespace Tolvan::Audio {

using namespace Platform;

void MysteryBoxTicks::Fields(FieldList& f) { f("mysteryBox", mysteryBox)("cue", cue); }

void MysteryBoxTicks::LateUpdate() {
    const Transform* shown = nullptr;
    if (mysteryBox && mysteryBox->display)
        for (const Transform* icon : mysteryBox->display->Children())
            if (icon->gameObject().ActiveSelf()) shown = icon;
    const float scale = shown ? shown->LocalScale().x : 0.0f;
    const bool again = shown && (shown != _shown || scale < _shownScale);
    // Stored even while the box is closed, so opening compares against the latest frame.
    _shown = shown;
    _shownScale = scale;
    // `again` implies a shown icon, hence a non-null mysteryBox.
    if (again && cue && mysteryBox->IsOpen()) cue->PlayAudioCue();
}

} // namespace Tolvan::Audio
