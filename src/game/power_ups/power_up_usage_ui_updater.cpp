/*
 * Shows remaining uses as icons that are cloned once from a template and from then on only
 * switched on and off. The icons' active state is the only count kept here.
 */
#include "game/power_ups/power_up_usage_ui_updater.h"

#include "platform/game_object.h"
#include "platform/ui/graphic.h"

namespace Tolvan::PowerUps {

using namespace Platform;

void PowerUpUsageUIUpdater::Start() {
    MakeIcons();
}

void PowerUpUsageUIUpdater::MakeIcons() {
    // Start and UpdateUI both call this, and whichever comes second finds the flag set. Without a
    // template the flag stays clear, so a later call can still build the icons.
    if (_made || !usageImageTemplate) return;
    _made = true;
    for (int i = 0; i < MAX_ICONS; ++i) {
        GameObject* copy = Instantiate(usageImageTemplate->gameObject(), &transform());
        copy->SetName("Use" + std::to_string(i + 1));
        copy->SetActive(false);
        _usageImages[static_cast<size_t>(i)] = copy->GetComponent<UI::Image>();
    }
}

void PowerUpUsageUIUpdater::UpdateUI(std::string, std::shared_ptr<Sprite>, float usage) {
    // The power-up may start before the HUD's first frame.
    MakeIcons();
    // The comparison is with a float, so a usage of 2.5 shows three icons.
    for (int i = 0; i < MAX_ICONS; ++i)
        if (UI::Image* image = _usageImages[static_cast<size_t>(i)]) image->gameObject().SetActive(i < usage);
}

void PowerUpUsageUIUpdater::RemoveOne() {
    for (UI::Image* image : _usageImages)
        if (image && image->gameObject().ActiveSelf()) {
            image->gameObject().SetActive(false);
            return;
        }
}

int PowerUpUsageUIUpdater::ShownCount() const {
    int n = 0;
    for (UI::Image* image : _usageImages)
        if (image && image->gameObject().ActiveSelf()) ++n;
    return n;
}

} // namespace Tolvan::PowerUps
