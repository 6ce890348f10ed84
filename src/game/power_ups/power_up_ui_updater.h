#pragma once
// One running time-based power-up in the HUD: a bar that empties over the power-up's duration and
// changes colour as it drains; it reports its end so that its manager can take it away.
#include <memory>
#include <string>
#include <vector>
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/sprite.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace Tolvan::PowerUps {

class PowerUpUIUpdater : public Platform::Component {
public:
    Platform::UI::Slider* slider = nullptr;   // the remaining fraction, 0 to 1
    Platform::UI::Image* fillImage = nullptr; // coloured by the remaining fraction
    Platform::UI::Image* icon = nullptr;
    std::vector<glm::vec4> colors; // from full (first) to nearly empty (last)
    // Run with the power-up's name when the bar has emptied.
    Platform::Hook<std::string> OnPowerUpEnd;

    void Fields(Platform::FieldList& f) override {
        f("slider", slider)("fillImage", fillImage)("icon", icon)("colors", colors)("OnPowerUpEnd", OnPowerUpEnd);
    }
    void Start() override;
    void Update() override;

    void UpdateUI(std::string powerUpName, std::shared_ptr<Platform::Sprite> powerUpIcon, float duration);
    // Back to full.
    void UpdateDuration();

    const std::string& PowerUpName() const { return _powerUpName; }
    float Duration() const { return _duration; }
    // The colour for a remaining fraction; null when there are no colours.
    const glm::vec4* ColorFor(float value) const;

private:
    std::string _powerUpName;
    float _duration = 0;
};

} // namespace Tolvan::PowerUps
