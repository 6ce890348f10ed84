/*
 * Fetches one page of a tier when the component starts and turns it into rows. Start runs Fill,
 * which waits for GetScoresByTier and hands a successful page to PopulateUI; a failed request
 * leaves the list without rows. PopulateUI remembers the player's row in _playerRecord, or lets
 * SpawnPlayerRecord add one, and OnEnable later renames that row.
 */
#include "game/server/leaderboard/leaderboard.h"

#include "game/server/leaderboard/leaderboard_rows.h"
#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::Server {

using namespace Platform;
using namespace Platform::Services;

void Leaderboard::Start() {
    StartRoutine(Fill());
}

void Leaderboard::OnEnable() {
    // A name changed meanwhile (linking Google) shows without fetching the page again.
    if (_playerRecord) _playerRecord->SetPlayerName(PlayerName());
}

std::string Leaderboard::PlayerId() const {
    return identity ? identity->PlayerId() : std::string();
}

std::string Leaderboard::PlayerName() const {
    return identity ? identity->PlayerName() : std::string();
}

Future<std::optional<LeaderboardPage>> Leaderboard::GetScoresByTier() {
    Future<std::optional<LeaderboardPage>> answer;
    if (!leaderboards) {
        Log::Warning("Failed to get scores: " + kServicesOffError.ToString());
        answer.Set(std::nullopt);
        return answer;
    }
    // The callback fills its own copy of the future, so the caller can already be waiting on the
    // one returned below. Each path sets an answer, since Fill would otherwise stay suspended.
    leaderboards->GetScoresByTier(LEADERBOARD_ID, std::string(TierName(tierID)), OFFSET, LIMIT,
                                  [answer](const ServiceResult<LeaderboardPage>& r) mutable {
                                      if (!r.Ok()) {
                                          Log::Warning("Failed to get scores: " + r.error.ToString());
                                          answer.Set(std::nullopt);
                                          return;
                                      }
                                      answer.Set(*r.value);
                                  });
    return answer;
}

Routine Leaderboard::Fill() {
    const std::optional<LeaderboardPage> page = co_await GetScoresByTier();
    if (!page) co_return;
    PopulateUI(*page);
}

LeaderboardRecordUI* Leaderboard::NewRow() {
    if (!leaderboardRecordUI) {
        Log::Warning("Leaderboard: no row template is set");
        return nullptr;
    }
    LeaderboardRecordUI* row = Instantiate(*leaderboardRecordUI, &transform());
    row->gameObject().SetActive(true); // the template itself may be kept inactive
    return row;
}

// Rows are added without removing earlier ones, so a second call would append to the list.
void Leaderboard::PopulateUI(const LeaderboardPage& page) {
    const std::string playerId = PlayerId();
    bool playerShown = false;
    for (const ShownRow& shown : RowsToShow(page.results, playerId)) {
        const LeaderboardEntry& entry = page.results[shown.entry];
        LeaderboardRecordUI* row = NewRow();
        if (!row) break;
        if (shown.isPlayer) {
            _playerRecord = row;
            playerShown = true;
        }
        row->SetRecord(entry.rank, entry.playerName, entry.score, shown.isPlayer);
    }
    // An empty player id marks no row, so a signed-out player also reaches this check.
    if (!playerShown) SpawnPlayerRecord();
    Log::Info("Populated UI");
}

void Leaderboard::SpawnPlayerRecord() {
    // The conditional yields a temporary copy of the entry, which this reference keeps alive to
    // the end of the method.
    const auto& playerScore = playerDataSO ? playerDataSO->PlayerScore : std::optional<SaveLoad::LeaderboardEntry>();
    if (!NeedsExtraPlayerRow(playerScore, tierID, LIMIT)) return;
    LeaderboardRecordUI* row = NewRow();
    if (!row) return;
    _playerRecord = row;
    // The stored rank counts from 0: with a limit of 50, rank 50 gets this row and reads "51.".
    // The name comes from the identity client, as in OnEnable.
    row->SetRecord(playerScore->rank, PlayerName(), playerScore->score, true);
    Log::Infof("Player not in top {0}, spawned player record at bottom of leaderboard", LIMIT);
}

} // namespace Tolvan::Server
