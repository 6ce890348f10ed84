#pragma once
// The device's copy of the player record, in the data folder beside the session: the live record as
// of its last change, and the part of it that the cloud save is known to hold ("delivered"). What
// lies between the two is progress that has not reached the service yet; the next successful load
// adds it to the stored record (the offline merge) and the save that follows delivers it.
//     {"record":{...},"delivered":{...},"writer":"9f2c...","player":"...","sent":12,"deliveredRevision":11}
// Every save carries a revision: this copy's writer id and a number that the copy records on disk
// before the save is sent. A stored record that carries this copy's writer is an earlier state of
// this copy's own record, whether or not its answer arrived, so the next load never counts it twice.
// Every write goes to a temporary file that is flushed and renamed over the copy. The game keeps its
// copy in the background: the text is handed to the shared DurableWriter and the frame goes on.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "game/progress/player_data.h"

namespace Tolvan::Server::SaveLoad {

// Which save a stored record came from: the device copy that wrote it and that copy's count.
struct SaveRevision {
    std::string writer;
    uint64_t number = 0;
    bool operator==(const SaveRevision&) const = default;
};

// The value stored under "playerData": the record's ten members, then (from games that keep a copy)
// the member "revision": {"writer":"...","number":12}. Readers of the record alone ignore it.
struct StoredPlayerData {
    PlayerData record;
    std::optional<SaveRevision> revision;
};
nlohmann::ordered_json ToStoredJson(const PlayerData& record, const std::optional<SaveRevision>& revision);
void from_json(const nlohmann::json& j, StoredPlayerData& stored);
void from_json(const nlohmann::ordered_json& j, StoredPlayerData& stored);

// Why a kept record cannot be trusted as it stands (a member of the wrong type, an amount that is
// negative, not finite or too large, an entry that cannot be read), or empty when every member reads
// as it is written. A record that reads only after repair would erase or invent progress in a merge.
std::string RecordFault(const nlohmann::ordered_json& value);

class LocalRecord {
public:
    // Largest copy read back; a larger file is damaged.
    static constexpr size_t kMaxFileBytes = 8 * 1024 * 1024;

    // How a change reaches the file: written before the call returns, or handed to the shared
    // DurableWriter (the call returns at once; a failure is logged from the writer's thread).
    enum class Writes { Now, InBackground };

    explicit LocalRecord(std::filesystem::path file, Writes writes = Writes::Now);

    // Reads the copy (once; later calls answer what is in memory), after any write of it still
    // waiting in the background. A damaged file (one whose record or delivered part has a member
    // that cannot be read as it stands) is moved aside to "<file>.damaged" with a warning, and there
    // is then no copy.
    bool Read();
    bool Exists() const { return _record.has_value(); }
    // The live record as last written, and what of it the service holds; absent without a copy.
    const std::optional<PlayerData>& Record() const { return _record; }
    const std::optional<PlayerData>& Delivered() const { return _delivered; }
    // True when the copy holds progress that the service does not.
    bool HasUndelivered() const { return _record && (!_delivered || ToJsonText(*_record) != ToJsonText(*_delivered)); }

    // Each change writes the whole copy. The answer is whether it reached the file (Writes::Now), or
    // true once it is handed over (Writes::InBackground; Flush tells whether it landed).
    // Starts a copy that the service holds entirely (after a load of `player`'s record): record and
    // delivered both. The saves of this copy that the service may hold stay this copy's own.
    bool Reset(const PlayerData& loaded, const std::string& player = {});
    // Starts a copy whose record does not come from the service's (a new stand-in after a failed
    // load): saves this copy sent before are no longer earlier states of its record.
    bool StartOver(const PlayerData& standIn);
    // The live record changed; `delivered` stays as it was (a new record the first time).
    bool Update(const PlayerData& live);
    // The next revision, recorded in the copy before the save that carries it is sent (see Landed).
    SaveRevision RecordSending();
    // A save of `sent` succeeded: that much has reached the service.
    bool MarkDelivered(const PlayerData& sent, std::optional<SaveRevision> revision = std::nullopt);

    // This copy's writer id, the highest revision number it has recorded, the highest one known to
    // have reached the service, and the player whose record it follows (empty: not known).
    const std::string& Writer() const { return _writer; }
    uint64_t Sent() const { return _sent; }
    uint64_t DeliveredRevision() const { return _deliveredRevision; }
    const std::string& Player() const { return _player; }

    // Waits for the writes handed over; true when the newest is on disk.
    bool Flush() const;
    // Without waiting: absent while a write is still to land; else whether the newest is on disk.
    std::optional<bool> Landed() const;
    // Hands the copy as it is to the writer again (after a write that did not land).
    bool Rewrite() { return Write(); }

    const std::filesystem::path& File() const { return _file; }

private:
    bool Write();

    std::filesystem::path _file;
    Writes _writes;
    bool _read = false;
    std::optional<PlayerData> _record, _delivered;
    std::string _writer;
    std::string _player;
    uint64_t _sent = 0;
    uint64_t _deliveredRevision = 0;
    // Set from the writer's thread while writes of the copy fail (the first failure is logged).
    std::shared_ptr<std::atomic<bool>> _failing = std::make_shared<std::atomic<bool>>(false);
};

} // namespace Tolvan::Server::SaveLoad
