/*
 * Pure functions that decide rows and their texts from plain values, so the same input gives the
 * same list without any UI.
 */
#include "game/server/leaderboard/leaderboard_rows.h"

#include "game/core/extension_methods.h"

namespace Tolvan::Server {

std::string ShownPlayerName(std::string_view playerName) {
    // Without a "#", find gives npos and substr keeps the whole name. "Ann&Lee#1234" becomes "Ann
    // Lee".
    std::string shown(playerName.substr(0, playerName.find('#')));
    for (char& c : shown)
        if (c == '&') c = ' ';
    return shown;
}

std::string PlayerRowName(std::string_view playerName) {
    return ShownPlayerName(playerName) + kPlayerRowSuffix;
}

LeaderboardRowContent MakeLeaderboardRow(int32_t rank, std::string_view name, double score, bool isPlayer) {
    LeaderboardRowContent row;
    // Widened before adding 1, so the largest int32_t rank cannot overflow. Rank 0 becomes 1 and
    // takes the odd colour.
    const int64_t shownRank = int64_t(rank) + 1;
    row.rank = std::to_string(shownRank) + ".";
    row.name = isPlayer ? PlayerRowName(name) : ShownPlayerName(name);
    row.score = ExtensionMethods::SeparateNumberWithComma(score);
    row.background = isPlayer ? LeaderboardColors::kPlayer
                     : shownRank % 2 != 0 ? LeaderboardColors::kOdd
                                          : LeaderboardColors::kEven;
    return row;
}

std::vector<ShownRow> RowsToShow(const std::vector<Platform::Services::LeaderboardEntry>& results,
                                 const std::string& playerId) {
    std::vector<ShownRow> rows;
    for (size_t i = 0; i < results.size(); ++i) {
        // The negated test also stops at NaN.
        if (!(results[i].score > 0)) break;
        // An empty id must match no entry, or a signed-out player could be given a row.
        rows.push_back({i, !playerId.empty() && results[i].playerId == playerId});
    }
    return rows;
}

bool NeedsExtraPlayerRow(const std::optional<SaveLoad::LeaderboardEntry>& playerScore, Tier tier, int32_t limit) {
    if (!playerScore || playerScore->tierId != TierName(tier)) return false;
    // With a limit of 50, rank 49 with a positive score is already listed, while rank 50 is not.
    return !(playerScore->rank < limit && playerScore->score > 0);
}

} // namespace Tolvan::Server
