/*
 * Hangs the boost, crash and speed effects on the follow camera and the player. InstallEffects
 * adds the components to the camera's object, builds the particle effects from prefabs and
 * subscribes everything to events of the kart, the damage component and the model. The speed line
 * particles are shared: SpeedEffect and SpeedFeel hold the same system.
 */
#include "scenes/install/effects.h"

#include "game/movement/ride_settings_so.h"
#include "game/vfx/speed_feel.h"
#include "platform/assets/assets.h"
#include "scenes/install/addresses.h"
#include "platform/camera/camera_noise_profile.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {
ParticleSystem* BuildEffect(const char* prefab, Scene& scene, Transform& parent) {
    nlohmann::ordered_json node = {{"prefab", prefab}};
    // The prefab's address doubles as the label handed to the loader. The result is null when
    // nothing was built, and also when the built root carries no ParticleSystem.
    GameObject* go = Assets::BuildObject(node, scene, &parent, prefab);
    if (!go) return nullptr;
    go->SetActive(true);
    return go->GetComponent<ParticleSystem>();
}
} // namespace

Effects InstallEffects(const EffectParts& parts) {
    Effects out;
    VirtualCamera* camera = parts.camera;
    Scene* scene = camera ? camera->gameObject().GetScene() : nullptr;
    // Without a camera in a scene and a player to carry the flame nothing is installed, and both
    // pointers in the result stay null.
    if (!camera || !scene || !parts.player) return out;

    if (auto profile = Assets::Shared<CameraNoiseProfile>(kCameraNoiseProfile)) profile->ApplyTo(camera->noise);
    else Log::Warningf("No camera noise profile at '{}'; the camera shakes with its own", kCameraNoiseProfile);

    GameObject& camObject = camera->gameObject();
    out.shake = camObject.AddComponent<Vfx::CameraShake>();
    out.shake->virtualCamera = camera;
    out.shake->fadeInTime = 0.08f;
    if (parts.damage) parts.damage->onHeavyCollisionEnter.AddListener(out.shake, &Vfx::CameraShake::ShakeCamera);

    // Speed lines stream past the camera; the flame burns behind the bike.
    out.speed = camObject.AddComponent<Vfx::SpeedEffect>();
    out.speed->virtualCamera = camera;
    out.speed->speedEffect = BuildEffect(kSpeedLinesPrefab, *scene, camObject.transform());
    // A plain flame until the selected nitro item's own trail has loaded and is reported.
    out.speed->SetUpNitroEffect(BuildEffect(kNitroFlamePrefab, *scene, parts.player->transform()));
    if (parts.model) parts.model->onNitroModelLoaded.AddListener(out.speed, &Vfx::SpeedEffect::SetUpNitroEffect);
    // Between boosts the view and the lines follow the cruising speed.
    if (parts.kart) {
        auto* feel = camObject.AddComponent<Vfx::SpeedFeel>();
        feel->kart = parts.kart;
        feel->virtualCamera = camera;
        // Takes the system built above for SpeedEffect, so this has to come after that assignment.
        feel->speedLines = out.speed->speedEffect;
        // Without the ride settings the component keeps its own default speeds and gain.
        if (auto ride = Assets::Shared<Movement::RideSettingsSO>(kRideSettingsAddress)) {
            feel->lowSpeed = ride->speedFeelLow;
            feel->highSpeed = ride->speedFeelHigh;
            feel->fieldOfViewGain = ride->speedFieldOfViewGain;
        }
        // A boost start and end reach both SpeedFeel and SpeedEffect, since both work on this
        // camera and these lines.
        parts.kart->onBoost.AddListener(feel, &Vfx::SpeedFeel::BoostStarted);
        parts.kart->onBoostComplete.AddListener(feel, &Vfx::SpeedFeel::BoostEnded);
    }
    if (parts.kart) {
        parts.kart->onBoost.AddListener(out.speed, &Vfx::SpeedEffect::PlaySpeedEffect);
        parts.kart->onBoostComplete.AddListener(out.speed, &Vfx::SpeedEffect::StopSpeedEffect);
    }
    return out;
}

} // namespace Tolvan::Scenes
