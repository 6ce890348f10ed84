/*
 * Plays the sounds that the event channels ask for, on emitters borrowed from a pool. A sound
 * effect gets a key in `_soundEmitterVault` with one emitter per clip, and the requester uses that
 * key to stop or finish it. Music has a single current emitter, `_musicSoundEmitter`, and no key.
 * An emitter that reports its end is stopped, taken off these records and given back to the pool,
 * while a destroyed one is just forgotten. The pool is created in Start, so it has to run before a
 * sound can be heard.
 */
#include "game/audio/audio_manager.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace Tolvan::Audio {

using Platform::GameObject;

void AudioManager::OnEnable() { Subscribe(); }

void AudioManager::Start() {
    _poolInitializer = std::make_unique<PoolInitializer>(soundEmitterTemplate, false, POOL_CAPACITY);
    _soundEmitterVault = SoundEmitterVault();
    // A player without saved volumes gets full volume.
    const float sfx = Platform::Prefs::GetFloat("SFXVolume", 1.0f);
    const float music = Platform::Prefs::GetFloat("MusicVolume", 1.0f);
    SetGroupVolume("SFXVolume", sfx);
    SetGroupVolume("MusicVolume", music);
    SetGroupVolume("MasterVolume", 1.0f);
    // Scratch lists shared by all requests; up to eight entries fit without a new allocation.
    _clips.reserve(8);
    _toStop.reserve(8);
}

void AudioManager::OnDestroy() {
    // The channels' listeners hold `this`, so they must be gone before the component is.
    Unsubscribe();
    // Emitters handed out may outlive this component by a moment (they go with their scene).
    for (size_t i = 0; i < _soundEmitterVault.Count(); ++i)
        for (SoundEmitter* e : _soundEmitterVault.ListAt(i)) e->OnEmitterDestroyed.RemoveListener<&AudioManager::ForgetEmitter>(this);
    // The music emitter is in no vault list, so the loop above does not reach it.
    if (_musicSoundEmitter) _musicSoundEmitter->OnEmitterDestroyed.RemoveListener<&AudioManager::ForgetEmitter>(this);
}

void AudioManager::Subscribe() {
    Unsubscribe(); // enabled again: one subscription each
    if (sfxEventChannel) {
        // Lambdas cannot be compared, so the returned id is kept as the only way to remove this
        // listener.
        _sfxPlay = sfxEventChannel->OnAudioCuePlayRequested.AddListener(
            [this](AudioCueSO* c, AudioConfigurationSO* s, glm::vec3 p, GameObject* parent) {
                return PlayAudioCue(c, s, p, parent);
            });
        _sfxStop = sfxEventChannel->OnAudioCueStopRequested.AddListener(
            [this](AudioCueKey k, AudioCueSO* c) { return StopAudioCue(k, c); });
        _sfxFinish = sfxEventChannel->OnAudioCueFinishRequested.AddListener([this](AudioCueKey k) { return FinishAudioCue(k); });
    }
    if (musicEventChannel) {
        _musicPlay = musicEventChannel->OnAudioCuePlayRequested.AddListener(
            [this](AudioCueSO* c, AudioConfigurationSO* s, glm::vec3 p, GameObject* parent) {
                return PlayMusicTrack(c, s, p, parent);
            });
        _musicStop = musicEventChannel->OnAudioCueStopRequested.AddListener(
            [this](AudioCueKey k, AudioCueSO* c) { return StopMusic(k, c); });
    }
    // The volume listeners are found again by object and method and need no stored id.
    if (sfxVolumeEventChannel) sfxVolumeEventChannel->OnEventRaised.AddListener(this, &AudioManager::ChangeSfxVolume);
    if (musicVolumeEventChannel) musicVolumeEventChannel->OnEventRaised.AddListener(this, &AudioManager::ChangeMusicVolume);
    if (masterVolumeEventChannel)
        masterVolumeEventChannel->OnEventRaised.AddListener(this, &AudioManager::ChangeMasterVolume);
}

void AudioManager::Unsubscribe() {
    if (sfxEventChannel) {
        sfxEventChannel->OnAudioCuePlayRequested.RemoveListener(_sfxPlay);
        sfxEventChannel->OnAudioCueStopRequested.RemoveListener(_sfxStop);
        sfxEventChannel->OnAudioCueFinishRequested.RemoveListener(_sfxFinish);
    }
    if (musicEventChannel) {
        musicEventChannel->OnAudioCuePlayRequested.RemoveListener(_musicPlay);
        musicEventChannel->OnAudioCueStopRequested.RemoveListener(_musicStop);
    }
    // AudioCueAction numbers its listeners from 1, so 0 matches none and a repeated call removes
    // nothing.
    _sfxPlay = _sfxStop = _sfxFinish = _musicPlay = _musicStop = 0;
    if (sfxVolumeEventChannel) sfxVolumeEventChannel->OnEventRaised.RemoveListener(this, &AudioManager::ChangeSfxVolume);
    if (musicVolumeEventChannel)
        musicVolumeEventChannel->OnEventRaised.RemoveListener(this, &AudioManager::ChangeMusicVolume);
    if (masterVolumeEventChannel)
        masterVolumeEventChannel->OnEventRaised.RemoveListener(this, &AudioManager::ChangeMasterVolume);
}

// ---- volumes ----

float AudioManager::NormalizedToMixerValue(float normalizedValue) { return (normalizedValue - 1.0f) * 30.0f; }

// The 0 to 1 volume is mapped linearly to the mixer's scale: 1 gives 0, 0.5 gives -15 and 0 gives
// -30.
void AudioManager::SetGroupVolume(const std::string& parameterName, float normalizedVolume) {
    if (!audioMixer || !audioMixer->SetFloat(parameterName, NormalizedToMixerValue(normalizedVolume)))
        Platform::Log::Error("The AudioMixer parameter was not found");
}

// These three change the mixer only; the saved volumes that Start reads are not written here.
void AudioManager::ChangeMasterVolume(float volume) { SetGroupVolume("MasterVolume", volume); }
void AudioManager::ChangeMusicVolume(float volume) { SetGroupVolume("MusicVolume", volume); }
void AudioManager::ChangeSfxVolume(float volume) { SetGroupVolume("SFXVolume", volume); }

// ---- emitters ----

SoundEmitter* AudioManager::TakeEmitter() {
    if (!_poolInitializer) return nullptr; // asked before its first frame
    GameObject* obj = _poolInitializer->GetObject();
    if (!obj) return nullptr;
    // Emitters live under the manager, so that unloading the scene that asked for a sound does not
    // take pooled emitters with it.
    obj->transform().SetParent(&transform(), true);
    auto* emitter = obj->GetComponent<SoundEmitter>();
    if (!emitter) {
        Platform::Log::Error("AudioManager: the sound emitter template has no SoundEmitter");
        // Given back at once, so the object is not lost to the pool.
        _poolInitializer->ReleaseObject(obj);
        return nullptr;
    }
    // Removing first leaves exactly one listener, even on an emitter that has been used before.
    emitter->OnEmitterDestroyed.RemoveListener<&AudioManager::ForgetEmitter>(this);
    emitter->OnEmitterDestroyed.AddListener<&AudioManager::ForgetEmitter>(this);
    return emitter;
}

void AudioManager::ReleaseEmitter(SoundEmitter& emitter) {
    emitter.OnEmitterDestroyed.RemoveListener<&AudioManager::ForgetEmitter>(this);
    // The key is lost here, so a caller that still needs it must copy it beforehand.
    emitter.AudioCueKey = AudioCueKey::Invalid;
    GameObject& obj = emitter.gameObject();
    // The emitter may hang under an object it followed; back under the manager it no longer goes
    // away with that object.
    obj.transform().SetParent(&transform(), true);
    if (_poolInitializer) _poolInitializer->ReleaseObject(&obj);
}

// An emitter that went away with the object it followed: nothing may refer to it any more.
void AudioManager::ForgetEmitter(SoundEmitter& emitter) {
    // The emitter is not released to the pool here, because its object is being destroyed.
    if (_musicSoundEmitter == &emitter) _musicSoundEmitter = nullptr;
    if (EmitterList* list = _soundEmitterVault.Get(emitter.AudioCueKey)) {
        list->erase(std::remove(list->begin(), list->end(), &emitter), list->end());
        // Without its last emitter the key is dropped too, and a later stop for it returns false.
        if (list->empty()) _soundEmitterVault.Remove(emitter.AudioCueKey);
    }
}

// ---- sound effects ----

AudioCueKey AudioManager::PlayAudioCue(AudioCueSO* cue, AudioConfigurationSO* settings, glm::vec3 position,
                                       GameObject* parent) {
    if (!cue || !settings) {
        Platform::Log::Warning("AudioManager: a sound was asked for without a cue or a configuration");
        return AudioCueKey::Invalid;
    }
    cue->GetClips(_clips);
    // The key is registered before the first emitter is taken, so each emitter can be filed under
    // it as it starts.
    const AudioCueKey key = _soundEmitterVault.Add(cue, _soundEmitterVault.NewList());
    for (const Clip& clip : _clips) {
        SoundEmitter* emitter = TakeEmitter();
        // When no further emitter can be had, the clips already started go on and the caller still
        // gets the key to them.
        if (!emitter) break;
        emitter->AudioCueKey = key;
        _soundEmitterVault.Get(key)->push_back(emitter);
        // TakeEmitter has put it under the manager; a sound that follows an object moves to that
        // object. Should the object be destroyed, ForgetEmitter clears the records.
        if (parent) emitter->transform().SetParent(&parent->transform(), true);
        if (cue->fadeIn)
            emitter->FadeInAudioClip(clip, *settings, cue->fadeInDuration);
        else
            emitter->PlayAudioClip(clip, *settings, cue->looping, position);
        // Added once per use; StopAndCleanEmitter takes it off again before the emitter returns to
        // the pool.
        emitter->OnSoundFinishedPlaying.AddListener<&AudioManager::StopAndCleanEmitter>(this);
    }
    return key;
}

bool AudioManager::StopAudioCue(AudioCueKey key, AudioCueSO* cue) {
    EmitterList* list = _soundEmitterVault.Get(key);
    if (!list) return false;
    // Cleaning an emitter changes the registered list: walk a copy.
    _toStop.assign(list->begin(), list->end());
    for (SoundEmitter* emitter : _toStop) {
        // A fading emitter stays in the vault until it reports its end; without a fade, or without
        // a cue, the sound is cut and cleaned at once.
        if (cue && cue->fadeOut)
            emitter->FadeOutAudioClip(cue->fadeOutDuration);
        else
            StopAndCleanEmitter(*emitter);
    }
    return true;
}

bool AudioManager::FinishAudioCue(AudioCueKey key) {
    EmitterList* list = _soundEmitterVault.Get(key);
    if (!list) {
        Platform::Log::Warning("Finishing an AudioCue was requested, but the AudioCue was not found.");
        return false;
    }
    // The key stays registered; each emitter is cleaned up when it reports that its sound has
    // ended.
    for (SoundEmitter* emitter : *list) emitter->Finish();
    return true;
}

void AudioManager::StopAndCleanEmitter(SoundEmitter& emitter) {
    // Both StopAudioCue and the emitter's own end lead here, so the listener goes first and the
    // Stop below cannot start the clean-up a second time.
    emitter.OnSoundFinishedPlaying.RemoveListener<&AudioManager::StopAndCleanEmitter>(this);
    emitter.Stop();
    // Copied now because ReleaseEmitter resets the emitter's key to Invalid.
    const AudioCueKey key = emitter.AudioCueKey;
    ReleaseEmitter(emitter);
    EmitterList* list = _soundEmitterVault.Get(key);
    if (!list) return;
    // Of two emitters under one key, the first to end leaves the list while the other still plays;
    // when that one ends as well, the whole key is removed.
    const bool anyPlaying = std::any_of(list->begin(), list->end(), [](SoundEmitter* e) { return e->IsPlaying(); });
    if (anyPlaying)
        list->erase(std::remove(list->begin(), list->end(), &emitter), list->end());
    else
        _soundEmitterVault.Remove(key);
}

// ---- music ----

AudioCueKey AudioManager::PlayMusicTrack(AudioCueSO* cue, AudioConfigurationSO* configuration, glm::vec3,
                                         GameObject*) {
    if (!cue || !configuration) {
        Platform::Log::Warning("AudioManager: a music track was asked for without a cue or a configuration");
        return AudioCueKey::Invalid;
    }
    if (_musicSoundEmitter && _musicSoundEmitter->IsPlaying()) {
        cue->GetClips(_clips);
        // Asking for the track that is already playing lets it go on without a restart.
        if (!_clips.empty() && _musicSoundEmitter->GetClip() == _clips.front()) return AudioCueKey::Invalid;
        // The old emitter keeps its StopMusicEmitter listener, so it can still return to the pool
        // by itself when its sound ends. The new track takes another emitter, and the two overlap
        // during the fade.
        _musicSoundEmitter->FadeOutAudioClip(MUSIC_FADE_OUT);
    } else if (_musicSoundEmitter) {
        // A stopped track would otherwise never go back to the pool.
        StopMusicEmitter(*_musicSoundEmitter);
    }
    cue->GetClips(_clips);
    if (_clips.empty() || !_clips.front()) {
        // The previous emitter is already fading or released, so there is no current track left to
        // refer to.
        _musicSoundEmitter = nullptr;
        return AudioCueKey::Invalid;
    }
    _musicSoundEmitter = TakeEmitter();
    if (!_musicSoundEmitter) return AudioCueKey::Invalid;
    // Only the first group's clip is used, and the fade-in duration applies whatever the cue's
    // `fadeIn` flag says.
    _musicSoundEmitter->FadeInAudioClip(_clips.front(), *configuration, cue->fadeInDuration);
    _musicSoundEmitter->IgnoreListenerPause();
    _musicSoundEmitter->OnSoundFinishedPlaying.AddListener<&AudioManager::StopMusicEmitter>(this);
    // Invalid even on success: music is controlled through `_musicSoundEmitter`, not through a
    // key.
    return AudioCueKey::Invalid;
}

// Key and cue are ignored because there is one current track at most; false means that none was
// playing.
bool AudioManager::StopMusic(AudioCueKey, AudioCueSO*) {
    if (_musicSoundEmitter && _musicSoundEmitter->IsPlaying()) {
        _musicSoundEmitter->Stop();
        return true;
    }
    return false;
}

void AudioManager::StopMusicEmitter(SoundEmitter& emitter) {
    emitter.OnSoundFinishedPlaying.RemoveListener<&AudioManager::StopMusicEmitter>(this);
    // Cleared only for the current emitter: an old track whose fade ends after the new one began
    // must not make the manager lose the new one.
    if (_musicSoundEmitter == &emitter) _musicSoundEmitter = nullptr;
    emitter.Stop();
    ReleaseEmitter(emitter);
}

void AudioManager::CleanPool() {
    if (_poolInitializer) _poolInitializer->CleanPool();
    // Its lists point to emitters from the pool, so the vault is emptied together with it.
    _soundEmitterVault = SoundEmitterVault();
}

} // namespace Tolvan::Audio
