#pragma once
#include "platform/component.h"

namespace Tolvan::Menus::InGame {
class InGameUIController;
}

namespace Tolvan::Audio {

class AudioCue;

// The revive countdown beeps once for every whole second it has left, through `cue`.
class CountdownBeeps : public Platform::Component {
public:
    Menus::InGame::InGameUIController* controller = nullptr;
    AudioCue* cue = nullptr;

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;

private:
    int _lastSecond = -1; // seconds left at the last beep; -1 while no countdown runs
};

} // namespace Tolvan::Audio
