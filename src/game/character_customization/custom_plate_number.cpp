/*
 * Edits the two plate lines on a preview and writes them to the player record on a paid save.
 * Typing in a field goes through its change handler to LineChanged, which updates the preview and
 * compares both lines with the record, then to SetButtons, which sets what can be clicked. Saving
 * reads the text back from the preview, so the preview must be updated before the buttons are
 * judged or a save is made.
 */
#include "game/character_customization/custom_plate_number.h"

#include <algorithm>
#include <cctype>

#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void CustomPlateNumber::Fields(FieldList& f) {
    f("plateNumberLine1", plateNumberLine1)("plateNumberLine2", plateNumberLine2)("inputFieldLine1", inputFieldLine1)(
        "inputFieldLine2", inputFieldLine2)("revertButton", revertButton)("actionButton", actionButton)(
        "saveButton", saveButton)("saveButtonText", saveButtonText)("onNotEnoughCoins", onNotEnoughCoins)(
        "onPlateNumberSaved", onPlateNumberSaved)("playerDataSO", playerDataSO)("priceToSavePlateNumber",
                                                                               priceToSavePlateNumber);
}

void CustomPlateNumber::OnEnable() {
    if (actionButton) actionButton->gameObject().SetActive(false);
}

void CustomPlateNumber::Start() {
    // Nothing is edited yet, so both buttons start disabled until a change handler finds a
    // difference from the record.
    SetButtons(false);
    if (inputFieldLine1) {
        // The field starts from the text already on the plate, set without notifying so that
        // filling it does not count as an edit.
        if (plateNumberLine1) inputFieldLine1->SetTextWithoutNotify(plateNumberLine1->Text());
        inputFieldLine1->onValueChanged.AddListener(this, &CustomPlateNumber::OnValueChangedLine1);
        // The raw field pointer does not turn null when the field is destroyed; this token lets
        // OnDestroy find out before touching it.
        _field1Life = inputFieldLine1->LifeToken();
    }
    if (inputFieldLine2) {
        if (plateNumberLine2) inputFieldLine2->SetTextWithoutNotify(plateNumberLine2->Text());
        inputFieldLine2->onValueChanged.AddListener(this, &CustomPlateNumber::OnValueChangedLine2);
        _field2Life = inputFieldLine2->LifeToken();
    }
}

void CustomPlateNumber::OnDestroy() {
    // The fields may be gone already (children are destroyed first).
    if (inputFieldLine1 && Alive(_field1Life))
        inputFieldLine1->onValueChanged.RemoveListener(this, &CustomPlateNumber::OnValueChangedLine1);
    if (inputFieldLine2 && Alive(_field2Life))
        inputFieldLine2->onValueChanged.RemoveListener(this, &CustomPlateNumber::OnValueChangedLine2);
}

bool CustomPlateNumber::HasWords(const std::string& line) {
    // An empty or all-blank line gives false, and a single digit is enough for true. The unsigned
    // char parameter matters because isspace is undefined for negative values.
    return std::any_of(line.begin(), line.end(), [](unsigned char c) { return !std::isspace(c); });
}

void CustomPlateNumber::SetButtons(bool edited) {
    _edited = edited;
    // A plate is only sold with words on its top line; an edit that blanked it can still be reverted.
    const bool savable = edited && HasWords(TopLine());
    for (auto [b, on] : {std::pair{saveButton, savable}, std::pair{revertButton, edited}}) {
        if (!b) continue;
        if (on)
            b->EnableButton();
        else
            b->DisableButton();
    }
}

std::string CustomPlateNumber::TopLine() const {
    // The preview plate comes first since it is what a save stores; the field stands in when there
    // is no plate.
    if (plateNumberLine1) return plateNumberLine1->Text();
    return inputFieldLine1 ? inputFieldLine1->GetText() : std::string();
}

void CustomPlateNumber::LineChanged(TextMesh* plate, const std::string& text, const std::string& saved,
                                    const UI::InputField* other, const std::string& otherSaved) {
    // Must come before SetButtons, which reads the top line from this plate.
    if (plate) plate->SetText(text);
    // With "AB" and "12" saved, typing "AC" marks an edit; typing "AB" again clears it if the
    // other field still holds "12", but not if it holds "13".
    if (text != saved)
        SetButtons(true);
    else if (!other || other->GetText() == otherSaved)
        SetButtons(false);
    else
        SetButtons(_edited); // still edited; the top line may have gained or lost its words
}

void CustomPlateNumber::OnValueChangedLine1(std::string text) {
    if (!playerDataSO) return;
    const auto& record = playerDataSO->playerData;
    LineChanged(plateNumberLine1, text, record.plateNumberLine1, inputFieldLine2, record.plateNumberLine2);
}

void CustomPlateNumber::OnValueChangedLine2(std::string text) {
    if (!playerDataSO) return;
    const auto& record = playerDataSO->playerData;
    LineChanged(plateNumberLine2, text, record.plateNumberLine2, inputFieldLine1, record.plateNumberLine1);
}

void CustomPlateNumber::Revert() {
    if (!playerDataSO) return;
    const auto& record = playerDataSO->playerData;
    if (inputFieldLine1) inputFieldLine1->SetText(record.plateNumberLine1);
    if (inputFieldLine2) inputFieldLine2->SetText(record.plateNumberLine2);
    if (revertButton) revertButton->DisableButton();
}

void CustomPlateNumber::SavePlateNumber() {
    if (!playerDataSO) return;
    auto& record = playerDataSO->playerData;
    if (!HasWords(TopLine())) {
        Log::Info("The plate is not saved: its top line is empty");
        return;
    }
    // The price is in gems despite the hook's name. At a price of 100, a balance of 99 stops here
    // with the record untouched, while exactly 100 pays and leaves 0.
    if (record.gemCount < priceToSavePlateNumber) {
        onNotEnoughCoins.Invoke();
        return;
    }
    record.gemCount -= priceToSavePlateNumber;
    if (plateNumberLine1) record.plateNumberLine1 = plateNumberLine1->Text();
    if (plateNumberLine2) record.plateNumberLine2 = plateNumberLine2->Text();
    // Runs after the record has the new balance and lines, so listeners read the updated values.
    onPlateNumberSaved.Invoke();
    SetButtons(false);
}

} // namespace Tolvan::CharacterCustomization
