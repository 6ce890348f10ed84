#pragma once
// The garage's plate tab: two input fields for the licence plate's lines, shown live on the preview
// bike's plate; the record takes them only when the player saves them for a price in gems.
#include <memory>
#include <string>

#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/input_field.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class CustomPlateNumber : public Platform::Component {
public:
    Platform::TextMesh* plateNumberLine1 = nullptr;
    Platform::TextMesh* plateNumberLine2 = nullptr;
    Platform::UI::InputField* inputFieldLine1 = nullptr;
    Platform::UI::InputField* inputFieldLine2 = nullptr;
    Menus::CustomButton* revertButton = nullptr;
    Menus::CustomButton* actionButton = nullptr; // the category tabs' buy / select button, hidden here
    Menus::CustomButton* saveButton = nullptr;
    Platform::UI::Text* saveButtonText = nullptr;
    Platform::Hook<> onNotEnoughCoins;
    Platform::Hook<> onPlateNumberSaved;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    float priceToSavePlateNumber = 100; // gems

    void Fields(Platform::FieldList& f) override;

    void OnValueChangedLine1(std::string text);
    void OnValueChangedLine2(std::string text);
    // Both fields back to the saved lines.
    void Revert();
    // Pays the gems and stores the two lines shown on the plate.
    void SavePlateNumber();

    void OnEnable() override;
    void Start() override;
    void OnDestroy() override;

private:
    // One line changed: show it on the plate and enable or disable save and revert.
    void LineChanged(Platform::TextMesh* plate, const std::string& text, const std::string& saved,
                     const Platform::UI::InputField* other, const std::string& otherSaved);
    // Revert follows `edited`; save too, while the top line holds words.
    void SetButtons(bool edited);
    std::string TopLine() const;
    static bool HasWords(const std::string& line);
    bool _edited = false;
    std::weak_ptr<const void> _field1Life, _field2Life;
};

} // namespace Tolvan::CharacterCustomization
