/*
 * Decides whether a run's score is worth sending, sends it with its replay, and stores the
 * answered entry in the player data holder. Both public methods end in Submit; a failed Submit can
 * start RetryLater, which calls SendPendingScore and so Submit again. The _sending handle keeps a
 * resend from overlapping a running request, and _retry keeps the waits to one at a time.
 */
#include "game/server/leaderboard/player_leaderboard_score_updater.h"

#include "game/server/save_load/loader.h"
#include "platform/log.h"
#include "platform/input/session_replay.h"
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
    // The score goes with the replay of the session up to this run's end.
    std::string replay = GetSubsystem<SessionReplay>().Bytes();
    double score = runScore;
    std::optional<std::string> sent;
    if (replay.size() <= PendingScore::kMaxReplayBytes && !replay.empty()) sent = replay;
    if (pendingScore) {
        // The better of this run and one waiting goes, with its own replay.
        pendingScore->Keep(runScore, replay);
        // With 1200 waiting and a run of 1000, Keep changes nothing and 1200 goes out with its own
        // replay.
        score = pendingScore->Score().value_or(runScore);
        sent = pendingScore->Replay();
    }
    _sending = StartRoutine(Submit(score, std::move(sent)));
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
    _sending = StartRoutine(Submit(*waiting, pendingScore->Replay()));
}

Routine PlayerLeaderboardScoreUpdater::Submit(double score, std::optional<std::string> replay) {
    // Held locally so that the answer is stored in the holder in use when the send began, even if
    // the member changes during the wait.
    const std::shared_ptr<SaveLoad::PlayerDataSO> holder = playerDataSO;
    // Starts as a failure so that a null leaderboards takes the same path as a failed request.
    ServiceResult<LeaderboardEntry> result = ServiceResult<LeaderboardEntry>::Failure(kServicesOffError);
    if (leaderboards) result = co_await leaderboards->AddPlayerScore(LEADERBOARD_ID, score, std::nullopt, replay);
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
    // This routine is still running here; without the reset, a send that fails at once would find
    // _retry busy and start no further wait.
    _retry.Reset();
    SendPendingScore();
}

} // namespace Tolvan::Server
