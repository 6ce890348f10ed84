#include "game/ui/in_game/nitro_bar_ui_updater.h"

#include "platform/log.h"
#include "platform/tween/tween.h"

namespace Tolvan::Movement {

using namespace Platform;

bool NitroBarUIUpdater::SameColor(const glm::vec4& a, const glm::vec4& b) {
    const glm::vec4 d = a - b;
    return glm::dot(d, d) < 1e-10f;
}

bool NitroBarUIUpdater::HasImage() {
    if (fillImage) return true;
    if (!_warned) Log::Warning("NitroBarUIUpdater has no fill image; the nitro bar is not shown");
    _warned = true;
    return false;
}

void NitroBarUIUpdater::ShowBoostReady(bool ready) {
    if (!boostButton || boostButton->IsDisabled() == !ready) return;
    if (ready)
        boostButton->EnableButton();
    else
        boostButton->DisableButton();
}

void NitroBarUIUpdater::Start() {
    ShowBoostReady(false);
    if (!HasImage()) return;
    fillImage->SetFillAmount(0);
    fillImage->color = notFullColor;
}

void NitroBarUIUpdater::ChangeFillAmount(double /*change*/, double total) {
    ShowBoostReady(total >= 1);
    if (!HasImage()) return;
    UI::Image& image = *fillImage;
    image.SetFillAmount(static_cast<float>(total));
    // While a fade runs the colour equals neither end, so no second fade starts; a later call sets
    // the colour right if the bar changed side meanwhile.
    if (image.FillAmount() >= 1 && SameColor(image.color, notFullColor))
        Tweens::Field(image, image.color, fullColor, COLOR_FADE_TIME);
    if (image.FillAmount() < 1 && SameColor(image.color, fullColor))
        Tweens::Field(image, image.color, notFullColor, COLOR_FADE_TIME);
}

} // namespace Tolvan::Movement
