// The audio manager: keys, emitters from the pool and back, stop and finish of effect cues, music
// cross-fades, the mixer volumes and the listener's pause.
#include "game/audio/audio_fixture.h"

#include "platform/log.h"
#include "support/expected_errors.h"

using namespace AudioTesting;

namespace {

// The odd start value keeps a lookup that leaves v alone from passing as a real level such as 0. A
// failed lookup is recorded without ending the test, and the value is still returned.
float MixerValue(AudioMixer& m, const char* name) {
    float v = 1234;
    EXPECT_TRUE(m.GetFloat(name, v)) << name;
    return v;
}

} // namespace

TEST_F(AudioWorld, StoredVolumesReachTheMixerBeforeTheFirstFrame) {
    // Written before the manager exists. No channel event is raised in this test, so the
    // preference is the one source for the -15 expected below.
    Prefs::SetFloat("MusicVolume", 0.5f);
    master->volume = -7; // whatever the mixer held, the master starts at full volume
    AudioManager& m = Manager(false);
    world.Frame(kFrame);
    (void)m;
    EXPECT_FLOAT_EQ(MixerValue(*mixer, "MusicVolume"), -15);
    EXPECT_FLOAT_EQ(MixerValue(*mixer, "SFXVolume"), 0) << "a missing setting is full volume";
    EXPECT_FLOAT_EQ(MixerValue(*mixer, "MasterVolume"), 0);
}

TEST_F(AudioWorld, TheVolumeChannelsSetTheMixerInDecibels) {
    Manager();
    struct Case {
        std::shared_ptr<FloatEventChannel> channel;
        const char* parameter;
        float value;
        float decibels;
    };
    for (const Case& c : {Case{sfxVolume, "SFXVolume", 0.5f, -15}, Case{sfxVolume, "SFXVolume", 0, -30},
                          Case{musicVolume, "MusicVolume", 1, 0}, Case{musicVolume, "MusicVolume", 0.2f, -24},
                          Case{masterVolume, "MasterVolume", 0, -30}}) {
        c.channel->RaiseEvent(c.value);
        EXPECT_NEAR(MixerValue(*mixer, c.parameter), c.decibels, 1e-4f) << c.parameter << " " << c.value;
    }
    EXPECT_FLOAT_EQ(AudioManager::NormalizedToMixerValue(0), -30) << "0 is -30 dB, not silence";
}

TEST_F(AudioWorld, AMixerWithoutTheParameterIsReported) {
    ExpectLoggedErrors expect{"The AudioMixer parameter was not found"};
    AudioManager& m = Manager();
    // Capturing begins after the manager has started, so the count covers just the call below.
    LogCapture log;
    m.SetGroupVolume("Reverb", 0.5f);
    EXPECT_EQ(log.Count(LogLevel::Error, "The AudioMixer parameter was not found"), 1);
}

// Follows a volume from channel to device. The cue has no fade and the master group stays at 0 dB,
// so the effect group's -15 dB is the whole attenuation: 10^(-15/20), a gain of about 0.178.
TEST_F(AudioWorld, TheVolumeSetByTheChannelIsWhatTheDeviceGets) {
    Manager();
    auto cue = Cue({{Tone("A", 2.0f)}}, true);
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    sfxVolume->RaiseEvent(0.5f);
    world.Frame(kFrame);
    AudioSource* source = (*Emitters(key))[0]->Source();
    EXPECT_NEAR(source->DeviceGain(), std::pow(10.0f, -15.0f / 20.0f), 1e-4f);
}

TEST_F(AudioWorld, TheFirstThreeCuesGetKeys0To2) {
    Manager();
    auto cue = Cue({{Tone("A", 0.2f)}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0)).Value(), i);
}

// With a single clip in each group there is nothing to choose, so the clips that sound are known
// beforehand. The final comparison is ordered: the emitter list has to follow the order of the
// groups.
TEST_F(AudioWorld, ThreeGroupsSoundThreeClipsAtOnce) {
    Manager();
    auto a = Tone("A", 1.0f), b = Tone("B", 1.0f), c = Tone("C", 1.0f);
    auto cue = Cue({{a}, {b}, {c}});
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    world.Frame(kFrame);
    EmitterList* list = Emitters(key);
    // The list pointer is null for an unknown key, so this has to end the test before the list is
    // read.
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    std::vector<Clip> clips;
    for (SoundEmitter* e : *list) {
        EXPECT_TRUE(e->IsPlaying());
        EXPECT_EQ(e->Source()->DeviceState(), AudioSource::VoiceState::Playing);
        EXPECT_EQ(e->AudioCueKey, key);
        clips.push_back(e->GetClip());
    }
    EXPECT_EQ(clips, (std::vector<Clip>{a, b, c}));
}

TEST_F(AudioWorld, AClipThatEndsGoesBackToThePoolAndItsKeyGoes) {
    Manager();
    auto cue = Cue({{Tone("A", 0.3f)}});
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    // Fetched while the key is still registered, because Emitters(key) is null after the clip
    // ends. The pointer stays usable since the pool deactivates the emitter and keeps the object.
    SoundEmitter* e = (*Emitters(key))[0];
    // The checks stand on both sides of the clip's end at 0.3 s: one at 0.2 s, the other at 0.4 s.
    Run(0.2f);
    EXPECT_TRUE(e->gameObject().ActiveSelf());
    Run(0.2f);
    EXPECT_FALSE(e->gameObject().ActiveSelf());
    EXPECT_EQ(manager->Pool()->CountInactive(), 1);
    EXPECT_EQ(Emitters(key), nullptr);
    EXPECT_EQ(&e->transform().Parent()->gameObject(), &manager->gameObject()) << "kept under the manager";
}

TEST_F(AudioWorld, StoppingALoopingTwoGroupCueReleasesBothAndASecondStopIsFalse) {
    Manager();
    auto cue = Cue({{Tone("A", 1.0f)}, {Tone("B", 1.0f)}}, true);
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    // Long enough for a 1 s clip to have ended twice over, so an emitter still playing must have
    // looped.
    Run(2.5f);
    ASSERT_TRUE(Emitters(key));
    // A copy of the list, because stopping the cue removes the key and the list with it, while the
    // emitters themselves are checked afterwards.
    std::vector<SoundEmitter*> emitters = *Emitters(key);
    for (SoundEmitter* e : emitters) EXPECT_TRUE(e->IsPlaying()) << "a loop plays on";
    EXPECT_TRUE(sfxChannel->RaiseStopEvent(key, cue.get()));
    for (SoundEmitter* e : emitters) {
        EXPECT_FALSE(e->IsPlaying());
        EXPECT_FALSE(e->gameObject().ActiveSelf());
    }
    EXPECT_EQ(manager->Pool()->CountInactive(), 2);
    EXPECT_EQ(Emitters(key), nullptr);
    EXPECT_FALSE(sfxChannel->RaiseStopEvent(key, cue.get()));
}

// The stop returns true at once although the sound goes on. At 0.25 s, half way through the 0.5 s
// fade, the emitter still plays at reduced volume; at 0.6 s it is back in the pool and the key is
// gone.
TEST_F(AudioWorld, AStopOfAFadingCueFadesItOutBeforeReleasing) {
    Manager();
    auto cue = Cue({{Tone("A", 1.0f)}}, true);
    cue->fadeOut = true;
    cue->fadeOutDuration = 0.5f;
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    SoundEmitter* e = (*Emitters(key))[0];
    world.Frame(kFrame);
    EXPECT_TRUE(sfxChannel->RaiseStopEvent(key, cue.get()));
    Run(0.25f);
    EXPECT_TRUE(e->IsPlaying());
    EXPECT_LT(e->Source()->volume, 1.0f);
    Run(0.35f);
    EXPECT_FALSE(e->gameObject().ActiveSelf());
    EXPECT_EQ(Emitters(key), nullptr);
}

TEST_F(AudioWorld, FinishPlaysALoopToTheEndOfItsPassThenReleasesIt) {
    Manager();
    auto cue = Cue({{Tone("A", 1.0f)}}, true);
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    SoundEmitter* e = (*Emitters(key))[0];
    world.Frame(kFrame);
    // Measured from the actual play position, since a frame has already passed. If that position
    // is 0.017 s, 0.983 s are left: the first run stops 0.05 s before the end and the second ends
    // 0.05 s after it.
    const float left = 1.0f - e->Source()->Time();
    EXPECT_TRUE(sfxChannel->RaiseFinishEvent(key));
    // Finishing works by clearing the loop flag, so the current pass runs out and the emitter is
    // released as for any clip that ends.
    EXPECT_FALSE(e->Source()->loop);
    Run(std::max(0.0f, left - 0.05f));
    EXPECT_TRUE(e->gameObject().ActiveSelf()) << "still in its last pass";
    Run(0.1f);
    EXPECT_FALSE(e->gameObject().ActiveSelf());
    EXPECT_EQ(Emitters(key), nullptr);

    // The key went with the release, so a second finish finds nothing: it returns false and leaves
    // one warning.
    LogCapture log;
    EXPECT_FALSE(sfxChannel->RaiseFinishEvent(key));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Finishing an AudioCue was requested, but the AudioCue was not found."), 1);
}

TEST_F(AudioWorld, AnEmitterDoneWithNobodyListeningWarns) {
    Manager();
    // Copied straight from the template and not taken from the manager's pool, so nothing has
    // subscribed to this emitter's finished event.
    GameObject* go = Instantiate(*manager->soundEmitterTemplate);
    go->SetActive(true);
    LogCapture log;
    go->GetComponent<SoundEmitter>()->NotifyBeingDone();
    EXPECT_EQ(log.Count(LogLevel::Warning, "No listeners for OnSoundFinishedPlaying event."), 1);
}

TEST_F(AudioWorld, ASoundThatFollowsAnObjectGoesQuietlyWhenTheObjectIsDestroyed) {
    Manager();
    GameObject* bike = GameObject::Create("Bike", world);
    auto cue = Cue({{Tone("A", 1.0f)}}, true);
    AudioCueKey key = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0), bike);
    SoundEmitter* e = (*Emitters(key))[0];
    EXPECT_EQ(e->transform().Parent(), &bike->transform());
    // The emitter is a child of the bike and is destroyed with it, so e must not be used from here
    // on. The manager has to drop the key without a finished event from a clip that ran out.
    Destroy(bike);
    Run(0.1f);
    EXPECT_EQ(Emitters(key), nullptr) << "the register forgets an emitter that went with its object";
    EXPECT_FALSE(sfxChannel->RaiseStopEvent(key, cue.get()));
    // The pool still hands out working emitters.
    AudioCueKey next = sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    world.Frame(kFrame);
    EXPECT_TRUE((*Emitters(next))[0]->IsPlaying());
}

// A music request returns the invalid key, so the tests reach the track through MusicEmitter() and
// not through Emitters(key).
TEST_F(AudioWorld, MusicFadesInIgnoresThePauseAndTheSameCueAgainChangesNothing) {
    Manager();
    auto track = Cue({{Tone("Menu", 4.0f)}}, true);
    track->fadeInDuration = 1.0f;
    EXPECT_EQ(musicChannel->RaisePlayEvent(track.get(), musicConfig.get(), glm::vec3(0)), AudioCueKey::Invalid);
    SoundEmitter* e = manager->MusicEmitter();
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->IsPlaying());
    EXPECT_TRUE(e->Source()->loop);
    // SetUp sets this flag on hudConfig but not on musicConfig, so it does not come from anything
    // the fixture configured for music.
    EXPECT_TRUE(e->Source()->ignoreListenerPause);
    // Half way through the 1 s fade the volume must lie strictly between its ends. The next run
    // brings the total to 1.1 s, past the end of the fade.
    Run(0.5f);
    EXPECT_GT(e->Source()->volume, 0.1f);
    EXPECT_LT(e->Source()->volume, 1.0f);
    Run(0.6f);
    EXPECT_FLOAT_EQ(e->Source()->volume, 1.0f);

    // The number of emitters ever made is noted first. If the repeated request took the track for
    // a new one, the emitter, this count or the full volume would change.
    const int made = manager->Pool()->CountAll();
    EXPECT_EQ(musicChannel->RaisePlayEvent(track.get(), musicConfig.get(), glm::vec3(0)), AudioCueKey::Invalid);
    EXPECT_EQ(manager->MusicEmitter(), e);
    EXPECT_EQ(manager->Pool()->CountAll(), made);
    EXPECT_FLOAT_EQ(e->Source()->volume, 1.0f);
}

// Neither cue sets a fade-out, so the 2 s belong to the switch itself. The checks fall at 1.0 s
// (old track fading, new one past its 0.5 s fade-in), 1.9 s (old emitter still active) and 2.1 s
// (old emitter in the pool).
TEST_F(AudioWorld, SwitchingMusicFadesTheOldTrackOutOver2SecondsAndReturnsItToThePool) {
    Manager();
    auto menu = Cue({{Tone("Menu", 5.0f)}}, true);
    auto run = Cue({{Tone("Run", 5.0f)}}, true);
    run->fadeInDuration = 0.5f;
    musicChannel->RaisePlayEvent(menu.get(), musicConfig.get(), glm::vec3(0));
    Run(0.1f);
    SoundEmitter* old = manager->MusicEmitter();
    musicChannel->RaisePlayEvent(run.get(), musicConfig.get(), glm::vec3(0));
    SoundEmitter* next = manager->MusicEmitter();
    ASSERT_NE(next, old);
    EXPECT_EQ(next->GetClip()->Name(), "Run");
    Run(1.0f);
    EXPECT_TRUE(old->IsPlaying());
    EXPECT_GT(old->Source()->volume, 0.0f);
    EXPECT_LT(old->Source()->volume, 1.0f);
    EXPECT_FLOAT_EQ(next->Source()->volume, 1.0f) << "the new track has faded in";
    Run(0.9f);
    EXPECT_TRUE(old->gameObject().ActiveSelf()) << "not yet 2 s";
    Run(0.2f);
    EXPECT_FALSE(old->gameObject().ActiveSelf());
    EXPECT_FALSE(old->IsPlaying());
    EXPECT_EQ(manager->Pool()->CountInactive(), 1);
    EXPECT_TRUE(next->IsPlaying());
}

TEST_F(AudioWorld, StopMusicStopsTheTrackAndTheNextTrackTakesItsPlace) {
    Manager();
    auto menu = Cue({{Tone("Menu", 5.0f)}}, true);
    musicChannel->RaisePlayEvent(menu.get(), musicConfig.get(), glm::vec3(0));
    SoundEmitter* e = manager->MusicEmitter();
    EXPECT_TRUE(musicChannel->RaiseStopEvent(AudioCueKey::Invalid, menu.get()));
    EXPECT_FALSE(e->IsPlaying());
    EXPECT_EQ(manager->MusicEmitter(), e) << "the stopped track stays the current one";
    EXPECT_FALSE(musicChannel->RaiseStopEvent(AudioCueKey::Invalid, menu.get()));
    // The same cue is asked for again, which changes nothing while it plays. After a stop it has
    // to start afresh.
    musicChannel->RaisePlayEvent(menu.get(), musicConfig.get(), glm::vec3(0));
    EXPECT_TRUE(manager->MusicEmitter()->IsPlaying());
    // Says that exactly one emitter is outside the pool, whether the new track reused the stopped
    // emitter or had another one made.
    EXPECT_EQ(manager->Pool()->CountAll(), manager->Pool()->CountInactive() + 1)
        << "the stopped track went back to the pool";
}

// All three sounds loop, so none can end by itself during the test and a change of voice state
// comes from the pause alone. The effect and the HUD sound share a mixer group and differ in
// ignoreListenerPause.
TEST_F(AudioWorld, APausedListenerSilencesEffectsButNotMusicOrTheHudsSounds) {
    Manager();
    auto effect = Cue({{Tone("Effect", 3.0f)}}, true);
    auto hud = Cue({{Tone("Hud", 3.0f)}}, true);
    auto track = Cue({{Tone("Music", 3.0f)}}, true);
    AudioCueKey fx = sfxChannel->RaisePlayEvent(effect.get(), effects.get(), glm::vec3(0));
    AudioCueKey ui = sfxChannel->RaisePlayEvent(hud.get(), hudConfig.get(), glm::vec3(0));
    musicChannel->RaisePlayEvent(track.get(), musicConfig.get(), glm::vec3(0));
    Run(0.1f);
    AudioListener::SetPause(world, true);
    Run(0.2f);
    EXPECT_EQ((*Emitters(fx))[0]->Source()->DeviceState(), AudioSource::VoiceState::Paused);
    EXPECT_EQ((*Emitters(ui))[0]->Source()->DeviceState(), AudioSource::VoiceState::Playing);
    EXPECT_EQ(manager->MusicEmitter()->Source()->DeviceState(), AudioSource::VoiceState::Playing);
    AudioListener::SetPause(world, false);
    // The voice state is read after a frame has run, so that the cleared pause has reached the
    // effect's voice.
    world.Frame(kFrame);
    EXPECT_EQ((*Emitters(fx))[0]->Source()->DeviceState(), AudioSource::VoiceState::Playing);
}

TEST_F(AudioWorld, CleanPoolDestroysTheKeptEmittersAndStartsTheKeysAgain) {
    Manager();
    auto cue = Cue({{Tone("A", 0.1f)}});
    sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0));
    // Both 0.1 s clips have ended by now, so the two emitters lie idle in the pool when it is
    // cleaned.
    Run(0.3f);
    ASSERT_EQ(manager->Pool()->CountInactive(), 2);
    manager->CleanPool();
    EXPECT_EQ(manager->Pool()->CountInactive(), 0);
    // Two keys were handed out earlier, so without the restart this one would be 2.
    EXPECT_EQ(sfxChannel->RaisePlayEvent(cue.get(), effects.get(), glm::vec3(0)).Value(), 0);
}

TEST_F(AudioWorld, DestroyedManagerNoLongerAnswers) {
    Manager();
    Destroy(&manager->gameObject());
    // Lets the destruction take effect before the channels are read. Only the channels are used
    // after this, as the manager pointer is stale. The three checks sample a play, a stop and a
    // volume event.
    world.Frame(kFrame);
    EXPECT_TRUE(sfxChannel->OnAudioCuePlayRequested.Empty());
    EXPECT_TRUE(musicChannel->OnAudioCueStopRequested.Empty());
    EXPECT_TRUE(sfxVolume->OnEventRaised.Empty());
}
