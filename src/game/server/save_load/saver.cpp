#include "game/server/save_load/saver.h"

#include "game/server/save_load/loader.h"
#include "platform/log.h"
#include "platform/world.h"

namespace Tolvan::Server::SaveLoad {

using namespace Platform;
using namespace Platform::Services;

void Saver::UpdatePreviousData() {
    if (!playerData) return;
    _previousPlayerData = PlayerData(playerData->playerData);
}

void Saver::Save() {
    if (!playerData) {
        Log::Error("Saver: no player data holder is set; nothing is saved");
        return;
    }
    if (localRecord) localRecord->Update(playerData->playerData);
    if (loader && loader->HoldsOfflineStandIn()) {
        Log::Info("Saver: Player data is an offline stand-in, not saving until the stored player data is loaded");
        return;
    }
    const std::string previous = _previousPlayerData ? ToJsonText(*_previousPlayerData) : std::string("null");
    if (previous == ToJsonText(playerData->playerData)) {
        Log::Info("Saver: No changes in player data, not saving");
        return;
    }
    UpdatePreviousData();
    _queued = PlayerData(playerData->playerData);
    if (!GetWorld().Routines().IsRunning(_routine.Id())) _routine = StartRoutine(SaveRoutine());
}

bool Saver::Busy() const {
    return _queued.has_value() || GetWorld().Routines().IsRunning(_routine.Id());
}

Routine Saver::SaveRoutine() {
    while (_queued) {
        const PlayerData record = std::move(*_queued);
        _queued.reset();
        ServiceResult<Nothing> result = ServiceResult<Nothing>::Failure(kServicesOffError);
        std::optional<SaveRevision> revision;
        if (cloudSave && localRecord) {
            // The revision is on the device's disk before the save that carries it leaves: a save
            // that arrives but whose answer is lost is known at the next load as this copy's own.
            revision = localRecord->RecordSending();
            LocalRecord* copy = localRecord.get(); // the saver keeps it alive
            const WaitUntil landed{[copy] { return copy->Landed().has_value(); }};
            co_await landed;
        }
        if (cloudSave) {
            const std::map<std::string, nlohmann::ordered_json> items{
                {Loader::PLAYER_DATA_KEY, ToStoredJson(record, revision)}};
            _sending = true;
            result = co_await cloudSave->SaveAsync(items);
            _sending = false;
        }
        if (result.Ok()) {
            // The record that was sent, which a change made meanwhile does not alter.
            Log::Info("Saved player data: " + ToJsonText(record));
            if (localRecord) localRecord->MarkDelivered(record, revision);
        } else {
            Log::Warning("Failed to save " + result.error.ToString() +
                         (localRecord ? "; the progress stays in the game and in this device's copy, and is sent again "
                                        "with the next save"
                                      : "; the progress stays in the game and is sent again with the next save"));
            // The record did not reach the cloud: unless a later save has taken a newer snapshot, drop
            // the snapshot so that the next Save sends the record again instead of finding "no changes".
            if (_previousPlayerData && ToJsonText(*_previousPlayerData) == ToJsonText(record))
                _previousPlayerData.reset();
        }
    }
}

} // namespace Tolvan::Server::SaveLoad
