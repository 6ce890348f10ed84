#pragma once
// One power-up kind in a run: switched on by its pickup, it runs for a strength taken from the
// kind's definition at the player's level, and tells the effect components and the HUD through
// its hooks. Time-based and usage-based power-ups count that strength down in their own way.
#include <memory>
#include <string>

#include "game/power_ups/power_up_so.h"
#include "game/progress/player_data_so.h"
#include "platform/game_object.h"
#include "platform/hook.h"
#include "platform/sprite.h"

namespace Tolvan::PowerUps {

class PowerUp : public Platform::Component {
public:
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    std::shared_ptr<PowerUpSO> powerUpSo;
    Platform::GameObject* powerUpTemplate = nullptr; // the pickup the level spawner lays on the road
    Platform::Hook<std::string, std::shared_ptr<Platform::Sprite>, float> onRenewPowerUp; // (name, icon, remaining)
    Platform::Hook<> onStartPowerUp;
    Platform::Hook<> onStopPowerUp;

    // Seconds left (time-based) or uses left (usage-based).
    float remainingUsage = 0;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("powerUpSo", powerUpSo)("powerUpTemplate", powerUpTemplate)(
            "onRenewPowerUp", onRenewPowerUp)("onStartPowerUp", onStartPowerUp)("onStopPowerUp", onStopPowerUp);
    }

    bool IsActive() const { return _isActive; }

    // Switches the power-up on: active, refilled, then the start hook.
    virtual void Activate();
    // Refills to the full strength of the player's current level and tells the renew hook.
    void RenewPowerUp();
    // Switches the power-up off, then the stop hook.
    void Deactivate();
    // The start or stop hook alone, leaving IsActive as it is (for scene wiring).
    void StartPowerUp() { onStartPowerUp.Invoke(); }
    void StopPowerUp() { onStopPowerUp.Invoke(); }

    // The kind's strength at the player's current level: 0 (with a warning) when the kind is not
    // owned or not configured; a stored level beyond the definition counts as its highest.
    float CurrentStrength() const;

private:
    bool _isActive = false;
};

} // namespace Tolvan::PowerUps
