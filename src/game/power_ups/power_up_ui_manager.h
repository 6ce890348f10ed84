#pragma once
// The HUD's column of power-up bars: one bar per running time-based power-up, made when it starts,
// refilled when it is picked up again, taken away when it has emptied.
#include <map>
#include <memory>
#include <string>

#include "game/power_ups/power_up_ui_updater.h"
#include "platform/component.h"
#include "platform/sprite.h"

namespace Tolvan::PowerUps {

class PowerUpUIManager : public Platform::Component {
public:
    PowerUpUIUpdater* powerUpUITemplate = nullptr; // a bar, copied under this object

    void Fields(Platform::FieldList& f) override { f("powerUpUITemplate", powerUpUITemplate); }

    // Shows the power-up's bar, or refills it when it is already shown.
    void AddPowerUpUI(std::string powerUpName, std::shared_ptr<Platform::Sprite> icon, float duration);
    // Takes the power-up's bar away.
    void CleanPowerUpUIs(std::string powerUpName);

    PowerUpUIUpdater* Bar(const std::string& powerUpName) const;
    size_t BarCount() const { return _powerUpUIs.size(); }

private:
    std::map<std::string, PowerUpUIUpdater*> _powerUpUIs;
};

} // namespace Tolvan::PowerUps
