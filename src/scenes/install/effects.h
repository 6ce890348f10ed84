#pragma once
// Scene wiring of the run's look and feel in the gameplay scene: the follow camera shakes on
// scrapes, crashes and explosions (and the device buzzes), a boost widens the view, streams
// speed lines and lights the nitro flame, and between boosts the view and the lines grow with the
// cruising speed.
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/movement/kart_controller.h"
#include "game/movement/take_damage.h"
#include "game/vfx/camera_shake.h"
#include "game/vfx/speed_effect.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"

namespace Tolvan::Scenes {

inline constexpr const char* kCameraNoiseProfile = "effects/camera_noise";
inline constexpr const char* kSpeedLinesPrefab = "effects/speed_lines";
inline constexpr const char* kNitroFlamePrefab = "effects/nitro_flame";

// Filled by name (`{.player = ..., .kart = ...}`): several of its parts share a type.
struct EffectParts {
    Platform::GameObject* player = nullptr;
    Platform::VirtualCamera* camera = nullptr;
    Movement::KartController* kart = nullptr;
    PowerUps::Shield::TakeDamage* damage = nullptr;
    CharacterCustomization::SetUpSelectedPlayerModel* model = nullptr; // reports the selected nitro trail
};

struct Effects {
    Vfx::CameraShake* shake = nullptr;
    Vfx::SpeedEffect* speed = nullptr;
};

Effects InstallEffects(const EffectParts& parts);

} // namespace Tolvan::Scenes
