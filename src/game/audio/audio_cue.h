#pragma once
// What scene objects use to make a sound: play, stop and finish are wired to other components'
// hooks, and the cue can play by itself shortly after it starts.
#include <memory>

#include "game/audio/audio_configuration_so.h"
#include "game/audio/audio_cue_event_channel_so.h"
#include "game/audio/audio_cue_so.h"
#include "platform/component.h"
#include "platform/routine.h"

namespace Tolvan::Audio {

class AudioCue : public Platform::Component {
public:
    std::shared_ptr<AudioCueSO> audioCue;
    bool playOnStart = false;
    float delay = 0; // seconds of game time before playing on start
    std::shared_ptr<AudioCueEventChannelSO> audioCueEventChannel;
    std::shared_ptr<AudioConfigurationSO> audioConfiguration;
    bool followParent = false; // the sound follows this object

    void Fields(Platform::FieldList& f) override {
        f("audioCue", audioCue)("playOnStart", playOnStart)("delay", delay)("audioCueEventChannel", audioCueEventChannel)(
            "audioConfiguration", audioConfiguration)("followParent", followParent);
    }

    void Start() override;
    void OnDestroy() override;

    void PlayAudioCue();
    void StopAudioCue();
    void FinishAudioCue();
    AudioCueKey ControlKey() const { return _controlKey; }

private:
    Platform::Routine PlayDelayed(float seconds);
    AudioCueKey _controlKey = AudioCueKey::Invalid;
};

} // namespace Tolvan::Audio
