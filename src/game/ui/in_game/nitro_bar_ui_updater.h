#pragma once
// The HUD's nitro bar: shows the bike's normalized drift power as the fill of an image and turns the
// bar to its full colour while it is full (0.5 s colour fades); the boost button, when given, is
// enabled only while the bar is full. Wired to KartController::whileDrift.
#include <glm/glm.hpp>

#include "game/ui/custom_button.h"
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/ui/graphic.h"

namespace Tolvan::Movement {

class NitroBarUIUpdater : public Platform::Component {
public:
    static constexpr float COLOR_FADE_TIME = 0.5f;

    glm::vec4 notFullColor{1, 1, 1, 1};
    glm::vec4 fullColor{1, 0.55f, 0, 1};
    Platform::UI::Image* fillImage = nullptr; // the bar; fill 0 to 1
    Menus::CustomButton* boostButton = nullptr; // ready only while the bar is full

    void Fields(Platform::FieldList& f) override {
        f("notFullColor", notFullColor)("fullColor", fullColor)("fillImage", fillImage)("boostButton", boostButton);
    }

    void Start() override;
    // `total` is the normalized drift power; `change` is not used.
    void ChangeFillAmount(double change, double total);

    // Colours are the same when the squared length of their difference is below 1e-10.
    static bool SameColor(const glm::vec4& a, const glm::vec4& b);

private:
    bool HasImage();
    void ShowBoostReady(bool ready);
    bool _warned = false;
};

} // namespace Tolvan::Movement
