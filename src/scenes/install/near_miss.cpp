/*
 * Puts the near-miss detector on the kart's own object, fills it from the ride settings and
 * subscribes the score and the HUD popup to its one event, so both react to the same near miss.
 * Only the kart is required: without it nothing is built and the result is null.
 */
#include "scenes/install/near_miss.h"

#include "game/core/score_counter.h"
#include "game/movement/kart_controller.h"
#include "game/movement/near_miss.h"
#include "game/movement/ride_settings_so.h"
#include "game/ui/in_game/reward_popup.h"
#include "platform/game_object.h"
#include "platform/layers.h"

namespace Tolvan::Scenes {

using namespace Platform;

Movement::NearMiss* InstallNearMiss(const NearMissParts& parts) {
    if (!parts.kart) return nullptr;
    auto* nearMiss = parts.kart->gameObject().AddComponent<Movement::NearMiss>();
    nearMiss->kart = parts.kart;
    nearMiss->trafficLayer = Layers::GetMask("Traffic", "Obstacle");
    // Without ride settings the detector keeps the values its fields start with.
    if (const Movement::RideSettingsSO* ride = parts.ride) {
        nearMiss->nearMissDistance = ride->nearMissDistance;
        nearMiss->nearMissMinSpeed = ride->nearMissMinSpeed;
        nearMiss->nearMissScore = ride->nearMissScore;
        nearMiss->nearMissNitro = ride->nearMissNitro;
    }
    if (parts.score) nearMiss->onNearMiss.AddListener(parts.score, &ScoreCounter::AddBonus);
    // A missing HUD group or element leaves out only the popup; the detector is still returned.
    if (Transform* shown = parts.riding ? parts.riding->Find("NearMiss") : nullptr) {
        GameObject& element = shown->gameObject();
        auto* popup = element.AddComponent<Menus::InGame::RewardPopup>();
        popup->group = element.GetComponent<UI::CanvasGroup>();
        popup->label = element.GetComponent<UI::Text>();
        popup->caption = kNearMissCaption;
        nearMiss->onNearMiss.AddListener(popup, &Menus::InGame::RewardPopup::Show);
    }
    return nearMiss;
}

} // namespace Tolvan::Scenes
