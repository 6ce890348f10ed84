#include "scenes/install/audio.h"

#include "game/movement/near_miss.h"
#include "game/ui/in_game/run_summary.h"
#include "game/movement/ride_settings_so.h"

#include <algorithm>
#include <cmath>

#include "game/audio/audio_cue.h"
#include "game/audio/audio_manager.h"
#include "game/audio/countdown_beeps.h"
#include "game/audio/engine_pitch.h"
#include "game/audio/mystery_box_ticks.h"
#include "game/audio/sound_emitter.h"
#include "game/coin/coin_behavior.h"
#include "game/coin/coin_counter.h"
#include "game/gem/gem_counter.h"
#include "game/level/obstacle_model_pool.h"
#include "game/mystery_box/mystery_box.h"
#include "game/power_ups/shield/destroyable.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/movement/kart_controller.h"
#include "game/power_ups/power_up.h"
#include "game/progress/power_up_type.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/camera/camera_brain.h"
#include "platform/game_object.h"
#include "game/core/run_state_machine.h"
#include "game/event_channels/float_event_channel.h"
#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_controller.h"
#include "game/movement/take_damage.h"
#include "scenes/install/addresses.h"

namespace Tolvan::Scenes {

using namespace Platform;
using Audio::AudioCue;
using Audio::CountdownBeeps;
using Audio::EnginePitch;
using Audio::MysteryBoxTicks;

namespace {

// The first component of type T on any object of the scene.
template <class T>
T* FindInScene(Scene& scene) {
    for (auto& obj : scene.Objects())
        if (auto* c = obj->GetComponent<T>()) return c;
    return nullptr;
}

// An AudioCue for the cue at `cue` (under assets/audio/cues) on `holder`.
AudioCue* AddCue(GameObject& holder, const char* cue, const char* configuration, bool music = false) {
    auto* c = holder.AddComponent<AudioCue>();
    c->audioCue = Assets::Shared<Audio::AudioCueSO>(std::string("audio/cues/") + cue);
    c->audioConfiguration = Assets::Shared<Audio::AudioConfigurationSO>(std::string("audio/config/") + configuration);
    c->audioCueEventChannel = Assets::Shared<Audio::AudioCueEventChannelSO>(music ? kMusicCueChannel : kSfxCueChannel);
    return c;
}

GameObject* Holder(Scene& scene, const char* name, Transform* parent = nullptr) {
    GameObject* go = parent ? GameObject::Create(name, *parent) : GameObject::Create(name, &scene);
    go->SetActive(false);
    return go;
}

} // namespace

void InstallAudioManager(Scene& scene) {
    GameObject* obj = Holder(scene, "AudioManager");
    GameObject* emitter = GameObject::Create("SoundEmitter", obj->transform());
    emitter->SetActive(false);
    emitter->AddComponent<AudioSource>()->playOnAwake = false;
    emitter->AddComponent<Audio::SoundEmitter>();

    auto* manager = obj->AddComponent<Audio::AudioManager>();
    manager->soundEmitterTemplate = emitter;
    manager->sfxEventChannel = Assets::Shared<Audio::AudioCueEventChannelSO>(kSfxCueChannel);
    manager->musicEventChannel = Assets::Shared<Audio::AudioCueEventChannelSO>(kMusicCueChannel);
    manager->sfxVolumeEventChannel = Assets::Shared<FloatEventChannel>(kSfxVolumeChannel);
    manager->musicVolumeEventChannel = Assets::Shared<FloatEventChannel>(kMusicVolumeChannel);
    manager->masterVolumeEventChannel = Assets::Shared<FloatEventChannel>(kMasterVolumeChannel);
    manager->audioMixer = Assets::Shared<AudioMixer>("audio/mixer/mixer");
    obj->SetActive(true);
}

namespace {

// Music: the menu's track in the menu state, the run's while riding; the engine under the bike,
// its pitch following the speed. Returns the engine's cue (null without a bike).
AudioCue* AddMusicAndEngine(Scene& scene, GameObject& sounds, Movement::KartController* kart, RunStateMachine* run) {
    AudioCue* menuMusic = AddCue(sounds, "music_menu", "music", true);
    AudioCue* runMusic = AddCue(sounds, "music_run", "music", true);
    AudioCue* engine = nullptr;
    if (kart) {
        GameObject* engineObject = Holder(scene, "EngineSound", &kart->transform());
        engine = AddCue(*engineObject, "engine_loop", "engine");
        engine->followParent = true;
        auto* pitch = engineObject->AddComponent<EnginePitch>();
        pitch->kartController = kart;
        if (auto ride = Assets::Shared<Movement::RideSettingsSO>(kRideSettingsAddress)) {
            pitch->lowSpeed = ride->engineLowSpeed;
            pitch->idlePitch = ride->engineLowPitch;
            pitch->topSpeed = ride->engineTopSpeed;
            pitch->topPitch = ride->engineTopPitch;
        }
        engineObject->SetActive(true);

        kart->onDrift.AddListener(AddCue(sounds, "drift", "sfx_2d"), &AudioCue::PlayAudioCue);
        kart->onBoost.AddListener(AddCue(sounds, "nitro_boost", "sfx_2d"), &AudioCue::PlayAudioCue);
    }
    if (run) {
        run->onMenu.AddListener(menuMusic, &AudioCue::PlayAudioCue);
        run->onRunStarted.AddListener(runMusic, &AudioCue::PlayAudioCue);
        if (engine) run->onRunStarted.AddListener(engine, &AudioCue::PlayAudioCue);
    }
    return engine;
}

// A crash: the bang, and the engine dies away until a revive has put the bike upright.
void AddCrashSounds(GameObject& sounds, PowerUps::Shield::TakeDamage* damage, AudioCue* engine) {
    if (!damage) return;
    damage->onPlayerDying.AddListener(AddCue(sounds, "crash", "sfx_2d"), &AudioCue::PlayAudioCue);
    if (engine) {
        damage->onPlayerDying.AddListener(engine, &AudioCue::StopAudioCue);
        damage->onReviveComplete.AddListener(engine, &AudioCue::PlayAudioCue);
    }
}

// Pickups: every coin template's collection, the counted gems, the new best, the near misses, the
// power-ups switching on.
void AddPickupSounds(Scene& scene, GameObject& sounds) {
    AudioCue* coin = AddCue(sounds, "coin", "sfx_low");
    for (auto& obj : scene.Objects())
        if (auto* behaviour = obj->GetComponent<Coin::CoinBehavior>())
            behaviour->onCoinCollected.AddListener(coin, &AudioCue::PlayAudioCue);
    if (auto* gems = FindInScene<Gem::GemCounter>(scene)) {
        AudioCue* gem = AddCue(sounds, "gem", "sfx_2d");
        gems->onGemIncrease.AddListener([gem](double increase, double) {
            if (increase > 0) gem->PlayAudioCue();
        });
    }
    if (auto* summary = FindInScene<Menus::InGame::RunSummary>(scene))
        summary->onNewBest.AddListener(AddCue(sounds, "new_best", "ui"), &AudioCue::PlayAudioCue);
    if (auto* nearMiss = FindInScene<Movement::NearMiss>(scene))
        nearMiss->onNearMiss.AddListener(AddCue(sounds, "near_miss", "sfx_2d"), &AudioCue::PlayAudioCue);
    AudioCue* powerUpSound = AddCue(sounds, "power_up", "sfx_2d");
    AudioCue* shieldUp = AddCue(sounds, "shield_up", "sfx_2d");
    for (auto& obj : scene.Objects())
        for (auto& c : obj->Components())
            if (auto* powerUp = dynamic_cast<PowerUps::PowerUp*>(c.get())) {
                powerUp->onStartPowerUp.AddListener(powerUpSound, &AudioCue::PlayAudioCue);
                if (powerUp->powerUpSo && powerUp->powerUpSo->powerUpType == PowerUps::PowerUpType::Shield)
                    powerUp->onStartPowerUp.AddListener(shieldUp, &AudioCue::PlayAudioCue);
            }
}

// Rival riders on the road's templates: the warning as their flash starts flickering, a bang
// when one is killed. The cues sit on the templates, so every copy carries its own.
void AddRivalSounds(Scene& scene) {
    for (auto& obj : scene.Objects()) {
        if (auto* flashing = obj->GetComponent<Obstacle::RacingBoy::Flashing>())
            flashing->onFlickeringStart.AddListener(AddCue(*obj, "rival_warning", "sfx_2d"), &AudioCue::PlayAudioCue);
        if (auto* rival = obj->GetComponent<Obstacle::RacingBoy::RacingBoyController>())
            rival->onDead.AddListener(AddCue(*obj, "explosion", "sfx_3d"), &AudioCue::PlayAudioCue);
    }
}

// The shield taking a hit, the missiles setting off; whatever the shield or a rocket blows up
// bangs: the obstacle models carry the cue from the moment they have loaded, before the pools
// make any copy, so every copy carries it too.
void AddBlastSounds(Scene& scene, GameObject& sounds) {
    if (auto* shield = FindInScene<PowerUps::Shield::ShieldBehavior>(scene))
        shield->onShieldHit.AddListener(AddCue(sounds, "shield_hit", "sfx_2d"), &AudioCue::PlayAudioCue);
    if (auto* models = FindInScene<Level::ObstacleModelPool>(scene)) {
        auto bang = [models] {
            for (auto kind : {Level::ObstacleType::Big, Level::ObstacleType::Medium, Level::ObstacleType::Bike})
                for (auto& pool : models->Pools(kind))
                    if (GameObject* model = pool->Template())
                        model->ForEachInHierarchy([](GameObject& go) {
                            auto* target = go.GetComponent<PowerUps::Shield::Destroyable>();
                            if (target && !go.GetComponent<AudioCue>())
                                target->onDestroy.AddListener(AddCue(go, "explosion", "sfx_3d"), &AudioCue::PlayAudioCue);
                        });
        };
        if (models->LoadedCount() == Level::OBSTACLE_TYPE_COUNT)
            bang();
        else
            models->onAllObstaclesLoaded.AddListener(bang);
    }
    for (auto& obj : scene.Objects())
        for (auto& c : obj->Components())
            if (auto* powerUp = dynamic_cast<PowerUps::PowerUp*>(c.get());
                powerUp && powerUp->powerUpSo && powerUp->powerUpSo->powerUpType == PowerUps::PowerUpType::Missile)
                powerUp->onStartPowerUp.AddListener(AddCue(sounds, "missile_launch", "sfx_2d"), &AudioCue::PlayAudioCue);
}

// The mystery box: a tick for every icon its flashing shows, a fanfare for a prize; the HUD's pause
// and its revive countdown.
void AddBoxAndHudSounds(Scene& scene, GameObject& sounds) {
    if (auto* box = FindInScene<Mystery::MysteryBox>(scene)) {
        auto* ticks = sounds.AddComponent<MysteryBoxTicks>();
        ticks->mysteryBox = box;
        ticks->cue = AddCue(sounds, "box_tick", "ui");
        box->onReceiveItem.AddListener(AddCue(sounds, "box_prize", "ui"), &AudioCue::PlayAudioCue);
    }

    // The HUD: its pause holds the game's sounds (music and the HUD's own go on), its revive
    // countdown beeps the seconds away. (Its volume sliders raise the volume channels where the
    // HUD is installed.)
    if (auto* hud = FindInScene<Menus::InGame::InGameUIController>(scene)) {
        hud->onGameAudioPaused.AddListener([hud](bool paused) { AudioListener::SetPause(hud->GetWorld(), paused); });
        auto* beeps = sounds.AddComponent<CountdownBeeps>();
        beeps->controller = hud;
        beeps->cue = AddCue(sounds, "countdown", "ui");
    }
}

} // namespace

void InstallGameplayAudio(Scene& scene) {
    // The ears ride on the camera.
    if (auto* brain = FindInScene<CameraBrain>(scene)) brain->gameObject().AddComponent<AudioListener>();

    GameObject* sounds = Holder(scene, "RideSounds");
    auto* kart = FindInScene<Movement::KartController>(scene);
    AudioCue* engine = AddMusicAndEngine(scene, *sounds, kart, FindInScene<RunStateMachine>(scene));
    AddCrashSounds(*sounds, FindInScene<PowerUps::Shield::TakeDamage>(scene), engine);
    AddPickupSounds(scene, *sounds);
    AddRivalSounds(scene);
    AddBlastSounds(scene, *sounds);
    AddBoxAndHudSounds(scene, *sounds);
    InstallButtonClicks(scene);
    sounds->SetActive(true);
}

void InstallButtonClicks(Scene& scene) {
    for (auto& obj : scene.Objects())
        if (auto* button = obj->GetComponent<Menus::CustomButton>())
            button->onClick.AddListener(AddCue(*obj, "click", "ui"), &AudioCue::PlayAudioCue);
}


void RegisterAudioSceneTypes() {
    Component::Register<MysteryBoxTicks>("MysteryBoxTicks");
    Component::Register<EnginePitch>("EnginePitch");
    Component::Register<CountdownBeeps>("CountdownBeeps");
}

} // namespace Tolvan::Scenes
