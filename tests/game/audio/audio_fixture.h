/*
 * Builds an empty world with tweens and audio installed, then wires mixer groups, exposed
 * parameters and configurations in SetUp. No manager exists until a test calls Manager(), which
 * assembles one and gives it the fixture's channels, so Emitters() may be used only after that
 * call. Tests raise events on the channels, step time with Run or world.Frame, and read the result
 * from emitters, pool and mixer. Tone and Cue make the clips and cues those events carry.
 */
#pragma once
// A world with the audio manager set up as the persistent scene has it, made in code: an emitter
// template, the two cue channels, the three volume channels and a mixer with master, music and
// effect groups. Clips are generated tones.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "game/audio/audio_configuration_so.h"
#include "game/audio/audio_cue.h"
#include "game/audio/audio_cue_event_channel_so.h"
#include "game/audio/audio_cue_so.h"
#include "game/audio/audio_manager.h"
#include "game/audio/sound_emitter.h"
#include "game/event_channels/float_event_channel.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

namespace AudioTesting {

using namespace Tolvan;
using namespace Tolvan::Audio;
using namespace Tolvan::Platform;

constexpr float kFrame = 1.0f / 60.0f;

// The sample count is seconds times rate with the fraction dropped, so 2 s gives 44100 samples and
// 0 s an empty clip. The sine advances 0.07 radians a sample, about 246 Hz, and its peak of 6000
// stays well inside the int16_t range.
inline Clip Tone(const std::string& name, float seconds) {
    const int rate = 22050;
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(6000 * std::sin(0.07 * static_cast<double>(i)));
    return AudioClip::FromSamples(name, std::move(s), 1, rate);
}

// Each inner list becomes one clip group, in order: three inner lists give three groups. The
// argument is taken by value so that the loop can move the clips out without touching the caller's
// lists.
inline std::shared_ptr<AudioCueSO> Cue(std::vector<std::vector<Clip>> groups, bool looping = false) {
    auto cue = std::make_shared<AudioCueSO>();
    cue->looping = looping;
    for (auto& clips : groups) {
        AudioClipsGroup g;
        g.audioClips = std::move(clips);
        cue->_audioClipGroups.push_back(std::move(g));
    }
    return cue;
}

struct AudioWorld : ::testing::Test {
    // Declared first and therefore destroyed last, after the channels and configurations below.
    // That is why TearDown empties it by hand instead of leaving it to the destructor.
    World world;
    std::filesystem::path prefsDir;
    std::shared_ptr<AudioMixerGroup> master = std::make_shared<AudioMixerGroup>();
    std::shared_ptr<AudioMixerGroup> music = std::make_shared<AudioMixerGroup>();
    std::shared_ptr<AudioMixerGroup> sfx = std::make_shared<AudioMixerGroup>();
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    std::shared_ptr<AudioCueEventChannelSO> sfxChannel = std::make_shared<AudioCueEventChannelSO>();
    std::shared_ptr<AudioCueEventChannelSO> musicChannel = std::make_shared<AudioCueEventChannelSO>();
    std::shared_ptr<FloatEventChannel> sfxVolume = std::make_shared<FloatEventChannel>();
    std::shared_ptr<FloatEventChannel> musicVolume = std::make_shared<FloatEventChannel>();
    std::shared_ptr<FloatEventChannel> masterVolume = std::make_shared<FloatEventChannel>();
    std::shared_ptr<AudioConfigurationSO> effects = std::make_shared<AudioConfigurationSO>();
    std::shared_ptr<AudioConfigurationSO> musicConfig = std::make_shared<AudioConfigurationSO>();
    std::shared_ptr<AudioConfigurationSO> hudConfig = std::make_shared<AudioConfigurationSO>();
    // Points to a component that the world owns. Null until Manager() runs, and not to be used
    // once a test has destroyed the manager's object.
    AudioManager* manager = nullptr;

    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // processes from sharing a preference file.
        prefsDir = std::filesystem::temp_directory_path() /
                   ("tolvan-audio-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that crashed may have left a directory of the same name, so it goes before the
        // preferences are opened.
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
        Tweens::Install(world);
        AudioSystem::Install(world);
        music->parent = master;
        sfx->parent = master;
        mixer->Expose("MasterVolume", master);
        mixer->Expose("MusicVolume", music);
        mixer->Expose("SFXVolume", sfx);
        effects->outputAudioMixerGroup = sfx;
        effects->spatialBlend = 0;
        musicConfig->outputAudioMixerGroup = music;
        musicConfig->spatialBlend = 0;
        hudConfig->outputAudioMixerGroup = sfx;
        hudConfig->spatialBlend = 0;
        // The group is the same as for effects. This flag is what sets the two configurations
        // apart when the listener is paused.
        hudConfig->ignoreListenerPause = true;
        GameObject::Create("Camera", world)->AddComponent<AudioListener>();
    }
    void TearDown() override {
        // Objects go while the fixture's listeners on the channels still exist.
        while (!world.Scenes().empty()) world.UnloadScene(world.Scenes().back().get());
        std::filesystem::remove_all(prefsDir);
    }

    // The manager, woken and started (its first frame has run).
    AudioManager& Manager(bool start = true) {
        GameObject* obj = GameObject::Create("AudioManager", world);
        // Kept inactive while it is put together, so that the manager wakes only at
        // SetActive(true) below, with its template, channels and mixer already set.
        obj->SetActive(false);
        GameObject* tpl = GameObject::Create("SoundEmitter", obj->transform());
        // Inactive in its own right, so activating the parent does not turn the template into a
        // live emitter.
        tpl->SetActive(false);
        tpl->AddComponent<AudioSource>();
        tpl->AddComponent<SoundEmitter>();
        manager = obj->AddComponent<AudioManager>();
        manager->soundEmitterTemplate = tpl;
        manager->sfxEventChannel = sfxChannel;
        manager->musicEventChannel = musicChannel;
        manager->sfxVolumeEventChannel = sfxVolume;
        manager->musicVolumeEventChannel = musicVolume;
        manager->masterVolumeEventChannel = masterVolume;
        manager->audioMixer = mixer;
        obj->SetActive(true);
        if (start) world.Frame(kFrame);
        return *manager;
    }
    // Rounds to whole frames, so 0.25 s is 15 frames and a small float error in the division
    // cannot lose one.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) world.Frame(kFrame);
    }
    EmitterList* Emitters(AudioCueKey key) { return manager->Vault().Get(key); }
};

} // namespace AudioTesting
