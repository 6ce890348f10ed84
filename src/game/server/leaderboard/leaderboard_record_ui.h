#pragma once
// One row of a leaderboard list: rank, name and score texts over a background that alternates by
// rank and marks the player's own row.
#include <cstdint>
#include <string>

#include "game/server/leaderboard/leaderboard_rows.h"
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

namespace Tolvan::Server {

class LeaderboardRecordUI : public Platform::Component {
public:
    Platform::UI::Text* rank = nullptr;
    Platform::UI::Text* recordName = nullptr;
    Platform::UI::Text* score = nullptr;
    Platform::UI::Image* background = nullptr;

    void Fields(Platform::FieldList& f) override {
        f("rank", rank)("recordName", recordName)("score", score)("background", background);
    }

    // `rank` counts from 0 for the top.
    void SetRecord(int32_t rank, const std::string& name, double score, bool isPlayer);
    void SetPlayerName(const std::string& name);

    // What the row shows now (also without a drawn UI).
    const LeaderboardRowContent& Content() const { return _content; }

private:
    LeaderboardRowContent _content;
};

} // namespace Tolvan::Server
