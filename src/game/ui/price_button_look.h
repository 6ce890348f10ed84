#pragma once
// A buying button that shows whether the player can pay: while `canPay` says no, the button has its
// disabled look (it still takes presses, which tell the player what is missing). The balance can
// change anywhere (a purchase on another card, a count at a run's end), so it is read every frame.
#include <functional>

#include "game/ui/custom_button.h"
#include "platform/component.h"

namespace Tolvan::Menus {

class PriceButtonLook : public Platform::Component {
public:
    CustomButton* button = nullptr;
    std::function<bool()> canPay; // true when there is nothing to pay for

    void Fields(Platform::FieldList& f) override { f("button", button); }
    void OnEnable() override { Update(); }
    void Update() override {
        if (button && canPay) button->ShowUnavailable(!canPay());
    }
};

} // namespace Tolvan::Menus
