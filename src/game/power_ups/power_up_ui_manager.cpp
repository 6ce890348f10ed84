/*
 * The map from power-up name to bar decides whether a pickup makes a bar or refills one. Each new
 * bar's end hook leads back to CleanPowerUpUIs, which drops the entry and destroys the bar.
 */
#include "game/power_ups/power_up_ui_manager.h"

#include "platform/game_object.h"
#include "platform/ui/slider.h"

namespace Tolvan::PowerUps {

using namespace Platform;

PowerUpUIUpdater* PowerUpUIManager::Bar(const std::string& powerUpName) const {
    auto it = _powerUpUIs.find(powerUpName);
    return it == _powerUpUIs.end() ? nullptr : it->second;
}

void PowerUpUIManager::AddPowerUpUI(std::string powerUpName, std::shared_ptr<Sprite> icon, float duration) {
    // A bar already shown keeps its icon; the icon and duration passed in are not used.
    if (PowerUpUIUpdater* bar = Bar(powerUpName)) {
        bar->UpdateDuration();
        return;
    }
    if (!powerUpUITemplate) return;
    GameObject* copy = Instantiate(powerUpUITemplate->gameObject(), &transform());
    copy->SetName(powerUpName);
    auto* bar = copy->GetComponent<PowerUpUIUpdater>();
    bar->OnPowerUpEnd.AddListener(this, &PowerUpUIManager::CleanPowerUpUIs);
    bar->UpdateUI(powerUpName, std::move(icon), duration);
    _powerUpUIs[powerUpName] = bar;
    copy->SetActive(true);
}

void PowerUpUIManager::CleanPowerUpUIs(std::string powerUpName) {
    auto it = _powerUpUIs.find(powerUpName);
    if (it == _powerUpUIs.end()) return;
    PowerUpUIUpdater* bar = it->second;
    // The entry goes before the object, so Bar never returns a bar that is being destroyed.
    _powerUpUIs.erase(it);
    bar->OnPowerUpEnd.RemoveListener(this, &PowerUpUIManager::CleanPowerUpUIs);
    Destroy(&bar->gameObject());
}

} // namespace Tolvan::PowerUps
