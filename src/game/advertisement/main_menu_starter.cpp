/*
 * Waits for the player record, then wakes the menu once and either loads the banner or checks the
 * age gate.
 */
#include "game/advertisement/main_menu_starter.h"

#include "game/core/run_state_machine.h"
#include "platform/world.h"

namespace Tolvan::Monetization {

using namespace Platform;

void LoadMenuBanner(Advertisement& ads) {
    if (const auto* run = ads.GetWorld().FindObjectOfType<RunStateMachine>(true)) {
        const RunState state = run->State();
        if (state == RunState::Running || state == RunState::Dying || state == RunState::Dead) return;
    }
    ads.LoadBanner();
}

void MainMenuStarter::Update() {
    // The raise count is polled, so a load reported before the first Update is not missed.
    if (_started || !menu || !playerDataLoadedChannel || playerDataLoadedChannel->RaiseCount() == 0) return;
    _started = true;
    menu->SetActive(true);
    auto* ads = GetWorld().FindObjectOfType<Advertisement>(true);
    // Advertising already enabled means the gate is skipped and only the banner is needed.
    if (ads && ads->IsActiveAndEnabled()) {
        LoadMenuBanner(*ads); // the gate was passed earlier in this app run
    } else if (ageGate) {
        ageGate->Check();
    }
}

} // namespace Tolvan::Monetization
