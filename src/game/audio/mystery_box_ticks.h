#pragma once
#include "platform/component.h"
#include "platform/transform.h"

namespace Tolvan::Mystery {
class MysteryBox;
}

namespace Tolvan::Audio {

class AudioCue;

// The mystery box ticks each time its flashing shows the next prize icon, through `cue`.
class MysteryBoxTicks : public Platform::Component {
public:
    Mystery::MysteryBox* mysteryBox = nullptr;
    AudioCue* cue = nullptr;

    void Fields(Platform::FieldList& f) override;
    void LateUpdate() override;

private:
    const Platform::Transform* _shown = nullptr; // the icon shown at the last look
    float _shownScale = 0;                       // its scale then: a new showing starts again from 0
};

} // namespace Tolvan::Audio
