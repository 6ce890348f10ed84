#pragma once
// On every bike card: the bike's upgrade level out of the number of levels.
#include <string>

#include "platform/component.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class BikeNitroTimeUIUpdater : public Platform::Component {
public:
    Platform::UI::Text* currentLevel = nullptr;
    Platform::UI::Text* maxLevel = nullptr;

    void Fields(Platform::FieldList& f) override { f("currentLevel", currentLevel)("maxLevel", maxLevel); }

    void UpdateUI(int current, int max) {
        if (currentLevel) currentLevel->text = std::to_string(current);
        if (maxLevel) maxLevel->text = std::to_string(max);
    }
};

} // namespace Tolvan::CharacterCustomization
