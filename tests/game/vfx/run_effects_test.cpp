// The run effects: camera shakes from strength signals and explosions, the boost's field of view,
// the shield bubble, a following particle effect, and the device vibration stand-in.
#include <gtest/gtest.h>

#include <vector>

#include "game/vfx/camera_shake.h"
#include "game/vfx/impact_effect.h"
#include "game/vfx/make_other_follow.h"
#include "game/vfx/shield_effect_trigger.h"
#include "game/vfx/speed_effect.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/particles/particle_system.h"
#include "platform/physics/collider.h"
#include "platform/input/vibration.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::Vfx;
using Tolvan::Platform::Vibration;

namespace {
// Steps the run's visual effects at a fixed 60 frames per second and compares camera, scale and
// particle values with the expected curve. The RunEffects fixture owns the world and one virtual
// camera, which the shakes and the speed effect write to and the tests read from. Tweens move only
// when a frame is run, so frame counts stand for time: 12 frames are 0.2 s. Tests wire a
// component, call its trigger method, run frames and read the result.
constexpr float kFrame = 1.0f / 60.0f;

struct RunEffects : ::testing::Test {
    World world;
    VirtualCamera* camera = nullptr;
    std::vector<int> vibrations;

    void SetUp() override {
        Tweens::Install(world);
        camera = GameObject::Create("FollowCamera", world)->AddComponent<VirtualCamera>();
    }
    // The vibration device and the tweens are reached through static calls, so they could outlast
    // the test. The device callback captures this fixture, and running tweens may still point at
    // objects of its world, so both are dropped while the world is alive.
    void TearDown() override {
        Vibration::SetDevice(nullptr);
        Tweens::KillAll();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kFrame);
    }
    // Each call makes a new shaker on its own object, but all of them drive the same camera, so a
    // shake has to end before the next one can be measured.
    CameraShake* Shake(float fadeInTime) {
        auto* shake = GameObject::Create("Shake", world)->AddComponent<CameraShake>();
        shake->virtualCamera = camera;
        shake->fadeInTime = fadeInTime;
        return shake;
    }
    // Follows the amplitude gain frame by frame for `seconds`.
    std::vector<float> Gains(float seconds) {
        std::vector<float> out;
        // Adding 0.5 rounds to the nearest frame; plain truncation could lose one when the float
        // product falls just short of a whole number.
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            world.Frame(kFrame);
            // Sampled after the frame, so entry i is the gain after i + 1 frames: g[11] belongs to
            // the 12th frame.
            out.push_back(camera->noise.amplitudeGain);
        }
        return out;
    }
};

float Max(const std::vector<float>& v) {
    // Starts from 0, which is also the result for an empty list.
    float m = 0;
    for (float x : v) m = std::max(m, x);
    return m;
}

// The gain in the frame the fall starts: the fall tween takes its first step in that frame.
float FirstFallStep(float intensity, float fall) {
    // For a fall of 0.4 s one frame is 1/24 of the way. The gain has therefore already dropped a
    // little in the frame that reaches the peak, and no sample shows the full intensity.
    return intensity * (1 - EaseValue(Tweens::DefaultEase(), kFrame / fall));
}
} // namespace

TEST_F(RunEffects, StrengthSignalsShakeWithTheirIntensity) {
    struct Case {
        float velocityX, intensity;
    };
    // The expected values lie on one line with 1/15 of gain per unit of velocity: 2.1667 + 5/15 =
    // 2.5 and 2.1667 + 20/15 = 3.5. A velocity of 0 still shakes.
    for (const Case c : {Case{5, 2.5f}, Case{20, 3.5f}, Case{0, 2.1667f}}) {
        EXPECT_NEAR(CameraShake::CrashIntensity(c.velocityX), c.intensity, 1e-3f);
        CameraShake* shake = Shake(0.2f);
        shake->ShakeCamera(c.velocityX);
        EXPECT_FLOAT_EQ(camera->noise.frequencyGain, 2);
        // Rise and fall take 0.2 + 0.4 = 0.6 s, so after 1 s the gain is back at 0 and the next
        // case starts from rest.
        const std::vector<float> g = Gains(1.0f);
        // The fall starts from the intensity in the 12th frame (fadeInTime 0.2 s).
        EXPECT_NEAR(g[11], FirstFallStep(c.intensity, 0.4f), 1e-3f) << "strength " << c.velocityX;
        EXPECT_LT(Max(g), c.intensity);
        EXPECT_FLOAT_EQ(camera->noise.amplitudeGain, 0);
    }
}

TEST_F(RunEffects, ShakeRisesOverFadeInAndFallsOverItsFallTime) {
    struct Case {
        bool explosion;
        float fall;
    };
    for (const Case c : {Case{false, 0.4f}, Case{true, 0.6f}}) {
        CameraShake* shake = Shake(0.25f);
        if (c.explosion) shake->ExplodeCamera(3);
        else shake->ShakeCamera(5);
        const float full = c.explosion ? 3.0f : 2.5f;
        // The extra 0.2 s keeps the last indexes read below inside the list.
        const std::vector<float> g = Gains(0.25f + c.fall + 0.2f);
        // 15 frames of rise (the 15th reaches full and the fall takes its first step from there)...
        for (int i = 1; i < 14; ++i) EXPECT_GT(g[i], g[i - 1]);
        // g[13] is the gain after 14 of the 15 rising frames, so the ease is taken at 14/15 of the
        // way.
        EXPECT_NEAR(g[13], full * EaseValue(Tweens::DefaultEase(), 14 * kFrame / 0.25f), 1e-3f);
        EXPECT_NEAR(g[14], FirstFallStep(full, c.fall), 1e-3f);
        // ...then the fall: 0 exactly fadeInTime + fall after the start.
        const int fallFrames = static_cast<int>(c.fall * 60 + 0.5f);
        // A fall of 0.4 s has 24 steps, the first of them in g[14]. The last is then in g[37],
        // while g[36] is still above 0; for 0.6 s the pair is g[48] and g[49].
        EXPECT_GT(g[14 + fallFrames - 2], 0.0f);
        EXPECT_FLOAT_EQ(g[14 + fallFrames - 1], 0.0f) << "fall " << c.fall;
    }
}

TEST_F(RunEffects, DesktopShakesWithoutVibratingAndAPhoneVibrates) {
    CameraShake* shake = Shake(0.1f);
    shake->ShakeCamera(5); // no device: nothing vibrates, and no gamepad is open here
    EXPECT_GT(Max(Gains(0.2f)), 2.0f);
    Vibration::SetDevice([this](int ms) { vibrations.push_back(ms); });
    shake->ShakeCamera(5);
    shake->ExplodeCamera(2);
    // 50 ms for the shake and 100 ms for the explosion, in call order. No frame runs in between,
    // so the vibration is sent by the call itself. The shake made before the device was set left
    // nothing behind.
    EXPECT_EQ(vibrations, (std::vector<int>{50, 100}));
    EXPECT_TRUE(Vibration::Initialized());
}

TEST_F(RunEffects, SpeedEffectTweensTheViewFromFixedEndsAndPlaysTheParticles) {
    GameObject* holder = GameObject::Create("Effects", world);
    // Inactive while it is put together, so that the component is first enabled with its camera
    // and particle systems already set.
    holder->SetActive(false);
    auto* lines = GameObject::Create("SpeedLines", holder->transform())->AddComponent<ParticleSystem>();
    lines->playOnAwake = false;
    auto* flame = GameObject::Create("Flame", holder->transform())->AddComponent<ParticleSystem>();
    flame->playOnAwake = false;
    auto* speed = holder->AddComponent<SpeedEffect>();
    speed->virtualCamera = camera;
    speed->speedEffect = lines;
    speed->nitroEffect = flame;
    holder->SetActive(true);
    Frames(1);
    // The flame of the nitro item arrives later; it is the one that plays.
    auto* loaded = GameObject::Create("LoadedFlame", holder->transform())->AddComponent<ParticleSystem>();
    loaded->playOnAwake = false;
    speed->SetUpNitroEffect(loaded);

    // 70 is neither end of the tween, so the check for 80 right after the call proves that the
    // start is set and not taken from the current view.
    camera->lens.fieldOfView = 70; // wherever it is, a stop starts from 80
    speed->StopSpeedEffect();
    EXPECT_FLOAT_EQ(camera->lens.fieldOfView, 80);
    Frames(60);
    EXPECT_NEAR(camera->lens.fieldOfView, 60, 1e-3f);

    speed->PlaySpeedEffect();
    EXPECT_FLOAT_EQ(camera->lens.fieldOfView, 60);
    EXPECT_TRUE(lines->IsPlaying());
    EXPECT_TRUE(loaded->IsPlaying());
    // SetUpNitroEffect replaced the flame wired at the start; playing both would show two flames.
    EXPECT_FALSE(flame->IsPlaying());
    Frames(30);
    // Half the frames have run, and the view must have covered more than a quarter of the way from
    // 60 to 80.
    EXPECT_GT(camera->lens.fieldOfView, 65);
    Frames(30);
    EXPECT_NEAR(camera->lens.fieldOfView, 80, 1e-3f);
    speed->StopSpeedEffect();
    // Emission has to end with the call, before another frame; whether the systems still count as
    // playing is not asked.
    EXPECT_FALSE(lines->IsEmitting());
    EXPECT_FALSE(loaded->IsEmitting());
}

TEST_F(RunEffects, ShieldBubbleGrowsAndShrinksAway) {
    GameObject* rider = GameObject::Create("Rider", world);
    GameObject* bubble = GameObject::Create("Bubble", rider->transform());
    auto* trigger = rider->AddComponent<ShieldEffectTrigger>();
    trigger->shield = bubble;
    // The first frame hides the bubble and sets its scale to 0, so the first activation grows it
    // from nothing.
    Frames(1);
    EXPECT_FALSE(bubble->ActiveSelf());
    EXPECT_EQ(bubble->transform().LocalScale(), glm::vec3(0));
    trigger->ActivateShield();
    EXPECT_TRUE(bubble->ActiveSelf());
    Frames(31);
    EXPECT_NEAR(bubble->transform().LocalScale().x, 2.5f, 1e-4f);
    trigger->DeactivateShield();
    // Ten frames are too few for the shrink to end, so the bubble is still active.
    Frames(10);
    EXPECT_TRUE(bubble->ActiveSelf());
    // Up again before the shrink ended: the bubble stays and grows back.
    trigger->ActivateShield();
    // Long enough for the interrupted shrink to have ended too. If its end still took effect, the
    // bubble would be switched off here.
    Frames(31);
    EXPECT_TRUE(bubble->ActiveSelf());
    EXPECT_NEAR(bubble->transform().LocalScale().x, 2.5f, 1e-4f);
    trigger->DeactivateShield();
    Frames(31);
    EXPECT_FALSE(bubble->ActiveSelf());
    EXPECT_NEAR(bubble->transform().LocalScale().x, 0, 1e-4f);
}

TEST_F(RunEffects, MakeOtherFollowKeepsItsEffectAboveAndAhead) {
    auto* trail = GameObject::Create("Trail", world)->AddComponent<ParticleSystem>();
    trail->playOnAwake = false;
    trail->gameObject().SetActive(false);
    GameObject* bike = GameObject::Create("Bike", world);
    bike->SetActive(false);
    bike->AddComponent<MakeOtherFollow>()->target = trail;
    bike->SetActive(true);
    // Enabling the bike switches the trail on and plays it, although playOnAwake is off and the
    // trail is not its child.
    EXPECT_TRUE(trail->gameObject().ActiveSelf());
    EXPECT_TRUE(trail->IsPlaying());
    bike->transform().SetPosition({2, 1, 50});
    // The position is copied in a frame, not by SetPosition. The offset is 0.6 up and 0.3 ahead:
    // {2, 1, 50} becomes {2, 1.6, 50.3}.
    Frames(1);
    const glm::vec3 p = trail->transform().Position();
    EXPECT_NEAR(p.x, 2, 1e-5f);
    EXPECT_NEAR(p.y, 1.6f, 1e-5f);
    EXPECT_NEAR(p.z, 50.3f, 1e-4f);
    bike->SetActive(false);
    EXPECT_FALSE(trail->gameObject().ActiveSelf());
}

TEST_F(RunEffects, ImpactEffectPlaysOnlyForThePlayer) {
    GameObject* gate = GameObject::Create("Gate", world);
    gate->SetActive(false);
    auto* burst = GameObject::Create("Burst", gate->transform())->AddComponent<ParticleSystem>();
    burst->playOnAwake = false;
    // One burst per hit, so IsPlaying can only come from the trigger.
    burst->looping = false;
    gate->AddComponent<ImpactEffect>()->impactEffect = burst;
    gate->SetActive(true);
    GameObject* other = GameObject::Create("Car", world);
    auto* otherBox = other->AddComponent<BoxCollider>();
    // The callback is called directly with a collider, so no physics step or overlap is needed.
    // The car has no Player tag and must be ignored.
    gate->GetComponent<ImpactEffect>()->OnTriggerEnter(*otherBox);
    EXPECT_FALSE(burst->IsPlaying());
    GameObject* rider = GameObject::Create("Rider", world);
    rider->SetTag("Player");
    gate->GetComponent<ImpactEffect>()->OnTriggerEnter(*rider->AddComponent<BoxCollider>());
    EXPECT_TRUE(burst->IsPlaying());
}
