#include "game/server/leaderboard/player_leaderboard_score_updater.h"

#include "game/server/save_load/loader.h"
#include "platform/log.h"
#include "platform/world.h"

namespace Tolvan::Server {

using namespace Platform;
using namespace Platform::Services;

namespace {
double EntryScore(const SaveLoad::PlayerDataSO& holder) { return holder.PlayerScore ? holder.PlayerScore->score : 0.0; }
} // namespace

void PlayerLeaderboardScoreUpdater::UpdatePlayerLeaderboardScore() {
    if (!playerDataSO || !scoreCounter) {
        Log::Warning("PlayerLeaderboardScoreUpdater: the player data holder or the score counter is not set");
        return;
    }
    const double runScore = scoreCounter->GetScore();
    if (!(runScore > EntryScore(*playerDataSO))) return;
    double score = runScore;
    if (pendingScore) {
        pendingScore->Keep(runScore);
        score = pendingScore->Score().value_or(runScore);
    }
    _sending = StartRoutine(Submit(score));
}

void PlayerLeaderboardScoreUpdater::SendPendingScore() {
    if (!pendingScore || !leaderboards || !playerDataSO) return;
    const std::optional<double> waiting = pendingScore->Score();
    if (!waiting) return;
    if (!(*waiting > EntryScore(*playerDataSO))) {
        pendingScore->Answered(EntryScore(*playerDataSO));
        return;
    }
    if (GetWorld().Routines().IsRunning(_sending.Id())) return;
    _sending = StartRoutine(Submit(*waiting));
}

Routine PlayerLeaderboardScoreUpdater::Submit(double score) {
    const std::shared_ptr<SaveLoad::PlayerDataSO> holder = playerDataSO;
    ServiceResult<LeaderboardEntry> result = ServiceResult<LeaderboardEntry>::Failure(kServicesOffError);
    if (leaderboards) result = co_await leaderboards->AddPlayerScore(LEADERBOARD_ID, score);
    if (!result.Ok()) {
        Log::Warning("Failed to update player score: " + result.error.ToString() +
                     (pendingScore ? "; the score is kept on this device and sent when the service answers" : ""));
        if (pendingScore && leaderboards && retrySeconds > 0 && !GetWorld().Routines().IsRunning(_retry.Id()))
            _retry = StartRoutine(RetryLater());
        co_return;
    }
    holder->PlayerScore = SaveLoad::ToRecordEntry(*result.value);
    if (pendingScore) pendingScore->Answered(result.value->score);
    Log::Info("Updated player score: " + SaveLoad::ToJsonText(*holder->PlayerScore));
}

Routine PlayerLeaderboardScoreUpdater::RetryLater() {
    co_await WaitUnscaledSeconds{retrySeconds};
    _retry.Reset();
    SendPendingScore();
}

} // namespace Tolvan::Server
