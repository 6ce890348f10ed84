#pragma once
// The age gate for new players: skipped (and passed at once) when the record shows a finished run,
// otherwise shown with a fade and a scale-up; the slider's whole number is the age stored in the
// record; confirming raises `onAgeGatePassed`.
#include <memory>

#include "game/server/save_load/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/ui/canvas.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace Tolvan::Monetization {

class AgeGateCheck : public Platform::Component {
public:
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::UI::RectTransform* ageGateRect = nullptr;
    Platform::UI::CanvasGroup* ageGateCanvasGroup = nullptr;
    Platform::UI::Text* ageGateText = nullptr;
    Platform::Hook<> onAgeGatePassed;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("ageGateRect", ageGateRect)("ageGateCanvasGroup", ageGateCanvasGroup)(
            "ageGateText", ageGateText)("onAgeGatePassed", onAgeGatePassed);
    }

    void Check();
    void SetAge(float age);
    void Pass();
};

} // namespace Tolvan::Monetization
