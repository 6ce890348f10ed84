#pragma once
// The one shared holder of the live player record and of the player's leaderboard entry. Every
// component that reads or changes progress goes through it at the moment of use, so a load that
// replaces the record is seen everywhere at once.
#include <cstdint>
#include <optional>
#include <vector>

#include "game/progress/player_data.h"
#include "game/progress/player_data_leaderboard_entry.h"
#include "platform/asset.h"

namespace Tolvan::Server::SaveLoad {

// A power-up kind every player owns from the start, and the level it starts at.
struct StartingPowerUp {
    PowerUps::PowerUpType powerUpType = PowerUps::PowerUpType::CoinMagnet;
    int32_t level = 0;
    void Fields(Platform::FieldList& f) { f("powerUpType", powerUpType)("level", level); }
};

// Gives `record` every starting power-up it does not own yet, at its starting level; kinds it owns
// keep their level. True when it added anything.
bool GrantStartingPowerUps(PlayerData& record, const std::vector<StartingPowerUp>& starting);

class PlayerDataSO : public Platform::Asset {
public:
    // Content: what every record holds from the start (added to a loaded record that lacks it).
    std::vector<StartingPowerUp> startingPowerUps;
    void Fields(Platform::FieldList& f) override { f("startingPowerUps", startingPowerUps); }

    // The live record, changed in place; replaced only by a load. A new record until then.
    PlayerData playerData;
    // The player's entry on the "high_score" leaderboard; absent when it could not be fetched or made.
    std::optional<LeaderboardEntry> PlayerScore;
};

} // namespace Tolvan::Server::SaveLoad
