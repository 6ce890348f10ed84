/*
 * Holds one player record in memory, mirrors it to a JSON file, and decides whether a text found
 * on disk may be used. Read fills the members once; Update, RecordSending and MarkDelivered call
 * it first, so that the file's ids and counts are taken in before it is overwritten, while Reset
 * and StartOver replace the record without it. Each change ends in Write, which puts all members
 * into one text for the shared DurableWriter. RecordFault looks at raw JSON before FromJson
 * converts it, and the from_json overloads read a record together with its optional revision.
 */
#include "game/server/save_load/local_record.h"

#include <cmath>
#include <limits>
#include <random>
#include <system_error>

#include "platform/bounded_json.h"
#include "platform/durable_writer.h"
#include "platform/files.h"
#include "platform/log.h"

namespace Tolvan::Server::SaveLoad {

using Platform::Log;
using json = nlohmann::ordered_json;

namespace {

// A fresh writer id: 128 random bits as hex.
std::string NewWriterId() {
    std::random_device rd;
    std::string id;
    // Padding each number to eight digits keeps the id at 32 characters: 0x2a becomes "0000002a".
    for (int i = 0; i < 4; ++i) id += fmt::format("{:08x}", rd());
    return id;
}

bool IsWholeInt32(const json& v) {
    // Unsigned values go first because is_number_integer is true for them too:
    // 18446744073709551615 read as int64_t would be -1 and pass.
    if (v.is_number_unsigned()) return v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        return i >= std::numeric_limits<int32_t>::min() && i <= std::numeric_limits<int32_t>::max();
    }
    // A whole number written as a float is accepted: 3.0 passes, while 3.5 and 1e10 do not.
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return std::isfinite(d) && d == std::floor(d) && d >= std::numeric_limits<int32_t>::min() &&
               d <= std::numeric_limits<int32_t>::max();
    }
    return false;
}

// The type test must come first, as get<double> throws on a value such as a string.
bool IsLevel(const json& v) { return IsWholeInt32(v) && v.get<double>() >= 0; }

template <class Valid>
std::string MapFault(const json& j, const char* name, Valid valid) {
    auto it = j.find(name);
    // An absent member is no fault; an empty answer means the map passes.
    if (it == j.end()) return {};
    if (!it->is_object()) return fmt::format("'{}' is not an object", name);
    if (it->size() > kMaxMapEntries) return fmt::format("'{}' holds more than {} entries", name, kMaxMapEntries);
    for (auto e = it->begin(); e != it->end(); ++e) {
        if (e.key().empty() || e.key().size() > kMaxKeyLength) return fmt::format("'{}' has a key that is empty or too long", name);
        if (!valid(e.key(), e.value())) return fmt::format("'{}.{}' is {}", name, e.key().substr(0, 40), e.value().dump());
    }
    return {};
}

} // namespace

std::string RecordFault(const json& j) {
    if (!j.is_object()) return "it is not a JSON object";
    if (auto it = j.find("age"); it != j.end() && !IsWholeInt32(*it)) return "'age' is " + it->dump();
    // Zero and kMaxBalance themselves pass; is_number guards the get<double> calls after it, which
    // throw on other types.
    for (const char* amount : {"highScore", "coinCount", "gemCount"}) {
        auto it = j.find(amount);
        if (it == j.end()) continue;
        const bool ok = it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() >= 0 &&
                        it->get<double>() <= kMaxBalance;
        if (!ok) return fmt::format("'{}' is {}", amount, it->dump());
    }
    for (const char* line : {"plateNumberLine1", "plateNumberLine2"})
        if (auto it = j.find(line); it != j.end() && !it->is_string()) return fmt::format("'{}' is {}", line, it->dump());
    auto level = [](const std::string&, const json& v) { return IsLevel(v); };
    // The maps are checked in turn and the first fault found is the one reported.
    std::string fault = MapFault(j, "bikes", level);
    if (fault.empty())
        fault = MapFault(j, "powerUps", [](const std::string& key, const json& v) {
            // A key that names no known power-up is a fault, even with a good level.
            return PowerUps::PowerUpTypeFromName(key).has_value() && IsLevel(v);
        });
    if (fault.empty())
        fault = MapFault(j, "nonConsumableItems", [](const std::string&, const json& v) { return v.is_boolean(); });
    if (fault.empty()) fault = MapFault(j, "consumableItems", level);
    return fault;
}

json ToStoredJson(const PlayerData& record, const std::optional<SaveRevision>& revision) {
    json j = ToJson(record);
    if (revision) j["revision"] = json{{"writer", revision->writer}, {"number", revision->number}};
    return j;
}

namespace {
// A template, since json and ordered_json are different types. A revision that is malformed is
// dropped and the record still read: number 12 counts as unsigned, -1 and 12.0 do not. The loader
// then does not take the record for this copy's own save.
template <class J>
void ReadStored(const J& j, StoredPlayerData& stored) {
    stored.record = FromJson(j);
    stored.revision.reset();
    if (!j.is_object()) return;
    auto it = j.find("revision");
    if (it == j.end() || !it->is_object()) return;
    auto writer = it->find("writer");
    auto number = it->find("number");
    if (writer == it->end() || !writer->is_string() || number == it->end() || !number->is_number_unsigned()) return;
    stored.revision = SaveRevision{writer->template get<std::string>(), number->template get<uint64_t>()};
}
} // namespace

void from_json(const nlohmann::json& j, StoredPlayerData& stored) { ReadStored(j, stored); }
void from_json(const json& j, StoredPlayerData& stored) { ReadStored(j, stored); }

LocalRecord::LocalRecord(std::filesystem::path file, Writes writes)
    : _file(std::move(file)), _writes(writes), _writer(NewWriterId()) {}

bool LocalRecord::Read() {
    if (_read) return Exists();
    // Set before the file is opened, so a missing or damaged file is not tried again and a later
    // call cannot replace the record in memory.
    _read = true;
    std::string text;
    if (!Platform::ReadSmallFile(_file, kMaxFileBytes, text)) return false;
    std::string problem;
    if (text.size() > kMaxFileBytes) problem = "it is larger than a record can be";
    Platform::BoundedJsonResult parsed;
    if (problem.empty()) {
        parsed = Platform::ParseBoundedJson(text, kMaxRecordDepth);
        const json& j = parsed.value;
        // The order matters: each test relies on those before it, and RecordFault sees only
        // members known to be objects.
        if (!j.is_object()) problem = "it is not a JSON object";
        else if (!j.contains("record") || !j["record"].is_object()) problem = "it holds no record";
        else if (!j.contains("delivered") || !j["delivered"].is_object()) problem = "it does not tell what was delivered";
        else if (std::string fault = RecordFault(j["record"]); !fault.empty()) problem = "its record's " + fault;
        else if (std::string fault = RecordFault(j["delivered"]); !fault.empty()) problem = "its delivered " + fault;
        else if (auto w = j.find("writer"); w != j.end() && !(w->is_string() && !w->get<std::string>().empty()))
            problem = "its writer is not a text";
        else if (auto p = j.find("player"); p != j.end() && !p->is_string()) problem = "its player is not a text";
        else
            for (const char* count : {"sent", "deliveredRevision"})
                if (auto c = j.find(count); c != j.end() && !c->is_number_unsigned()) problem = fmt::format("its '{}' is {}", count, c->dump());
    }
    if (!problem.empty()) {
        std::filesystem::path aside = _file;
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(_file, aside, ec);
        Log::Warningf("The player record kept on this device ({}) is damaged ({}); it was moved to {} and is not used",
                      _file.string(), problem, aside.string());
        return false;
    }
    // Members change only from here on, so a rejected file leaves them as constructed: no record,
    // a fresh writer id and counts of 0.
    const json& j = parsed.value;
    _record = FromJson(j["record"]);
    _delivered = FromJson(j["delivered"]);
    // A file without a writer keeps the id made by the constructor.
    if (auto w = j.find("writer"); w != j.end()) _writer = w->get<std::string>();
    if (auto p = j.find("player"); p != j.end()) _player = p->get<std::string>();
    if (auto c = j.find("sent"); c != j.end()) _sent = c->get<uint64_t>();
    if (auto c = j.find("deliveredRevision"); c != j.end()) _deliveredRevision = c->get<uint64_t>();
    return true;
}

bool LocalRecord::Reset(const PlayerData& loaded, const std::string& player) {
    // Keeps a later Read from putting the file's content over the loaded record.
    _read = true;
    _record = loaded;
    _delivered = loaded;
    // An empty player means not known and leaves the earlier one. Writer and count also stay, so
    // numbering goes on: after 12 comes 13.
    if (!player.empty()) _player = player;
    return Write();
}

bool LocalRecord::StartOver(const PlayerData& standIn) {
    // The loader matches saves by writer id, so a new id cuts the tie to those sent before.
    _writer = NewWriterId();
    _sent = 0;
    _deliveredRevision = 0;
    // Cleared here because Reset keeps the old player when given none.
    _player.clear();
    return Reset(standIn);
}

bool LocalRecord::Update(const PlayerData& live) {
    Read();
    _record = live;
    // With nothing delivered, the baseline is a new record, so whatever differs from that counts
    // as undelivered.
    if (!_delivered) _delivered = PlayerData();
    return Write();
}

SaveRevision LocalRecord::RecordSending() {
    Read();
    if (!_record) _record = PlayerData();
    if (!_delivered) _delivered = PlayerData();
    // A number is used up even if its save fails: after 12 is lost, the next is 13. The loader
    // relies on Sent being at least as high as the number of a save it has made.
    ++_sent;
    Write();
    return SaveRevision{_writer, _sent};
}

bool LocalRecord::MarkDelivered(const PlayerData& sent, std::optional<SaveRevision> revision) {
    Read();
    // Takes what was sent, not the live record, which may have changed while the save was under
    // way; that difference stays undelivered.
    _delivered = sent;
    if (!_record) _record = sent;
    // Answers may come out of order: 11 arriving after 12 leaves 12. A number from another writer
    // id belongs to a different count and is ignored.
    if (revision && revision->writer == _writer) _deliveredRevision = std::max(_deliveredRevision, revision->number);
    return Write();
}

bool LocalRecord::Write() {
    json j = json::object();
    j["record"] = ToJson(_record.value_or(PlayerData()));
    j["delivered"] = ToJson(_delivered.value_or(PlayerData()));
    j["writer"] = _writer;
    if (!_player.empty()) j["player"] = _player;
    j["sent"] = _sent;
    j["deliveredRevision"] = _deliveredRevision;
    // Invalid UTF-8 is replaced, where the default handler would make dump throw.
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    // Both ways go through the writer, so a text written now never lands before an older one that
    // is still waiting.
    // A disk that stays full is told once, not at every try; a write that lands again ends the streak.
    Platform::DurableWriter::Shared().Write(_file, std::move(text),
                                            [file = _file.string(), failing = _failing](Platform::AtomicWriteFailure) {
                                                // exchange sets the flag and returns its old value
                                                // in one step, so only the first failure of a streak
                                                // logs. The callback holds its own file name and a
                                                // share of the flag, and does not need this object
                                                // to be alive.
                                                if (!failing->exchange(true))
                                                    Log::Errorf("The player record could not be kept on this device ({})",
                                                                file);
                                            });
    // In the background mode the answer is true without waiting; otherwise Flush waits and tells
    // the real result.
    return _writes == Writes::InBackground || Flush();
}

bool LocalRecord::Flush() const {
    const bool landed = Platform::DurableWriter::Shared().Flush(_file);
    // Clearing the flag lets the next failure be logged again.
    if (landed) _failing->store(false);
    return landed;
}

std::optional<bool> LocalRecord::Landed() const {
    const std::optional<bool> landed = Platform::DurableWriter::Shared().Landed(_file);
    // An absent answer does not equal true, so a write still waiting leaves the flag alone.
    if (landed == true) _failing->store(false);
    return landed;
}

} // namespace Tolvan::Server::SaveLoad
