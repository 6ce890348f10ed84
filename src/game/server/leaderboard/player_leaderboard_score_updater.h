#pragma once
// Sends the run's score to the "high_score" leaderboard at the end of a run, when it beats the
// player's entry, and keeps the entry the service answers. A score that is to be sent is first kept
// on the device (PendingScore): when the service does not answer, it is sent again later, and at the
// next menu, until the service has it.
#include <memory>

#include "game/core/score_counter.h"
#include "game/server/leaderboard/pending_score.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Server {

class PlayerLeaderboardScoreUpdater : public Platform::Component {
public:
    static constexpr const char* LEADERBOARD_ID = "high_score";

    std::shared_ptr<SaveLoad::PlayerDataSO> playerDataSO;
    ScoreCounter* scoreCounter = nullptr;
    // After a failed submission the waiting score is sent again this often (unscaled seconds); 0
    // leaves it to the next menu.
    float retrySeconds = 30;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("scoreCounter", scoreCounter)("retrySeconds", retrySeconds);
    }

    // Set in code by the app's online services; null runs offline.
    std::shared_ptr<Platform::Services::LeaderboardClient> leaderboards;
    // The score waiting on the device to reach the leaderboard; null keeps none.
    std::shared_ptr<PendingScore> pendingScore;

    void UpdatePlayerLeaderboardScore();
    // Sends the score waiting on the device when it beats the known entry (an absent entry counts
    // as 0); a waiting score the entry already holds is dropped.
    void SendPendingScore();

private:
    Platform::Routine Submit(double score, std::optional<std::string> replay);
    Platform::Routine RetryLater();

    Platform::RoutineHandle _sending, _retry;
};

} // namespace Tolvan::Server
