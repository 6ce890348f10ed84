#pragma once
// A player's entry on a cloud leaderboard, as the leaderboard service answers it. Its JSON form
// uses the service's member names.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace Tolvan::Server::SaveLoad {

struct LeaderboardEntry {
    std::string playerId;
    std::string playerName;
    int32_t rank = 0;        // 0 is the top of the leaderboard
    double score = 0;
    std::string tierId;      // "champion", "diamond", "gold", "silver" or "bronze"
    std::string updatedTime; // time of the last update, ISO 8601 in UTC as the service writes it
    std::string metadata;

    bool operator==(const LeaderboardEntry&) const = default;
};

// {"playerId":…,"playerName":…,"rank":…,"score":…,"tierId":…,"updatedTime":…,"metadata":…}
nlohmann::ordered_json ToJson(const LeaderboardEntry& entry);
std::string ToJsonText(const LeaderboardEntry& entry);
// Reads a service answer. Nothing when it is not an object or lacks a player id or a numeric
// score; other missing or mistyped members keep their defaults. Never throws.
std::optional<LeaderboardEntry> LeaderboardEntryFromJson(const nlohmann::json& value);

} // namespace Tolvan::Server::SaveLoad
