/*
 * Shows typed text straight on the plate meshes and stores what those meshes show, not what the
 * input fields hold. Start seeds the fields from the meshes and subscribes to edits; an edit
 * passes through LineChanged, which updates a mesh and compares the text with the record to switch
 * save and revert together. SavePlateNumber then charges gems and copies the mesh text into the
 * record, while Revert puts the record's lines back into the fields.
 */
#include "game/character_customization/custom_plate_number.h"

#include "platform/game_object.h"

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
    SetButtons(false);
    if (inputFieldLine1) {
        // Filled without notifying and before the listener is added, so the initial text does not
        // count as an edit.
        if (plateNumberLine1) inputFieldLine1->SetTextWithoutNotify(plateNumberLine1->Text());
        inputFieldLine1->onValueChanged.AddListener(this, &CustomPlateNumber::OnValueChangedLine1);
        // Held weakly, so OnDestroy can tell whether the field still exists before touching its
        // hook.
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

void CustomPlateNumber::SetButtons(bool enabled) {
    for (Menus::CustomButton* b : {saveButton, revertButton}) {
        if (!b) continue;
        if (enabled)
            b->EnableButton();
        else
            b->DisableButton();
    }
}

// Both lines must match the record before the buttons go off. With "AB" and "12" saved, typing
// "ABC" turns them on; going back to "AB" turns them off only if the other field still reads "12".
// A missing other field counts as unchanged.
void CustomPlateNumber::LineChanged(TextMesh* plate, const std::string& text, const std::string& saved,
                                    const UI::InputField* other, const std::string& otherSaved) {
    if (plate) plate->SetText(text);
    if (text != saved)
        SetButtons(true);
    else if (!other || other->GetText() == otherSaved)
        SetButtons(false);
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
    // A balance equal to the price is enough: 100 gems at a price of 100 leave 0. With too few,
    // the record stays untouched.
    if (record.gemCount < priceToSavePlateNumber) {
        onNotEnoughCoins.Invoke();
        return;
    }
    record.gemCount -= priceToSavePlateNumber;
    if (plateNumberLine1) record.plateNumberLine1 = plateNumberLine1->Text();
    if (plateNumberLine2) record.plateNumberLine2 = plateNumberLine2->Text();
    // Raised after the record has changed, so listeners read the new balance and lines.
    onPlateNumberSaved.Invoke();
    SetButtons(false);
}

} // namespace Tolvan::CharacterCustomization
