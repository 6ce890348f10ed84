/*
 * Turns the player record into compact JSON text and reads it back, tolerating damage one member
 * or map entry at a time. Text passes through the bounded parser into Read, which starts from a
 * new record and hands the members to small converters; a converter returns nothing for an
 * unusable value, and the field then stays as it was. Writing goes through ToJson, whose member
 * names must match those in Read, as nothing else ties the two together. The last function adds
 * missing starting power-ups to a record in place.
 */
#include "game/progress/player_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "platform/bounded_json.h"
#include "platform/log.h"
#include "platform/ui/utf8.h"

namespace Tolvan::Server::SaveLoad {

using Platform::Log;
using PowerUps::PowerUpType;

namespace {

// Entry order carries over because ordered_json keeps insertion order, so an unchanged map gives
// the same text.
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
        if (v.is_number_unsigned()) {
            // Tested as unsigned first, because a value above the int64_t range would turn
            // negative when read as signed. 3000000000 is refused here rather than wrapped.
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
        // The range tests come before the cast, since converting an out-of-range double to an
        // integer is undefined. 2.5 fails the floor test and 1e300 the upper bound.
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

// Strict: the numbers 0 and 1 or the text "true" do not count as booleans.
template <class J>
std::optional<bool> AsBool(const J& v) {
    if (v.is_boolean()) return v.template get<bool>();
    return std::nullopt;
}

void WrongType(std::string_view member) { Log::Warningf("PlayerData: ignored '{}': wrong type", member); }

// A balance or score: finite and within [0, kMaxBalance].
template <class J>
std::optional<double> AsAmount(const J& v) {
    auto d = AsDouble(v);
    if (!d) return std::nullopt;
    // Out-of-range amounts are repaired rather than refused: -5 gives 0 and 2e15 gives 1e15, while
    // a string gives nothing.
    if (!std::isfinite(*d) || *d < 0) return 0.0;
    return std::min(*d, kMaxBalance);
}

// A level or a count held: 0 or more.
template <class J>
std::optional<int32_t> AsLevel(const J& v) {
    auto i = AsInt32(v);
    if (i && *i < 0) return std::nullopt;
    return i;
}

template <class J>
void ReadAmount(const J& j, const char* name, double& field) {
    auto it = j.find(name);
    if (it == j.end()) return;
    auto v = AsAmount(*it);
    if (!v) return WrongType(name);
    // The value before repair, to detect that AsAmount changed it: 250 passes silently, -5 is
    // logged as read as 0. The fallback is not reached, as AsAmount has already accepted the
    // number.
    const double raw = AsDouble(*it).value_or(0);
    if (*v != raw || !std::isfinite(raw))
        Log::Warningf("PlayerData: '{}' was {}; it is read as {}", name, it->dump(), *v);
    field = *v;
}

// The converter decides both type and range, and the field is assigned after it succeeds, so a bad
// value leaves the default in place. A missing member is passed over without a warning.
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

// A plate line: its first kMaxPlateLineLength characters. A longer one (hand-edited, or from a
// damaged store) would cost every start a model of its whole length.
template <class J>
void ReadPlateLine(const J& j, const char* name, std::string& field) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_string()) return WrongType(name);
    const std::string& text = it->template get_ref<const std::string&>();
    // A character takes at most 4 bytes: this prefix tells whether there are more than the limit.
    constexpr size_t kPrefixBytes = (kMaxPlateLineLength + 1) * 4;
    // With a limit of 8 the prefix is 36 bytes, room for nine 4-byte characters. Longer valid text
    // therefore still shows at least nine characters, and one split by the cut lies past the
    // ninth.
    std::vector<char32_t> characters = Platform::UI::DecodeUtf8(std::string_view(text).substr(0, kPrefixBytes));
    if (characters.size() <= kMaxPlateLineLength) {
        // Text within the limit is copied as it stands, without a decode and encode round trip.
        field = text;
        return;
    }
    characters.resize(kMaxPlateLineLength);
    field = Platform::UI::EncodeUtf8(characters);
    Log::Warningf("PlayerData: '{}' is longer than {} characters ({} bytes); it is read as \"{}\"", name,
                  kMaxPlateLineLength, text.size(), field);
}

// Reads the entries of one map member: at most kMaxMapEntries, keys of at most kMaxKeyLength
// bytes; entries that cannot be read are left out, the first few named in the log, the rest counted.
template <class J, class Entry>
void ReadMap(const J& j, const char* name, Entry entry) {
    auto it = j.find(name);
    if (it == j.end()) return;
    if (!it->is_object()) {
        WrongType(name);
        return;
    }
    // Faulty entries do not use up the limit, which is compared with the accepted ones; once it is
    // reached, the rest are counted without being examined.
    size_t kept = 0, skipped = 0, beyond = 0;
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (kept >= kMaxMapEntries) {
            ++beyond;
            continue;
        }
        // An empty reason means the callback stored the entry, so a callback must not store a
        // value and then return a reason.
        std::string why;
        if (e.key().empty() || e.key().size() > kMaxKeyLength) why = "the key is empty or too long";
        else why = entry(e.key(), e.value());
        if (why.empty()) {
            ++kept;
            continue;
        }
        // With 13 faulty entries, ten get a line of their own and the summary below reports 3
        // more.
        if (++skipped <= kNamedFaultsPerMap) {
            const std::string shown = e.key().size() > 40 ? e.key().substr(0, 40) + "..." : e.key();
            Log::Warningf("PlayerData: ignored '{}.{}': {}", name, shown, why);
        }
    }
    if (skipped > kNamedFaultsPerMap)
        Log::Warningf("PlayerData: ignored {} more entries of '{}'", skipped - kNamedFaultsPerMap, name);
    if (beyond > 0)
        Log::Warningf("PlayerData: '{}' holds more than {} entries; the other {} were left out", name, kMaxMapEntries,
                      beyond);
}

// The conversion runs before the map is indexed, because indexing adds a default entry for a new
// key; a refused value thus leaves no trace.
template <class J, class Value, class Conv>
void ReadStringMap(const J& j, const char* name, RecordMap<std::string, Value>& map, Conv conv) {
    ReadMap(j, name, [&](const std::string& key, const J& value) -> std::string {
        auto v = conv(value);
        if (!v) return "wrong type";
        map[key] = *v;
        return {};
    });
}

// Keys must match a kind's name exactly. An unknown kind is dropped from the record, so writing
// the record again loses it.
template <class J>
void ReadPowerUps(const J& j, RecordMap<PowerUpType, int32_t>& map) {
    ReadMap(j, "powerUps", [&](const std::string& key, const J& value) -> std::string {
        auto type = PowerUps::PowerUpTypeFromName(key);
        if (!type) return "unknown kind";
        auto v = AsLevel(value);
        if (!v) return "wrong type";
        map[*type] = *v;
        return {};
    });
}

template <class J>
PlayerData Read(const J& j) {
    PlayerData d;
    if (!j.is_object()) {
        Log::Warning("PlayerData: stored value is not a JSON object; using a new record");
        return d;
    }
    // A negative age is accepted, as AsInt32 checks just the 32-bit range; levels and counts go
    // through AsLevel instead.
    ReadMember(j, "age", d.age, AsInt32<J>);
    ReadAmount(j, "highScore", d.highScore);
    ReadAmount(j, "coinCount", d.coinCount);
    ReadAmount(j, "gemCount", d.gemCount);
    ReadPlateLine(j, "plateNumberLine1", d.plateNumberLine1);
    ReadPlateLine(j, "plateNumberLine2", d.plateNumberLine2);
    ReadStringMap(j, "bikes", d.bikes, AsLevel<J>);
    ReadPowerUps(j, d.powerUps);
    ReadStringMap(j, "nonConsumableItems", d.nonConsumableItems, AsBool<J>);
    ReadStringMap(j, "consumableItems", d.consumableItems, AsLevel<J>);
    return d;
}

} // namespace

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
        // A nameless kind would be stored under an empty key, which ReadMap refuses, so it is left
        // out here.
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
    // Reset first, so that the failing returns below leave a new record and not the caller's
    // earlier contents.
    out = PlayerData();
    Platform::BoundedJsonResult parsed = Platform::ParseBoundedJson(text, kMaxRecordDepth);
    const nlohmann::ordered_json& j = parsed.value;
    // Trimming alone is not a failure: what remains is still read and the result can be true.
    if (parsed.trimmed) Log::Warningf("PlayerData: stored values nested deeper than {} levels were left out", kMaxRecordDepth);
    if (j.is_discarded()) {
        Log::Warning("PlayerData: stored text is not valid JSON; using a new record");
        return false;
    }
    // Read makes the same test, but here it decides the return value.
    if (!j.is_object()) {
        Log::Warning("PlayerData: stored value is not a JSON object; using a new record");
        return false;
    }
    out = Read(j);
    return true;
}

void to_json(nlohmann::ordered_json& j, const PlayerData& data) { j = ToJson(data); }
// Replaces the whole record, so nothing of its earlier contents survives, even when the value is
// not an object.
void from_json(const nlohmann::json& j, PlayerData& data) { data = Read(j); }
void from_json(const nlohmann::ordered_json& j, PlayerData& data) { data = Read(j); }

} // namespace Tolvan::Server::SaveLoad

#include "game/progress/player_data_so.h"

namespace Tolvan::Server::SaveLoad {

// Ownership is checked against the growing record, so if a kind is listed twice the first entry
// with a valid level wins. Negative levels are skipped, in line with what the reader accepts. A
// second call with the same list adds nothing and returns false.
bool GrantStartingPowerUps(PlayerData& record, const std::vector<StartingPowerUp>& starting) {
    bool added = false;
    for (const StartingPowerUp& s : starting) {
        if (s.level < 0 || record.powerUps.contains(s.powerUpType)) continue;
        record.powerUps.emplace(s.powerUpType, s.level);
        added = true;
    }
    return added;
}

} // namespace Tolvan::Server::SaveLoad
