/*
 * Builds a row's content first and then copies it to whichever widgets are set, so the kept
 * content stays complete even when widgets are null.
 */
#include "game/server/leaderboard/leaderboard_record_ui.h"

namespace Tolvan::Server {

void LeaderboardRecordUI::SetRecord(int32_t rankValue, const std::string& name, double scoreValue, bool isPlayer) {
    _content = MakeLeaderboardRow(rankValue, name, scoreValue, isPlayer);
    if (rank) rank->text = _content.rank;
    if (recordName) recordName->text = _content.name;
    if (score) score->text = _content.score;
    if (background) background->color = _content.background;
}

void LeaderboardRecordUI::SetPlayerName(const std::string& name) {
    // The player suffix is added unconditionally, so call this for the player's own row.
    _content.name = PlayerRowName(name);
    if (recordName) recordName->text = _content.name;
}

} // namespace Tolvan::Server
