#pragma once
// The run's gem total: gems arrive only as prizes. Tells the HUD of every change, and at the end
// of the run adds the total to the player's gem balance; a prize revealed after that goes to the
// balance as it comes.
#include <memory>

#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::Gem {

class GemCounter : public Platform::Component {
public:
    static constexpr float COUNTING_DURATION = 2.0f; // seconds a prize takes to count up on the HUD

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::Hook<double, double> onGemIncrease; // (increase, new total)
    Platform::Hook<> onAddedAfterRunEnd;           // the balance rose after the run's total went in

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("onGemIncrease", onGemIncrease)("onAddedAfterRunEnd", onAddedAfterRunEnd);
    }

    // A prize of `gems` gems: the total rises at once; the HUD is told a count rising to it over
    // two seconds of game time, each step with an increase of 0.
    void AddGems(float gems);
    // Adds the run's total to the record's gem balance (once per run, before the record is saved).
    // From then on, gems that still come are added to the balance too.
    void AddCurrentGemCountToCache();

    double GemCount() const { return _gemCount; }

private:
    double _gemCount = 0;
    bool _totalInRecord = false;
};

} // namespace Tolvan::Gem
