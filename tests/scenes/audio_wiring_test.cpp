// The game's sounds in its scenes: menu music in the menu state, the run's music and the engine
// while riding, and the ride's effects on their hooks, all through the real audio manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

#include "game/audio/audio_manager.h"
#include "game/audio/sound_emitter.h"
#include "game/coin/coin_behavior.h"
#include "game/event_channels/float_event_channel.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/movement/kart_controller.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/booted_game.h"
#include "game/audio/engine_pitch.h"
#include "scenes/install/audio.h"
#include "scenes/online_services.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_controller.h"
#include "game/movement/take_damage.h"
#include "game/level/obstacle_model_pool.h"
#include "game/mystery_box/mystery_box.h"
#include "game/power_ups/shield/destroyable.h"
#include "game/power_ups/power_up.h"
#include "game/power_ups/power_up_so.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// The fixture's helpers look up emitters, buttons and the manager in the world at the moment of
// each call, so they also see emitters and copies made during a test. Clips are told apart by name
// alone.
struct GameSounds : BootedGame {
    // Runs once the preferences file is open and before the world is built, so the game boots with
    // this value already stored. A music volume of 0.5 should show up in the mixer as -15 dB.
    void BeforeBoot() override { Prefs::SetFloat("MusicVolume", 0.5f); }
    Audio::AudioManager* Manager() { return world->FindObjectOfType<Audio::AudioManager>(); }
    // The clips of every emitter that plays now.
    std::vector<std::string> Playing() {
        std::vector<std::string> names;
        for (auto* e : world->FindObjectsOfType<Audio::SoundEmitter>())
            if (e->IsPlaying() && e->GetClip()) names.push_back(e->GetClip()->Name());
        return names;
    }
    // One emitter with the clip is enough, and its own IsPlaying decides. An emitter held by the
    // listener's pause still counts as playing here; StateOf tells the two apart.
    bool Plays(const std::string& clip) {
        auto p = Playing();
        return std::find(p.begin(), p.end(), clip) != p.end();
    }
    // The device state of the emitter that plays `clip` (None when no emitter has it).
    AudioSource::VoiceState StateOf(const std::string& clip) {
        // The first playing emitter with the clip answers. If several play the same clip, the
        // state of the others is not seen.
        for (auto* e : world->FindObjectsOfType<Audio::SoundEmitter>())
            if (e->IsPlaying() && e->GetClip() && e->GetClip()->Name() == clip) return e->Source()->DeviceState();
        return AudioSource::VoiceState::None;
    }
    // Invokes the button's hook directly, without pointer input, on the first button of that name.
    // A missing button is recorded as a failure, but the calling test runs on.
    void Click(const std::string& buttonName) {
        for (auto* b : world->FindObjectsOfType<Menus::CustomButton>())
            if (b->gameObject().Name() == buttonName) {
                b->onClick.Invoke();
                return;
            }
        ADD_FAILURE() << "no button " << buttonName;
    }
    float Mixer(const char* parameter) {
        // Starts at 1, a level that no test here expects, so a parameter the mixer does not fill
        // in cannot match by chance.
        float db = 1;
        EXPECT_TRUE(Manager()->audioMixer->GetFloat(parameter, db));
        return db;
    }
};

} // namespace

TEST_F(GameSounds, MenuMusicInTheMenuThenTheRunsMusicTheEngineAndTheRidesEffects) {
    Frames(120);
    Audio::AudioManager* manager = Manager();
    ASSERT_TRUE(manager);
    float musicDb = 0;
    ASSERT_TRUE(manager->audioMixer->GetFloat("MusicVolume", musicDb));
    EXPECT_FLOAT_EQ(musicDb, -15) << "the stored music volume reached the mixer";
    ASSERT_TRUE(manager->MusicEmitter());
    EXPECT_EQ(manager->MusicEmitter()->GetClip()->Name(), "music_menu");
    EXPECT_EQ(manager->MusicEmitter()->Source()->DeviceState(), AudioSource::VoiceState::Playing);
    EXPECT_TRUE(AudioListener::Active(*world)) << "the camera hears";

    Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
    Frames(30); // half a second: the bike is away but nowhere near the first obstacle
    EXPECT_EQ(manager->MusicEmitter()->GetClip()->Name(), "music_run");
    EXPECT_TRUE(Plays("engine_loop")) << ::testing::PrintToString(Playing());
    // Both tracks have to play at once here: MusicEmitter already gives the run's track while the
    // emitter of the menu track is still fading.
    EXPECT_TRUE(Plays("music_menu")) << "the menu track fades out under the run's";

    auto* kart = world->FindObjectOfType<Movement::KartController>();
    ASSERT_TRUE(kart);
    auto* engine = world->FindObjectOfType<Audio::EnginePitch>();
    ASSERT_TRUE(engine);
    AudioSource* engineSource = nullptr;
    // Looks only at direct children of the engine's transform, and the last one that has a source
    // wins.
    for (Transform* c : engine->transform().Children())
        if (auto* s = c->gameObject().GetComponent<AudioSource>()) engineSource = s;
    ASSERT_TRUE(engineSource) << "the engine's emitter rides with the bike";
    EXPECT_GT(kart->CurrentSpeed(), 1.0f);
    EXPECT_FLOAT_EQ(engineSource->pitch, engine->Pitch());
    // Strictly above idle: a pitch stuck at idlePitch could still equal Pitch() on the line
    // before, so this check is what shows that the speed has an effect.
    EXPECT_GT(engineSource->pitch, engine->idlePitch) << "the pitch follows the speed";

    // The hooks are invoked by hand, so the test does not depend on the bike really drifting or
    // boosting in its first half second.
    kart->onDrift.Invoke();
    kart->onBoost.Invoke();
    GameObject* coinTemplate = nullptr;
    // Takes the first object with a CoinBehavior in any scene. The loops run on to the end, but
    // the null check keeps the first find.
    for (auto& s : world->Scenes())
        for (auto& o : s->Objects())
            if (o->GetComponent<Coin::CoinBehavior>() && !coinTemplate) coinTemplate = o.get();
    ASSERT_TRUE(coinTemplate);
    GameObject* coin = Instantiate(*coinTemplate);
    // Fires the hook of the copy, not of the template, so the sound is heard only if the wiring
    // holds for copies too.
    coin->GetComponent<Coin::CoinBehavior>()->onCoinCollected.Invoke();
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(Plays("drift"));
    EXPECT_TRUE(Plays("nitro_boost"));
    EXPECT_TRUE(Plays("coin")) << "a copied coin keeps the template's sound";

    auto* damage = world->FindObjectOfType<PowerUps::Shield::TakeDamage>();
    ASSERT_TRUE(damage);
    damage->onPlayerDying.Invoke();
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(Plays("crash"));
    // Thirty frames, half a second, is the time the engine's fade-out is given before its emitter
    // must have stopped.
    Frames(30);
    EXPECT_FALSE(Plays("engine_loop")) << "the engine fades out after the crash";
}

TEST_F(GameSounds, TheVolumeChannelsReachTheMixer) {
    Frames(120);
    Audio::AudioManager* manager = Manager();
    ASSERT_TRUE(manager);
    // Three different values, so that channels wired to the wrong parameter would show: 0 gives
    // -30 dB, 1 gives 0 dB and 0.5 gives -15 dB.
    Assets::Shared<FloatEventChannel>(Scenes::kSfxVolumeChannel)->RaiseEvent(0);
    Assets::Shared<FloatEventChannel>(Scenes::kMusicVolumeChannel)->RaiseEvent(1);
    Assets::Shared<FloatEventChannel>(Scenes::kMasterVolumeChannel)->RaiseEvent(0.5f);
    // The results of GetFloat are not checked below. A read that fails leaves the 1, which matches
    // none of the expected levels.
    float sfx = 1, music = 1, master = 1;
    manager->audioMixer->GetFloat("SFXVolume", sfx);
    manager->audioMixer->GetFloat("MusicVolume", music);
    manager->audioMixer->GetFloat("MasterVolume", master);
    EXPECT_FLOAT_EQ(sfx, -30);
    EXPECT_FLOAT_EQ(music, 0);
    EXPECT_FLOAT_EQ(master, -15);
}

TEST_F(GameSounds, EveryCopyOfARivalRiderWarnsAsItsFlashFlickersAndBangsWhenKilled) {
    Frames(120);
    Scene* road = world->CreateScene("rivals", "rivals");
    GameObject* rival = GameObject::Create("RacingBoy", road);
    // The template stays inactive for the whole test; only its copy is switched on and has its
    // hooks fired.
    rival->SetActive(false);
    rival->AddComponent<Obstacle::RacingBoy::Flashing>();
    rival->AddComponent<Obstacle::RacingBoy::RacingBoyController>();
    // The order matters: the sounds are installed once both components are on the template and
    // before it is copied, so the copy has to get its sounds from the template.
    Scenes::InstallGameplayAudio(*road);
    GameObject* copy = Instantiate(*rival);
    copy->SetActive(true);
    world->Frame(1.0f / 60.0f);
    copy->GetComponent<Obstacle::RacingBoy::Flashing>()->onFlickeringStart.Invoke();
    copy->GetComponent<Obstacle::RacingBoy::RacingBoyController>()->onDead.Invoke();
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(Plays("rival_warning"));
    EXPECT_TRUE(Plays("explosion"));
}

TEST_F(GameSounds, TheHudsPauseHoldsTheRideButNotTheMusicOrTheClicksAndItsSlidersSetTheMixerAsTheyMove) {
    Frames(120);
    Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
    Frames(30);
    auto* hud = world->FindObjectOfType<Menus::InGame::InGameUIController>();
    ASSERT_TRUE(hud);
    ASSERT_TRUE(hud->sfxSlider && hud->musicSlider);
    // Makes sure the engine is really sounding before the pause, so that Paused further down is a
    // change of state.
    ASSERT_EQ(StateOf("engine_loop"), AudioSource::VoiceState::Playing);

    Click("PauseButton");
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(AudioListener::Pause(*world));
    // Paused, not None: the emitter keeps its clip and still counts as playing, which is why
    // StateOf finds it and why it can go on after Resume.
    EXPECT_EQ(StateOf("engine_loop"), AudioSource::VoiceState::Paused);
    EXPECT_EQ(StateOf("music_run"), AudioSource::VoiceState::Playing);
    EXPECT_EQ(StateOf("click"), AudioSource::VoiceState::Playing) << "the button's own click is heard while paused";

    struct Move {
        UI::Slider* slider;
        float value;
        const char* parameter;
        float db;
    };
    // No frame runs between moving a slider and reading the mixer, so the level must change within
    // SetValue itself. The last row leaves the effects slider at 0, the value looked up in the
    // preferences at the end of the test.
    for (const Move& m : {Move{hud->sfxSlider, 0.5f, "SFXVolume", -15}, Move{hud->musicSlider, 0.0f, "MusicVolume", -30},
                          Move{hud->musicSlider, 1.0f, "MusicVolume", 0}, Move{hud->sfxSlider, 0.0f, "SFXVolume", -30}}) {
        m.slider->SetValue(m.value);
        EXPECT_FLOAT_EQ(Mixer(m.parameter), m.db) << m.parameter << " at " << m.value;
    }

    Click("Resume");
    world->Frame(1.0f / 60.0f);
    EXPECT_FALSE(AudioListener::Pause(*world));
    EXPECT_EQ(StateOf("engine_loop"), AudioSource::VoiceState::Playing);
    // The fallback is 1, so a value that was never stored would fail here instead of passing as 0.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 1), 0) << "the moved slider is kept";
}

TEST_F(GameSounds, TheReviveCountdownBeepsOnceForEachOfItsSeconds) {
    Frames(120); // in the menu: no crash of the ride may start the countdown again
    auto* hud = world->FindObjectOfType<Menus::InGame::InGameUIController>();
    ASSERT_TRUE(hud);
    hud->ShowReviveScreen();
    int beeps = 0;
    bool was = false;
    // One second longer than the countdown, so a beep too many would be counted as well. A
    // countdown of N seconds gives N * 60 + 60 frames.
    const int frames = static_cast<int>((Menus::InGame::InGameUIController::REVIVE_COUNTDOWN + 1) * 60);
    for (int i = 0; i < frames; ++i) {
        world->Frame(1.0f / 60.0f);
        const bool now = Plays("countdown");
        // Counts only the change from silent to playing, so a beep that lasts several frames
        // counts once: silent, playing, playing, silent, playing makes two. Beeps need at least
        // one silent frame between them to be told apart.
        if (now && !was) ++beeps;
        was = now;
    }
    EXPECT_EQ(beeps, static_cast<int>(Menus::InGame::InGameUIController::REVIVE_COUNTDOWN));
    EXPECT_FALSE(hud->CountdownRunning());
}

TEST_F(GameSounds, TheMenusButtonsClickAndItsSettingsSlidersSetTheMixer) {
    Frames(120);
    Click("Settings");
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(Plays("click")) << ::testing::PrintToString(Playing());
    UI::Slider* sfx = nullptr;
    UI::Slider* music = nullptr;
    for (auto* s : world->FindObjectsOfType<UI::Slider>()) {
        // The HUD has volume sliders of its own, so the search is limited to the menu's scene. The
        // null check comes first because the scene's name is read through the pointer.
        if (!s->gameObject().GetScene() || s->gameObject().GetScene()->Name() != "main_menu_ui") continue;
        if (s->gameObject().Name() == "SfxSlider") sfx = s;
        if (s->gameObject().Name() == "MusicSlider") music = s;
    }
    ASSERT_TRUE(sfx && music);
    sfx->SetValue(0.5f);
    music->SetValue(0.0f);
    EXPECT_FLOAT_EQ(Mixer("SFXVolume"), -15);
    EXPECT_FLOAT_EQ(Mixer("MusicVolume"), -30);
}

TEST_F(GameSounds, TheShieldsHitAnObstacleBlownUpAndTheMissilesSettingOffSound) {
    Frames(120);
    Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
    Frames(10);
    auto* shield = world->FindObjectOfType<PowerUps::Shield::ShieldBehavior>(true);
    PowerUps::PowerUp* missilePowerUp = nullptr;
    // A power-up without its settings object is skipped before its type is read. If several are of
    // the missile kind, the last one found is used.
    for (auto* p : world->FindObjectsOfType<PowerUps::PowerUp>(true))
        if (p->powerUpSo && p->powerUpSo->powerUpType == PowerUps::PowerUpType::Missile) missilePowerUp = p;
    auto* models = world->FindObjectOfType<Level::ObstacleModelPool>(true);
    ASSERT_TRUE(shield && missilePowerUp && models);
    // All models must be loaded before the pools are searched below, or an obstacle that can be
    // blown up might be missed.
    ASSERT_EQ(models->LoadedCount(), Level::OBSTACLE_TYPE_COUNT);
    // A copy out of an obstacle pool, as the road places one.
    PowerUps::Shield::Destroyable* obstacle = nullptr;
    // Medium models are tried before big ones. Copies that have no Destroyable go back to their
    // pool; the first that has one is kept, and the !obstacle condition then ends the search for
    // both kinds.
    for (auto kind : {Level::ObstacleType::Medium, Level::ObstacleType::Big})
        for (int i = 0; i < models->GetModelCount(kind) && !obstacle; ++i)
            if (GameObject* copy = models->GetFromPool(i, kind)) {
                obstacle = copy->GetComponent<PowerUps::Shield::Destroyable>();
                if (!obstacle) models->ReleaseToPool(copy, kind);
            }
    ASSERT_TRUE(obstacle) << "an obstacle model that can be blown up";
    struct Case {
        const char* clip;
        std::function<void()> fire;
    };
    // Each clip must be silent just before its trigger and playing one frame later, so a sound
    // left over from an earlier row cannot pass for this one. The lambdas capture by reference and
    // run while those locals are still alive.
    for (const Case& c : {Case{"shield_hit", [&] { shield->onShieldHit.Invoke(); }},
                          Case{"explosion", [&] { obstacle->Destroy(); }},
                          Case{"missile_launch", [&] { missilePowerUp->onStartPowerUp.Invoke(); }}}) {
        EXPECT_FALSE(Plays(c.clip)) << c.clip;
        c.fire();
        world->Frame(1.0f / 60.0f);
        EXPECT_TRUE(Plays(c.clip)) << c.clip;
    }
}

TEST_F(GameSounds, TheMysteryBoxTicksForEveryIconItFlashesAndSoundsAPrize) {
    Frames(120);
    Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
    Frames(10);
    auto* box = world->FindObjectOfType<Mystery::MysteryBox>(true);
    ASSERT_TRUE(box && box->display);
    box->Open();
    int ticks = 0, iconsShown = 0;
    bool was = false;
    const Transform* lastIcon = nullptr;
    float lastScale = 0;
    // Four seconds of frames: the three seconds of flashing and one to spare.
    for (int i = 0; i < 4 * 60; ++i) {
        world->Frame(1.0f / 60.0f);
        const bool now = Plays("box_tick");
        // Counted at the start of each tick, so one that sounds over several frames is not counted
        // again.
        if (now && !was) ++ticks;
        was = now;
        // Every showing of an icon, seen from the box's display.
        const Transform* icon = nullptr;
        for (const Transform* t : box->display->Children())
            if (t->gameObject().ActiveSelf()) icon = t;
        // The same icon can come up twice in a row, so a drop in its scale also counts as a new
        // showing: scales of 0.8, 1.0 and then 0.2 on one icon add one at the drop. This relies on
        // an icon not shrinking while it is shown.
        if (icon && (icon != lastIcon || icon->LocalScale().x < lastScale)) ++iconsShown;
        lastIcon = icon;
        // With no icon active both memories are cleared, so the next icon counts as new even if it
        // is the same one.
        lastScale = icon ? icon->LocalScale().x : 0;
    }
    // Without this lower bound, a box that never flashed and never ticked would pass the
    // comparison below as 0 equal to 0.
    EXPECT_GE(iconsShown, 10) << "three seconds of flashing";
    EXPECT_EQ(ticks, iconsShown);
    box->onReceiveItem.Invoke();
    world->Frame(1.0f / 60.0f);
    EXPECT_TRUE(Plays("box_prize"));
}
