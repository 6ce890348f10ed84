#pragma once
// Writes the player record back to the cloud save, and only when it has changed since the last
// save: a deep copy of the record as last saved is what the live record is compared with. Every
// Save first writes the device's local copy, so a change that cannot be sent is kept. One request
// is in flight at a time: a Save meanwhile sends the record as it is once that request has answered,
// so an older record never lands after a newer one. Each save carries a revision that the device's
// copy records on disk before the save is sent (see LocalRecord), which makes a save whose answer
// was lost known to the next load as the device's own.
#include <memory>
#include <optional>

#include "game/server/save_load/loader.h"
#include "game/progress/player_data.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/cloud_save_client.h"

namespace Tolvan::Server::SaveLoad {

class Saver : public Platform::Component {
public:
    std::shared_ptr<PlayerDataSO> playerData;
    // When set, nothing is sent while the loader holds an offline stand-in: that record would
    // overwrite the stored progress.
    Loader* loader = nullptr;

    void Fields(Platform::FieldList& f) override { f("playerData", playerData)("loader", loader); }

    // Set in code by the app's online services; null runs offline.
    std::shared_ptr<Platform::Services::CloudSaveClient> cloudSave;
    // The device's copy of the record; null keeps none.
    std::shared_ptr<LocalRecord> localRecord;

    // The snapshot becomes a deep copy of the live record.
    void UpdatePreviousData();
    // Sends the live record when it differs from the snapshot (the snapshot is taken before sending).
    void Save();

    const std::optional<PlayerData>& PreviousPlayerData() const { return _previousPlayerData; }
    // True while a save is waiting to be sent or waiting for its answer.
    bool Busy() const;
    // True while a save has been sent and its answer has not come.
    bool Sending() const { return _sending; }

private:
    Platform::Routine SaveRoutine();

    std::optional<PlayerData> _previousPlayerData;
    std::optional<PlayerData> _queued; // the next record to send
    Platform::RoutineHandle _routine;
    bool _sending = false;
};

} // namespace Tolvan::Server::SaveLoad
