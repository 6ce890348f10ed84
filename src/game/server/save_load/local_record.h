#pragma once
// The device's copy of the player record, in the data folder beside the session: the live record as
// of its last change, and the part of it that the cloud save is known to hold ("delivered"). What
// lies between the two is progress that has not reached the service yet; the next successful load
// adds it to the stored record (the offline merge) and the save that follows delivers it.
//     {"record":{...},"delivered":{...}}
// Every write goes to a temporary file that is flushed and renamed over the copy. The game keeps its
// copy in the background: the text is handed to the shared DurableWriter and the frame goes on.
#include <filesystem>
#include <optional>
#include <string>

#include "game/server/save_load/player_data.h"

namespace Tolvan::Server::SaveLoad {

class LocalRecord {
public:
    // Largest copy read back; a larger file is damaged.
    static constexpr size_t kMaxFileBytes = 8 * 1024 * 1024;

    // How a change reaches the file: written before the call returns, or handed to the shared
    // DurableWriter (the call returns at once; a failure is logged from the writer's thread).
    enum class Writes { Now, InBackground };

    explicit LocalRecord(std::filesystem::path file, Writes writes = Writes::Now);

    // Reads the copy (once; later calls answer what is in memory), after any write of it still
    // waiting in the background. A damaged file is moved aside to
    // "<file>.damaged" with a warning, and there is then no copy.
    bool Read();
    bool Exists() const { return _record.has_value(); }
    // The live record as last written, and what of it the service holds; absent without a copy.
    const std::optional<PlayerData>& Record() const { return _record; }
    const std::optional<PlayerData>& Delivered() const { return _delivered; }
    // True when the copy holds progress that the service does not.
    bool HasUndelivered() const { return _record && (!_delivered || ToJsonText(*_record) != ToJsonText(*_delivered)); }

    // Each change writes the whole copy. The answer is whether it reached the file (Writes::Now), or
    // true once it is handed over (Writes::InBackground; Flush tells whether it landed).
    // Starts a copy that the service holds entirely (after a load): record and delivered both.
    bool Reset(const PlayerData& loaded);
    // The live record changed; `delivered` stays as it was (a new record the first time).
    bool Update(const PlayerData& live);
    // A save of `sent` succeeded: that much has reached the service.
    bool MarkDelivered(const PlayerData& sent);

    // Waits for the writes handed over; true when the newest is on disk.
    bool Flush() const;

    const std::filesystem::path& File() const { return _file; }

private:
    bool Write();

    std::filesystem::path _file;
    Writes _writes;
    bool _read = false;
    std::optional<PlayerData> _record, _delivered;
};

} // namespace Tolvan::Server::SaveLoad
