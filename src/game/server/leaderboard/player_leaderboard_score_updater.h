#pragma once
// Sends the run's score to the "high_score" leaderboard at the end of a run, when it beats the
// player's entry, and keeps the entry the service answers.
#include <memory>

#include "game/core/score_counter.h"
#include "game/server/save_load/player_data_so.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Server {

class PlayerLeaderboardScoreUpdater : public Platform::Component {
public:
    static constexpr const char* LEADERBOARD_ID = "high_score";

    std::shared_ptr<SaveLoad::PlayerDataSO> playerDataSO;
    ScoreCounter* scoreCounter = nullptr;

    void Fields(Platform::FieldList& f) override { f("playerDataSO", playerDataSO)("scoreCounter", scoreCounter); }

    // Set in code by the app's online services; null runs offline.
    std::shared_ptr<Platform::Services::LeaderboardClient> leaderboards;

    void UpdatePlayerLeaderboardScore();

private:
    Platform::Routine Submit(double score);
};

} // namespace Tolvan::Server
