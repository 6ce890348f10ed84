// The power-ups in the real gameplay scene: each one's start, stop and renew reach its effect and the
// HUD; the damage component's strength shakes the camera; a boost widens the view and lights the
// selected nitro trail through the speed effect.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <unistd.h>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/movement/kart_controller.h"
#include "game/movement/ride_settings_so.h"
#include "game/power_ups/magnet/coin_detector.h"
#include "game/power_ups/missile/missile_spawner.h"
#include "game/power_ups/missile/rocket_propel.h"
#include "game/power_ups/power_up.h"
#include "game/power_ups/power_up_ui_manager.h"
#include "game/power_ups/power_up_usage_ui_updater.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/movement/take_damage.h"
#include "game/progress/player_data_so.h"
#include "game/vfx/camera_shake.h"
#include "game/vfx/shield_effect_trigger.h"
#include "game/vfx/speed_effect.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/world.h"
#include "scenes/booted_game.h"
#include "scenes/online_services.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using PowerUps::PowerUpType;

namespace {

// Boots the game, then drives power-ups and effects by calling Activate or invoking events
// directly, and reads the outcome from other components after a number of frames. SetUp fixes the
// shared ride settings and the player's power-up levels first, because the durations and use
// counts the tests expect are those of level 0. Find and One report a missing object but still
// return null, so tests assert on the pointers they keep before using them.
struct GameplayPowerUps : BootedGame {
    void SetUp() override {
        BootedGame::SetUp();
        // Nothing on the road starts or renews a power-up behind the test's back: the road these
        // tests ride is laid without pickups.
        auto ride = Assets::Shared<Movement::RideSettingsSO>(Scenes::kRideSettingsAddress);
        ASSERT_TRUE(ride);
        // The largest int32_t leaves the spacing rule in place but puts the next pickup out of
        // reach. It is set before the 120 frames below, so they already run under it.
        ride->levelsBetweenPowerUps = std::numeric_limits<int32_t>::max();
        Frames(120);
        // The player owns all three at their first level.
        auto data = Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress);
        ASSERT_TRUE(data);
        // The value is a level counted from zero, so storing 0 gives the first level; it does not
        // mean "not owned".
        for (PowerUpType t : {PowerUpType::CoinMagnet, PowerUpType::Shield, PowerUpType::Missile})
            data->playerData.powerUps[t] = 0;
    }
    PowerUps::PowerUp* Find(PowerUpType type) {
        // Passing true lets the search reach inactive objects as well. Components without a
        // powerUpSo are skipped, and the first one of the wanted kind wins.
        for (auto* p : world->FindObjectsOfType<PowerUps::PowerUp>(true))
            if (p->powerUpSo && p->powerUpSo->powerUpType == type) return p;
        ADD_FAILURE() << "no power-up of kind " << static_cast<int>(type);
        return nullptr;
    }
    template <class T> T* One() {
        T* t = world->FindObjectOfType<T>(true);
        EXPECT_NE(t, nullptr);
        return t;
    }
    size_t Rockets() { return world->FindObjectsOfType<PowerUps::Missile::RocketPropel>().size(); }
};

} // namespace

TEST_F(GameplayPowerUps, TimedPowerUpsActAndShowABarWhileTheyRun) {
    auto* bars = One<PowerUps::PowerUpUIManager>();
    PowerUps::PowerUp* missile = Find(PowerUpType::Missile);
    PowerUps::PowerUp* magnet = Find(PowerUpType::CoinMagnet);
    auto* detector = One<PowerUps::Magnet::CoinDetector>();
    ASSERT_TRUE(bars && missile && magnet && detector);
    EXPECT_FALSE(detector->gameObject().ActiveInHierarchy()) << "the magnet's volume waits for the magnet";
    // The HUD counts down while a run is under way; nothing ends this one.
    One<PowerUps::Shield::TakeDamage>()->SetIsEnable(false);
    // The run has to be under way before anything is activated, as the bars checked below count
    // down only during a run.
    Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
    Frames(10);

    // Rockets are compared with a count taken just before activation, so the check does not depend
    // on the scene starting with none.
    const size_t rocketsBefore = Rockets();
    missile->Activate();
    magnet->Activate();
    Frames(2);
    EXPECT_GT(Rockets(), rocketsBefore) << "the first rocket leaves at once";
    EXPECT_TRUE(detector->gameObject().ActiveInHierarchy());
    EXPECT_NE(bars->Bar("Missile"), nullptr);
    EXPECT_NE(bars->Bar("CoinMagnet"), nullptr);

    // Missile level 0 runs 5 s: then the launches stop, the bar goes; the magnet's 10 s go on.
    Frames(60 * 5 + 10);
    // 2 + 310 = 312 frames have passed since activation, about 5.2 s at 60 a second: just past the
    // missile's 5 s and well short of the magnet's 10 s.
    EXPECT_FALSE(missile->IsActive());
    EXPECT_EQ(bars->Bar("Missile"), nullptr);
    EXPECT_NE(bars->Bar("CoinMagnet"), nullptr);
    Frames(60 * 6); // rockets live 5 s at most; none was launched since the stop
    // Now 312 + 360 = 672 frames, about 11.2 s, have passed. A rocket launched as late as 5 s is
    // gone by 10 s, and the magnet's 10 s are over too, so one wait serves both checks.
    EXPECT_EQ(Rockets(), 0u);
    EXPECT_FALSE(magnet->IsActive());
    EXPECT_FALSE(detector->gameObject().ActiveInHierarchy());
    EXPECT_EQ(bars->Bar("CoinMagnet"), nullptr);
}

TEST_F(GameplayPowerUps, TheShieldTurnsOffDamageShowsItsBubbleAndOneIconPerUse) {
    PowerUps::PowerUp* shield = Find(PowerUpType::Shield);
    auto* behavior = One<PowerUps::Shield::ShieldBehavior>();
    auto* damage = One<PowerUps::Shield::TakeDamage>();
    auto* bubble = One<Vfx::ShieldEffectTrigger>();
    auto* uses = One<PowerUps::PowerUpUsageUIUpdater>();
    // The operands are tested from left to right and stop at the first null, so bubble->shield is
    // read only once bubble is known to exist.
    ASSERT_TRUE(shield && behavior && damage && bubble && uses && bubble->shield);
    // Damage must start enabled; otherwise the check that the shield turns it off would pass
    // without the shield doing anything.
    ASSERT_TRUE(damage->IsEnable());

    shield->Activate();
    Frames(40);
    EXPECT_TRUE(behavior->IsEnable());
    EXPECT_FALSE(damage->IsEnable()) << "nothing kills behind the shield";
    EXPECT_TRUE(bubble->shield->ActiveInHierarchy());
    EXPECT_EQ(uses->ShownCount(), 1) << "level 0 gives one use";

    // The event is raised by hand, so no obstacle or collision is needed. At level 0 a single hit
    // is enough to end the power-up.
    behavior->onShieldHit.Invoke(); // the hit spends the last use
    Frames(40);
    EXPECT_FALSE(shield->IsActive());
    EXPECT_FALSE(behavior->IsEnable());
    EXPECT_TRUE(damage->IsEnable());
    EXPECT_EQ(uses->ShownCount(), 0);
    // The bubble leaves over several frames, so this holds only after the 40 frames above (about
    // 0.67 s), not straight after the hit.
    EXPECT_FALSE(bubble->shield->ActiveInHierarchy()) << "the bubble has shrunk away";
}

TEST_F(GameplayPowerUps, StrengthShakesTheCameraAndABoostWidensTheViewWithTheSelectedTrail) {
    auto* damage = One<PowerUps::Shield::TakeDamage>();
    auto* shake = One<Vfx::CameraShake>();
    auto* speed = One<Vfx::SpeedEffect>();
    auto* kart = One<Movement::KartController>();
    auto* model = One<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_TRUE(damage && shake && speed && kart && model && shake->virtualCamera && speed->virtualCamera);

    // The strength is passed straight to the event, which tests the link from damage to camera
    // without a real crash.
    damage->onHeavyCollisionEnter.Invoke(20.0f);
    Frames(3);
    EXPECT_GT(shake->virtualCamera->noise.amplitudeGain, 0.0f) << "a crash shakes the camera";

    ASSERT_TRUE(model->currentSpawnedNitroEffect);
    ParticleSystem* trail = model->currentSpawnedNitroEffect->GetComponentInChildren<ParticleSystem>(true);
    ASSERT_NE(trail, nullptr);
    // Both sides must be the same particle system object; an equal-looking copy would fail.
    EXPECT_EQ(speed->nitroEffect, trail) << "the selected nitro item's trail, not the stand-in";
    // Read before the boost is invoked, since the check below measures the widening against this
    // value.
    const float before = speed->virtualCamera->lens.fieldOfView;
    kart->onBoost.Invoke();
    Frames(30);
    // Half a second after the boost the view must be more than 5 wider, a margin that a tiny drift
    // cannot meet.
    EXPECT_GT(speed->virtualCamera->lens.fieldOfView, before + 5);
    EXPECT_TRUE(trail->IsPlaying());
    ASSERT_NE(speed->speedEffect, nullptr);
    EXPECT_TRUE(speed->speedEffect->IsPlaying());
    kart->onBoostComplete.Invoke();
    Frames(70);
    // The view eases back, so it gets 70 frames (about 1.2 s) and a tolerance of 0.5. It is
    // compared with the constant, not with the value read before the boost.
    EXPECT_NEAR(speed->virtualCamera->lens.fieldOfView, Vfx::SpeedEffect::NORMAL_FIELD_OF_VIEW, 0.5f);
    EXPECT_FALSE(trail->IsPlaying());
}
