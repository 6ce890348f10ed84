#pragma once
// Fetches the player record from the cloud save and the player's leaderboard entry once sign-in has
// ended, creates either one when it is missing, and fills the shared holder. When the record cannot
// be fetched the game goes on with an offline stand-in record; the stand-in is never sent over the
// stored record: the next successful load merges what was earned offline into the stored record.
// Until the first load has answered, the record is such a stand-in too: the device's local copy
// when there is one (see LocalRecord), else a new record. When the service answers that it holds
// no record for the player, the device's copy is given back to it whole; a stored record that the
// copy saved itself is an earlier state of the copy's record and is never added to it again.
#include <memory>
#include <optional>
#include <string>

#include "game/server/save_load/local_record.h"
#include "game/progress/player_data.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/services/cloud_save_client.h"
#include "platform/services/identity_client.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Server::SaveLoad {

// One key fetched from the cloud save: its value, absent when the key is not stored or when the
// request failed (`failure` tells which).
template <class T>
struct CloudValue {
    std::optional<T> value;
    std::optional<Platform::Services::ServiceError> failure;
};

// What the player earned while the game ran on an offline stand-in, added to the stored record:
// balances and held utility items gain what was earned offline (stand-in minus `baseline`, the
// record the stand-in started from), the best score takes the higher, owned items the union,
// upgrade levels the higher; age and plate lines changed offline win.
PlayerData MergeOfflineProgress(const PlayerData& stored, const PlayerData& offline, const PlayerData& baseline);

class Loader : public Platform::Component {
public:
    static constexpr const char* LEADERBOARD_ID = "high_score";
    static constexpr const char* PLAYER_DATA_KEY = "playerData";

    std::shared_ptr<PlayerDataSO> playerDataSO;
    // Raised when a load started from a sign-in result has ended, whether or not the cloud answered.
    // A later load that only merges an offline stand-in (a reconnect) raises onOfflineProgressMerged
    // instead, and a retry that fails again raises nothing.
    Platform::Hook<> onLoaded;
    // Raised when a load has merged the progress of an offline stand-in into the stored record; the
    // merged record is not stored yet (wire the saver here). Raised before onLoaded.
    Platform::Hook<> onOfflineProgressMerged;
    // While holding a stand-in although signed in (the service failed), the load is tried again this
    // often (unscaled seconds); 0 turns the retries off.
    float retrySeconds = 30;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("onLoaded", onLoaded)("onOfflineProgressMerged", onOfflineProgressMerged)(
            "retrySeconds", retrySeconds);
    }

    // Set in code by the app's online services; null runs offline.
    std::shared_ptr<Platform::Services::CloudSaveClient> cloudSave;
    std::shared_ptr<Platform::Services::LeaderboardClient> leaderboards;
    // The device's copy of the record; null keeps none.
    std::shared_ptr<LocalRecord> localRecord;
    // Tells which player a load is for; null: not known.
    std::shared_ptr<Platform::Services::IdentityClient> identity;

    // The record starts as a stand-in: the local copy's, or a new one.
    void Awake() override;

    // Fills the holder's record and entry, then raises `onLoaded` (or `onOfflineProgressMerged`).
    void LoadAll();
    // Fetches one key of the player's cloud save and reads its JSON value as a T.
    template <class T>
    Platform::Future<CloudValue<T>> Load(const std::string& key);
    // Fetches the player's entry on "high_score"; absent on any failure.
    Platform::Future<std::optional<LeaderboardEntry>> GetPlayerScore();

    // True while the live record is not the stored one: before the first load has answered, and
    // while a stand-in is held because the fetch failed.
    bool HoldsOfflineStandIn() const { return _standIn; }
    // True once a load has answered, either way.
    bool Answered() const { return _answered; }

private:
    // What a load changed: whether progress was merged, and the best score made offline (0: none).
    struct LoadOutcome {
        bool merged = false;
        double offlineBest = 0;
    };
    Platform::Routine LoadAllRoutine();
    void KeepRecordAfterFailedLoad(PlayerDataSO& holder, bool hadStandIn, bool firstAnswer);
    LoadOutcome TakeLoadedRecord(PlayerDataSO& holder, const CloudValue<StoredPlayerData>& fetched);
    void ReconcileWithStandIn(PlayerDataSO& holder, const CloudValue<StoredPlayerData>& fetched, const PlayerData& stored,
                              const std::string& player, bool restore, PlayerData& record, LoadOutcome& outcome);
    Platform::Routine RetryLoad();
    Platform::Future<std::optional<LeaderboardEntry>> SubmitScore(double score);

    bool _standIn = true;
    bool _answered = false;
    bool _fromLocalCopy = false; // the stand-in started from the local copy
    bool _announced = false; // onLoaded has been raised
    PlayerData _standInBaseline; // what of the stand-in the service was known to hold
    PlayerData _standInStart;    // the record the stand-in started from
    Platform::RoutineHandle _loading;
    Platform::RoutineHandle _retry;
};

// The leaderboard service's entry in the record holder's form.
LeaderboardEntry ToRecordEntry(const Platform::Services::LeaderboardEntry& entry);

template <class T>
Platform::Future<CloudValue<T>> Loader::Load(const std::string& key) {
    using namespace Platform::Services;
    Platform::Future<CloudValue<T>> answer;
    auto fail = [key](const ServiceError& error) {
        Platform::Log::Warning("Failed to load " + key + ": " + error.ToString());
        return CloudValue<T>{std::nullopt, error};
    };
    if (!cloudSave) {
        answer.Set(fail(kServicesOffError));
        return answer;
    }
    cloudSave->LoadAsync({key}, [answer, key, fail](const ServiceResult<std::map<std::string, nlohmann::ordered_json>>&
                                                        r) mutable {
        if (!r.Ok()) return answer.Set(fail(r.error));
        auto it = r.value->find(key);
        if (it == r.value->end()) return answer.Set(CloudValue<T>{});
        try {
            answer.Set(CloudValue<T>{it->second.template get<T>(), std::nullopt});
        } catch (const std::exception& e) {
            // A value that cannot be read is kept safe from being overwritten, like a failed fetch.
            answer.Set(fail(ServiceError{200, ServiceErrorCodes::kBadAnswer, e.what()}));
        }
    });
    return answer;
}

} // namespace Tolvan::Server::SaveLoad
