/*
 * Holds the record and its delivered part in memory and writes both out as one JSON text on every
 * change. Changes first go through Read, so that a delivered part already in the file is carried
 * into the next write; Reset alone skips it, because it replaces both parts. Writes and flushes
 * share one DurableWriter, addressed by the file path.
 */
#include "game/server/save_load/local_record.h"

#include <system_error>

#include "platform/bounded_json.h"
#include "platform/durable_writer.h"
#include "platform/files.h"
#include "platform/log.h"

namespace Tolvan::Server::SaveLoad {

using Platform::Log;
using json = nlohmann::ordered_json;

LocalRecord::LocalRecord(std::filesystem::path file, Writes writes) : _file(std::move(file)), _writes(writes) {}

bool LocalRecord::Read() {
    if (_read) return Exists();
    // Set before the file is opened, so a missing or damaged file is not tried again and later
    // calls answer from memory.
    _read = true;
    std::string text;
    if (!Platform::ReadSmallFile(_file, kMaxFileBytes, text)) return false;
    std::string problem;
    if (text.size() > kMaxFileBytes) problem = "it is larger than a record can be";
    Platform::BoundedJsonResult parsed;
    if (problem.empty()) {
        parsed = Platform::ParseBoundedJson(text, kMaxRecordDepth);
        if (!parsed.value.is_object()) problem = "it is not a JSON object";
        else if (!parsed.value.contains("record") || !parsed.value["record"].is_object())
            problem = "it holds no record";
    }
    if (!problem.empty()) {
        std::filesystem::path aside = _file;
        aside += ".damaged";
        std::error_code ec;
        std::filesystem::rename(_file, aside, ec);
        Log::Warningf("The player record kept on this device ({}) is damaged ({}); it was moved to {}", _file.string(),
                      problem, aside.string());
        return false;
    }
    const json& j = parsed.value;
    _record = FromJson(j["record"]);
    // Without a delivered part the baseline is a new record: 120 coins in the copy then count as
    // 120 undelivered.
    if (auto d = j.find("delivered"); d != j.end() && d->is_object()) _delivered = FromJson(*d);
    else _delivered = PlayerData();
    return true;
}

bool LocalRecord::Reset(const PlayerData& loaded) {
    _read = true;
    _record = loaded;
    _delivered = loaded;
    return Write();
}

bool LocalRecord::Update(const PlayerData& live) {
    Read();
    _record = live;
    if (!_delivered) _delivered = PlayerData();
    return Write();
}

bool LocalRecord::MarkDelivered(const PlayerData& sent) {
    Read();
    _delivered = sent;
    // With no copy yet, both parts become `sent`, so nothing shows as undelivered.
    if (!_record) _record = sent;
    return Write();
}

bool LocalRecord::Write() {
    json j = json::object();
    j["record"] = ToJson(_record.value_or(PlayerData()));
    j["delivered"] = ToJson(_delivered.value_or(PlayerData()));
    // The replace handler swaps invalid UTF-8 for a substitute character; the default handler
    // would throw.
    std::string text = j.dump(-1, ' ', false, json::error_handler_t::replace);
    // Both ways go through the writer, so a text written now never lands before an older one that
    // is still waiting.
    Platform::DurableWriter::Shared().Write(_file, std::move(text), [file = _file.string()](Platform::AtomicWriteFailure) {
        Log::Errorf("The player record could not be kept on this device ({})", file);
    });
    // In the background mode the short circuit skips the wait in Flush.
    return _writes == Writes::InBackground || Flush();
}

bool LocalRecord::Flush() const {
    return Platform::DurableWriter::Shared().Flush(_file);
}

} // namespace Tolvan::Server::SaveLoad
