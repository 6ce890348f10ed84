#pragma once
// What a leaderboard list shows, apart from drawing it: the texts and background colour of a row,
// which entries of a tier page become rows, and when the player gets an extra row at the bottom.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "game/server/leaderboard/tier.h"
#include "game/progress/player_data_leaderboard_entry.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Server {

namespace LeaderboardColors {
inline constexpr glm::vec4 kPlayer{0.5137255f, 0.2117647f, 0.8980392f, 1}; // purple
inline constexpr glm::vec4 kOdd{0.9019608f, 0.9019608f, 0.9019608f, 1};    // light grey
inline constexpr glm::vec4 kEven{0.7529412f, 0.7529412f, 0.7529412f, 1};   // darker grey
} // namespace LeaderboardColors

// Marks the player's own row.
inline constexpr const char* kPlayerRowSuffix = "  (You)";

struct LeaderboardRowContent {
    std::string rank;  // "1." for rank 0
    std::string name;
    std::string score; // with thousands separators
    glm::vec4 background{1};
};

// A stored player name as shown: every "&" becomes a space, and the text is cut at the first "#".
std::string ShownPlayerName(std::string_view playerName);
LeaderboardRowContent MakeLeaderboardRow(int32_t rank, std::string_view name, double score, bool isPlayer);
// The name text of the player's row.
std::string PlayerRowName(std::string_view playerName);

struct ShownRow {
    size_t entry;  // index in the page's results
    bool isPlayer;
};
// The page's entries in order up to the first one whose score is 0 or less.
std::vector<ShownRow> RowsToShow(const std::vector<Platform::Services::LeaderboardEntry>& results,
                                 const std::string& playerId);
// The player's entry earns an extra row at the bottom of this tier's list: it is known, in this tier,
// and not one of the rows shown (its rank is 50 or more, or its score is not above 0).
bool NeedsExtraPlayerRow(const std::optional<SaveLoad::LeaderboardEntry>& playerScore, Tier tier, int32_t limit);

} // namespace Tolvan::Server
