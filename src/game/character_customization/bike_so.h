#pragma once
// A bike: its model, its base nitro boost, where the driver's hands and feet and the licence plate
// go on it, and its upgrade table (price and extra boost seconds per level).
#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

#include "game/character_customization/customization_item_so.h"

namespace Tolvan::CharacterCustomization {

class BikeSO : public CustomizationItemSO {
public:
    void Fields(Platform::FieldList& f) override {
        CustomizationItemSO::Fields(f);
        f("boostTime", boostTime)("leftArmLocalOffset", leftArmLocalOffset)("leftLegLocalOffset", leftLegLocalOffset)(
            "plateLocalPosition", plateLocalPosition)("cost", cost)("additionalBoostTime", additionalBoostTime);
    }
    void OnLoaded() override;

    float BoostTime() const { return boostTime; }
    // The left-hand target on this bike; the right hand uses it with x negated.
    glm::vec3 LeftArmLocalOffset() const { return leftArmLocalOffset; }
    // The left-foot target; the right foot mirrors x.
    glm::vec3 LeftLegLocalOffset() const { return leftLegLocalOffset; }
    glm::vec3 PlateLocalPosition() const { return plateLocalPosition; }

    // The boost in seconds at an upgrade level (-1: never upgraded).
    float BoostTimeAtLevel(int64_t level) const;

    float boostTime = 3.0f;
    glm::vec3 leftArmLocalOffset{0};
    glm::vec3 leftLegLocalOffset{0};
    glm::vec3 plateLocalPosition{0};
    std::vector<int32_t> cost;                // [L] = coins for upgrade level L; level 0 is the first upgrade
    std::vector<int32_t> additionalBoostTime; // [L] = extra seconds at level L; as long as cost
};

} // namespace Tolvan::CharacterCustomization
