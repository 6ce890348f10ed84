#pragma once
// The player record: balances, best score, age, licence plate and what the player owns and has
// upgraded. It is stored in the cloud save as compact JSON (see ToJsonText) and read back
// member by member, so a record written by an older or newer game still loads.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "game/progress/power_up_type.h"
#include "game/progress/player_data_record_map.h"

namespace Tolvan::Server::SaveLoad {

// What a stored record may hold; the reader keeps a record within these.
inline constexpr double kMaxBalance = 1e15;      // balances and the best score: whole values stay exact
inline constexpr size_t kMaxMapEntries = 10000;  // entries of each map
inline constexpr size_t kMaxKeyLength = 256;     // bytes of a map key
inline constexpr size_t kNamedFaultsPerMap = 10;
inline constexpr size_t kMaxPlateLineLength = 8; // characters of a plate line, as the garage's fields take
inline constexpr size_t kMaxRecordDepth = 16;     // nesting of stored text; deeper values are left out // faulty entries of a map named in the log; the rest counted

class PlayerData {
public:
    int32_t age = 50;
    double highScore = 0;
    double coinCount = 0;
    double gemCount = 0;
    std::string plateNumberLine1 = "14-AB";
    std::string plateNumberLine2 = "749.53";
    RecordMap<std::string, int32_t> bikes;                  // bike id -> upgrade level
    RecordMap<PowerUps::PowerUpType, int32_t> powerUps;     // kind -> upgrade level; no entry: not owned
    RecordMap<std::string, bool> nonConsumableItems;        // store item id -> owned
    RecordMap<std::string, int32_t> consumableItems;        // utility item id -> number held

    PlayerData() = default;
    // A deep copy: the maps are copied entry by entry, so later changes to either record stay apart.
    PlayerData(const PlayerData& other) = default;
    PlayerData& operator=(const PlayerData& other) = default;
    PlayerData(PlayerData&&) = default;
    PlayerData& operator=(PlayerData&&) = default;

    bool operator==(const PlayerData&) const = default;
};

// The stored form: one object with the ten members in declaration order; doubles in their shortest
// round-trip form with ".0" on whole values; power-up keys by kind name.
nlohmann::ordered_json ToJson(const PlayerData& data);
// The stored form as compact text (no whitespace): what is saved, logged and compared for changes.
std::string ToJsonText(const PlayerData& data);

// Reads a stored value into a new record. Members are matched by name; a missing member keeps its
// new-record value, an unknown one is ignored, a member or map entry of the wrong type is skipped
// with a warning. Balances and the best score that are negative or not finite read as 0, larger
// than kMaxBalance as kMaxBalance; negative levels and counts are skipped; a map keeps at most
// kMaxMapEntries entries; a plate line keeps its first kMaxPlateLineLength characters (with a warning). Never throws. Parse stored text as `ordered_json` (or use FromJsonText): a plain
// `json` value has already sorted the map entries by key.
PlayerData FromJson(const nlohmann::json& value);
PlayerData FromJson(const nlohmann::ordered_json& value);
// Parses stored text. Malformed text, or a value that is not an object, logs a warning and
// leaves `out` a new record; the return value tells whether the text was a JSON object.
bool FromJsonText(std::string_view text, PlayerData& out);

// nlohmann conversions, so that `json.get<PlayerData>()` and `ordered_json(record)` work. Writing goes
// to `ordered_json` only: a plain `json` object would sort the members.
void to_json(nlohmann::ordered_json& j, const PlayerData& data);
void from_json(const nlohmann::json& j, PlayerData& data);
void from_json(const nlohmann::ordered_json& j, PlayerData& data);

} // namespace Tolvan::Server::SaveLoad
