/*
 * Compares the finished run with the entry held in the shared player data and starts a routine to
 * send a better score. The service's answer then replaces that entry, so the next run is measured
 * against it.
 */
#include "game/server/leaderboard/player_leaderboard_score_updater.h"

#include "game/server/save_load/loader.h"
#include "platform/log.h"

namespace Tolvan::Server {

using namespace Platform;
using namespace Platform::Services;

void PlayerLeaderboardScoreUpdater::UpdatePlayerLeaderboardScore() {
    if (!playerDataSO || !scoreCounter) {
        Log::Warning("PlayerLeaderboardScoreUpdater: the player data holder or the score counter is not set");
        return;
    }
    const double runScore = scoreCounter->GetScore();
    // No entry counts as 0, so a first run scoring 0 is not sent; neither is a tie.
    const double entryScore = playerDataSO->PlayerScore ? playerDataSO->PlayerScore->score : 0.0;
    if (!(runScore > entryScore)) return;
    StartRoutine(Submit(runScore));
}

Routine PlayerLeaderboardScoreUpdater::Submit(double score) {
    // Holds the record across the wait, even if the field is changed meanwhile.
    const std::shared_ptr<SaveLoad::PlayerDataSO> holder = playerDataSO;
    ServiceResult<LeaderboardEntry> result = ServiceResult<LeaderboardEntry>::Failure(kServicesOffError);
    if (leaderboards) result = co_await leaderboards->AddPlayerScore(LEADERBOARD_ID, score);
    if (!result.Ok()) {
        Log::Warning("Failed to update player score: " + result.error.ToString());
        co_return;
    }
    holder->PlayerScore = SaveLoad::ToRecordEntry(*result.value);
    Log::Info("Updated player score: " + SaveLoad::ToJsonText(*holder->PlayerScore));
}

} // namespace Tolvan::Server
