#pragma once
// The age gate for new players: skipped (and passed at once) when the record shows a finished run,
// otherwise shown with a fade and a scale-up. The gate opens with no age chosen (the text keeps its
// authored placeholder and the confirm button is disabled); the slider's whole number, from 1 up, is
// the age chosen; confirming a chosen age stores it in the record and raises `onAgeGatePassed`.
// Until then the record's age is left as it was.
#include <memory>

#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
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
    Menus::CustomButton* confirmButton = nullptr; // enabled once an age is chosen
    Platform::Hook<> onAgeGatePassed;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("ageGateRect", ageGateRect)("ageGateCanvasGroup", ageGateCanvasGroup)(
            "ageGateText", ageGateText)("confirmButton", confirmButton)("onAgeGatePassed", onAgeGatePassed);
    }

    void Check();
    // A value below 1 (the slider at its start) chooses no age.
    void SetAge(float age);
    // Passes the gate once an age is chosen; while the gate is open without one, nothing happens.
    void Pass();

private:
    bool GateOpen() const;
    void SetConfirmable(bool on);
    bool _ageChosen = false;
    int _chosenAge = 0;
    bool _placeholderKept = false;
    std::string _placeholder; // the text shown while no age is chosen
};

} // namespace Tolvan::Monetization
