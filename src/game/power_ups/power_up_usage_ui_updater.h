#pragma once
// The shield's uses in the HUD: one icon per remaining use, at most five.
#include <array>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/sprite.h"
#include "platform/ui/graphic.h"

namespace Tolvan::PowerUps {

class PowerUpUsageUIUpdater : public Platform::Component {
public:
    static constexpr int MAX_ICONS = 5;
    Platform::UI::Image* usageImageTemplate = nullptr; // one use

    void Fields(Platform::FieldList& f) override { f("usageImageTemplate", usageImageTemplate); }
    void Start() override;

    // Shows `usage` icons (all five above five).
    void UpdateUI(std::string powerUpName, std::shared_ptr<Platform::Sprite> icon, float usage);
    // Takes the first shown icon away.
    void RemoveOne();

    int ShownCount() const;
    Platform::UI::Image* Icon(int i) const { return _usageImages[static_cast<size_t>(i)]; }

private:
    void MakeIcons();
    std::array<Platform::UI::Image*, MAX_ICONS> _usageImages{};
    bool _made = false;
};

} // namespace Tolvan::PowerUps
