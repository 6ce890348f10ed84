#pragma once
// The one shared holder of the live player record and of the player's leaderboard entry. Every
// component that reads or changes progress goes through it at the moment of use, so a load that
// replaces the record is seen everywhere at once.
#include <optional>

#include "game/server/save_load/player_data.h"
#include "game/server/save_load/player_data_leaderboard_entry.h"
#include "platform/asset.h"

namespace Tolvan::Server::SaveLoad {

class PlayerDataSO : public Platform::Asset {
public:
    // The live record, changed in place; replaced only by a load. A new record until then.
    PlayerData playerData;
    // The player's entry on the "high_score" leaderboard; absent when it could not be fetched or made.
    std::optional<LeaderboardEntry> PlayerScore;
};

} // namespace Tolvan::Server::SaveLoad
