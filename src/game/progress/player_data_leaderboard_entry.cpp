/*
 * Writes a leaderboard entry as JSON and reads a service answer back leniently. The player id and
 * score are required and tested first; the remaining members are copied when their type fits and
 * otherwise keep their defaults. Invalid UTF-8 is replaced when writing text, where dump would
 * throw by default.
 */
#include "game/progress/player_data_leaderboard_entry.h"

#include <algorithm>
#include <limits>

#include "platform/log.h"

namespace Tolvan::Server::SaveLoad {

nlohmann::ordered_json ToJson(const LeaderboardEntry& e) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["playerId"] = e.playerId;
    j["playerName"] = e.playerName;
    j["rank"] = e.rank;
    j["score"] = e.score;
    j["tierId"] = e.tierId;
    j["updatedTime"] = e.updatedTime;
    j["metadata"] = e.metadata;
    return j;
}

std::string ToJsonText(const LeaderboardEntry& e) {
    return ToJson(e).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<LeaderboardEntry> LeaderboardEntryFromJson(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    auto id = j.find("playerId");
    auto score = j.find("score");
    if (id == j.end() || !id->is_string() || score == j.end() || !score->is_number()) {
        Platform::Log::Warning("LeaderboardEntry: answer lacks a player id or a score");
        return std::nullopt;
    }
    LeaderboardEntry e;
    e.playerId = id->get<std::string>();
    e.score = score->get<double>();
    auto text = [&](const char* name, std::string& field) {
        auto it = j.find(name);
        if (it != j.end() && it->is_string()) field = it->get<std::string>();
    };
    text("playerName", e.playerName);
    text("tierId", e.tierId);
    text("updatedTime", e.updatedTime);
    text("metadata", e.metadata);
    auto rank = j.find("rank");
    if (rank != j.end() && rank->is_number_integer()) {
        constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
        // Large unsigned ranks are capped before the signed read, which could turn them negative
        // and so clamp them to 0, the top. 3000000000 becomes 2147483647 and -1 becomes 0; a rank
        // written as 2.0 fails the integer test and is ignored.
        int64_t r = rank->is_number_unsigned() && rank->get<uint64_t>() > static_cast<uint64_t>(kMax)
                        ? kMax
                        : rank->get<int64_t>();
        e.rank = static_cast<int32_t>(std::clamp<int64_t>(r, 0, kMax));
    }
    return e;
}

} // namespace Tolvan::Server::SaveLoad
