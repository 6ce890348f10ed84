#pragma once
// A short-lived caption over the ride ("NEAR MISS +50"): it pops in, holds a moment and fades
// away; a new one restarts it.
#include <string>

#include "platform/component.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace Tolvan::Menus::InGame {

class RewardPopup : public Platform::Component {
public:
    static constexpr float POP_TIME = 0.15f, HOLD_TIME = 0.5f, FADE_TIME = 0.5f;

    Platform::UI::CanvasGroup* group = nullptr;
    Platform::UI::Text* label = nullptr;
    std::string caption; // shown before the points
    void Fields(Platform::FieldList& f) override { f("group", group)("label", label)("caption", caption); }

    // Shows the caption with the points earned ("NEAR MISS +50"), or the caption alone for none.
    void Show(double points);
};

} // namespace Tolvan::Menus::InGame
