/*
 * Converts the player record to and from JSON, accepting input that is partial or damaged. Writing
 * goes through ToJson, which lays the members out in a fixed order; ToJsonText turns that tree
 * into the text by which Saver detects changes. Reading goes through the Read template, shared by
 * both nlohmann object flavours: it starts from a default record and overwrites only the members
 * that are present with a usable type. A bad member therefore costs that member alone, with a
 * warning in the log.
 */
#include "game/server/save_load/player_data.h"

#include <cmath>
#include <limits>
#include <optional>

#include "platform/log.h"

namespace Tolvan::Server::SaveLoad {

using Platform::Log;
using PowerUps::PowerUpType;

namespace {

// Starts from an explicit object so that an empty map is written as {} and not as null, which
// ReadStringMap would refuse as a wrong type.
template <class Map>
nlohmann::ordered_json StringKeyed(const Map& map) {
    nlohmann::ordered_json o = nlohmann::ordered_json::object();
    for (const auto& [key, value] : map) o[key] = value;
    return o;
}

// A JSON number that is a whole value within the 32-bit range (50 and 50.0 both qualify).
template <class J>
std::optional<int32_t> AsInt32(const J& v) {
    if (v.is_number_integer()) {
        // The library keeps signed and unsigned integers apart, so each is range-checked in its
        // own 64-bit type before narrowing: 2147483647 passes, 2147483648 gives nullopt.
        if (v.is_number_unsigned()) {
            auto u = v.template get<uint64_t>();
            if (u <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return static_cast<int32_t>(u);
            return std::nullopt;
        }
        auto i = v.template get<int64_t>();
        if (i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(i);
        return std::nullopt;
    }
    if (v.is_number_float()) {
        double d = v.template get<double>();
        // The range test must come before the cast, because converting an out-of-range double to
        // int32_t is undefined behaviour. 50.5 fails the floor comparison and is refused, not
        // rounded.
        if (std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int32_t>::min() &&
            d <= std::numeric_limits<int32_t>::max())
            return static_cast<int32_t>(d);
    }
    return std::nullopt;
}

template <class J>
std::optional<double> AsDouble(const J& v) {
    if (v.is_number()) return v.template get<double>();
    return std::nullopt;
}

template <class J>
std::optional<std::string> AsString(const J& v) {
    if (v.is_string()) return v.template get<std::string>();
    return std::nullopt;
}

template <class J>
std::optional<bool> AsBool(const J& v) {
    if (v.is_boolean()) return v.template get<bool>();
    return std::nullopt;
}

void WrongType(std::string_view member) { Log::Warningf("PlayerData: ignored '{}': wrong type", member); }

// An absent member silently keeps the default already in the field; a present one that conv
// refuses, null included, keeps it too but is logged.
template <class J, class T, class Conv>
void ReadMember(const J& j, const char* name, T& field, Conv conv) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (auto v = conv(*it)) {
        field = *v;
    } else {
        WrongType(name);
    }
}

template <class J, class Value, class Conv>
void ReadStringMap(const J& j, const char* name, RecordMap<std::string, Value>& map, Conv conv) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_object()) {
        WrongType(name);
        return;
    }
    // Entries are judged one by one, so a refused value drops only its own key: with AsInt32,
    // {"a": 1, "b": "x"} sets a to 1 and warns about b.
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (auto v = conv(e.value())) {
            map[e.key()] = *v;
        } else {
            WrongType(std::string(name) + "." + e.key());
        }
    }
}

template <class J>
void ReadPowerUps(const J& j, RecordMap<PowerUpType, int32_t>& map) {
    auto it = j.find("powerUps");
    if (it == j.end()) return;
    if (!it->is_object()) {
        WrongType("powerUps");
        return;
    }
    for (auto e = it->begin(); e != it->end(); ++e) {
        // A name without a matching kind has no key to be filed under, so the entry is dropped and
        // will be absent when ToJson next writes this record.
        auto type = PowerUps::PowerUpTypeFromName(e.key());
        if (!type) {
            Log::Warningf("PlayerData: ignored power-up '{}': unknown kind", e.key());
            continue;
        }
        if (auto v = AsInt32(e.value())) {
            map[*type] = *v;
        } else {
            WrongType("powerUps." + e.key());
        }
    }
}

template <class J>
PlayerData Read(const J& j) {
    PlayerData d;
    // FromJsonText has already tested this; the check serves FromJson and from_json, which pass
    // their value straight in.
    if (!j.is_object()) {
        Log::Warning("PlayerData: stored value is not a JSON object; using a new record");
        return d;
    }
    ReadMember(j, "age", d.age, AsInt32<J>);
    ReadMember(j, "highScore", d.highScore, AsDouble<J>);
    ReadMember(j, "coinCount", d.coinCount, AsDouble<J>);
    ReadMember(j, "gemCount", d.gemCount, AsDouble<J>);
    ReadMember(j, "plateNumberLine1", d.plateNumberLine1, AsString<J>);
    ReadMember(j, "plateNumberLine2", d.plateNumberLine2, AsString<J>);
    ReadStringMap(j, "bikes", d.bikes, AsInt32<J>);
    ReadPowerUps(j, d.powerUps);
    ReadStringMap(j, "nonConsumableItems", d.nonConsumableItems, AsBool<J>);
    ReadStringMap(j, "consumableItems", d.consumableItems, AsInt32<J>);
    return d;
}

} // namespace

// ordered_json keeps insertion order, so moving a member here changes the text of an otherwise
// equal record.
nlohmann::ordered_json ToJson(const PlayerData& data) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["age"] = data.age;
    j["highScore"] = data.highScore;
    j["coinCount"] = data.coinCount;
    j["gemCount"] = data.gemCount;
    j["plateNumberLine1"] = data.plateNumberLine1;
    j["plateNumberLine2"] = data.plateNumberLine2;
    j["bikes"] = StringKeyed(data.bikes);
    nlohmann::ordered_json powerUps = nlohmann::ordered_json::object();
    for (const auto& [type, level] : data.powerUps) {
        std::string_view name = PowerUps::PowerUpTypeName(type);
        if (name.empty()) {
            Log::Warningf("PlayerData: power-up kind {} has no name; not stored", static_cast<int32_t>(type));
            continue;
        }
        powerUps[std::string(name)] = level;
    }
    j["powerUps"] = std::move(powerUps);
    j["nonConsumableItems"] = StringKeyed(data.nonConsumableItems);
    j["consumableItems"] = StringKeyed(data.consumableItems);
    return j;
}

std::string ToJsonText(const PlayerData& data) {
    // Replace invalid UTF-8 in the plate lines or ids rather than throw.
    return ToJson(data).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

PlayerData FromJson(const nlohmann::json& value) { return Read(value); }
PlayerData FromJson(const nlohmann::ordered_json& value) { return Read(value); }

bool FromJsonText(std::string_view text, PlayerData& out) {
    // Resetting first means a failure leaves a new record, not the caller's old one. The text must
    // not view a string inside out, which would be gone before parsing.
    out = PlayerData();
    auto j = nlohmann::ordered_json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (j.is_discarded()) {
        Log::Warning("PlayerData: stored text is not valid JSON; using a new record");
        return false;
    }
    if (!j.is_object()) {
        Log::Warning("PlayerData: stored value is not a JSON object; using a new record");
        return false;
    }
    // Members that Read drops do not turn the result into false; that is kept for text that is not
    // a JSON object.
    out = Read(j);
    return true;
}

void to_json(nlohmann::ordered_json& j, const PlayerData& data) { j = ToJson(data); }
void from_json(const nlohmann::json& j, PlayerData& data) { data = Read(j); }
void from_json(const nlohmann::ordered_json& j, PlayerData& data) { data = Read(j); }

} // namespace Tolvan::Server::SaveLoad
