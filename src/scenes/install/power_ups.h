#pragma once
// Scene wiring of the power-ups and pickups in the gameplay scene: each power-up's start, stop and
// renew hooks reach its effect (shield bubble and shield, missile launcher, coin magnet) and the
// HUD (bars and shield icons); the mystery box with its prizes and their grants; the bonus run and
// its trigger template for the road; and the run effects of the effects installer.
#include <memory>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/coin/coin_counter.h"
#include "game/core/origin_rebase.h"
#include "game/gem/gem_counter.h"
#include "game/movement/kart_controller.h"
#include "game/movement/take_damage.h"
#include "game/progress/player_data_so.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/transform.h"
#include "scenes/install/road.h"

namespace Tolvan::Scenes {

inline constexpr const char* kShieldBubblePrefab = "power_ups/shield_bubble";
inline constexpr const char* kRocketPrefab = "power_ups/rocket";
inline constexpr const char* kCoinDetectorPrefab = "power_ups/coin_detector";
inline constexpr const char* kMysteryBoxPanelPrefab = "mystery_box/mystery_box_panel";
inline constexpr const char* kBonusRunTriggerPrefab = "levels/pickups/bonus_run";

// Filled by name (`{.player = ..., .kart = ...}`): several of its parts share a type.
struct PowerUpParts {
    Platform::GameObject* player = nullptr; // the bike body
    Platform::VirtualCamera* camera = nullptr;
    Movement::KartController* kart = nullptr;
    PowerUps::Shield::TakeDamage* damage = nullptr;
    Platform::GameObject* powerUpList = nullptr; // one PowerUp per kind
    Road* road = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Gem::GemCounter* gems = nullptr;
    Platform::Transform* hud = nullptr;     // the HUD's group shown while riding
    Platform::Transform* hudSlot = nullptr; // the HUD's list for the bars and shield icons; top corners without it
    OriginRebase* origin = nullptr;
    Platform::LayerMask obstacleLayer = 0; // what the shield and the rockets blow up
    CharacterCustomization::SetUpSelectedPlayerModel* model = nullptr; // the rider's selected items
};

// What was built, for the diagnostics (the autopilot's counts).
struct PowerUpScene {
    Platform::GameObject* bonusRun = nullptr;
    Platform::GameObject* mysteryBox = nullptr;
};

PowerUpScene InstallPowerUps(const PowerUpParts& parts);

} // namespace Tolvan::Scenes
