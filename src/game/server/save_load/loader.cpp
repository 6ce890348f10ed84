#include "game/server/save_load/loader.h"

#include <algorithm>

#include "platform/world.h"

namespace Tolvan::Server::SaveLoad {

using namespace Platform;
using namespace Platform::Services;

namespace {

// Entries of `stored` in their order, then those only `offline` has; `combine` joins a value held
// by both, `fresh` gives the value of an entry only the offline record has.
template <class Key, class Value, class Combine, class Fresh>
RecordMap<Key, Value> MergeMaps(const RecordMap<Key, Value>& stored, const RecordMap<Key, Value>& offline,
                                Combine combine, Fresh fresh) {
    RecordMap<Key, Value> out = stored;
    for (const auto& [key, value] : offline) {
        auto it = out.find(key);
        if (it == out.end()) out.emplace(key, fresh(key, value));
        else it->second = combine(key, it->second, value);
    }
    return out;
}

template <class Key>
int32_t HigherLevel(const Key&, int32_t a, int32_t b) {
    return std::max(a, b);
}

template <class Key>
int32_t SameLevel(const Key&, int32_t v) {
    return v;
}

} // namespace

PlayerData MergeOfflineProgress(const PlayerData& stored, const PlayerData& offline, const PlayerData& baseline) {
    PlayerData out = stored;
    out.coinCount = std::max(0.0, stored.coinCount + (offline.coinCount - baseline.coinCount));
    out.gemCount = std::max(0.0, stored.gemCount + (offline.gemCount - baseline.gemCount));
    out.highScore = std::max(stored.highScore, offline.highScore);
    if (offline.age != baseline.age) out.age = offline.age;
    if (offline.plateNumberLine1 != baseline.plateNumberLine1) out.plateNumberLine1 = offline.plateNumberLine1;
    if (offline.plateNumberLine2 != baseline.plateNumberLine2) out.plateNumberLine2 = offline.plateNumberLine2;
    out.bikes = MergeMaps(stored.bikes, offline.bikes, HigherLevel<std::string>, SameLevel<std::string>);
    out.powerUps = MergeMaps(stored.powerUps, offline.powerUps, HigherLevel<PowerUps::PowerUpType>,
                             SameLevel<PowerUps::PowerUpType>);
    out.nonConsumableItems = MergeMaps(
        stored.nonConsumableItems, offline.nonConsumableItems, [](const std::string&, bool a, bool b) { return a || b; },
        [](const std::string&, bool v) { return v; });
    // Utility items held: the stored count plus what was gained offline.
    auto gained = [&](const std::string& key, int32_t held) {
        auto it = baseline.consumableItems.find(key);
        return held - (it == baseline.consumableItems.end() ? 0 : it->second);
    };
    out.consumableItems = MergeMaps(
        stored.consumableItems, offline.consumableItems,
        [&](const std::string& key, int32_t storedCount, int32_t held) {
            return std::max(0, storedCount + gained(key, held));
        },
        [&](const std::string& key, int32_t held) { return std::max(0, gained(key, held)); });
    return out;
}

LeaderboardEntry ToRecordEntry(const Services::LeaderboardEntry& e) {
    return LeaderboardEntry{e.playerId, e.playerName, e.rank, e.score, e.tierId, e.updatedTime, e.metadata};
}

void Loader::LoadAll() {
    if (!playerDataSO) {
        Log::Error("Loader: no player data holder is set; nothing is loaded");
        onLoaded.Invoke();
        return;
    }
    // The latest sign-in result is the one that counts: a load still waiting is dropped.
    StopRoutine(_loading);
    _loading = StartRoutine(LoadAllRoutine());
}

Future<std::optional<LeaderboardEntry>> Loader::GetPlayerScore() {
    Future<std::optional<LeaderboardEntry>> answer;
    if (!leaderboards) {
        Log::Warning("Failed to get player score: " + kServicesOffError.ToString());
        answer.Set(std::nullopt);
        return answer;
    }
    leaderboards->GetPlayerScore(LEADERBOARD_ID, true,
                                 [answer](const ServiceResult<Services::LeaderboardEntry>& r) mutable {
                                     if (!r.Ok()) {
                                         Log::Warning("Failed to get player score: " + r.error.ToString());
                                         answer.Set(std::nullopt);
                                         return;
                                     }
                                     answer.Set(ToRecordEntry(*r.value));
                                 });
    return answer;
}

Future<std::optional<LeaderboardEntry>> Loader::SubmitScore(double score) {
    Future<std::optional<LeaderboardEntry>> answer;
    auto fail = [answer](const ServiceError& error) mutable {
        Log::Warning("Failed to create new score: " + error.ToString());
        answer.Set(std::nullopt);
    };
    if (!leaderboards) {
        fail(kServicesOffError);
        return answer;
    }
    leaderboards->AddPlayerScore(LEADERBOARD_ID, score,
                                 [answer, fail](const ServiceResult<Services::LeaderboardEntry>& r) mutable {
                                     if (!r.Ok()) return fail(r.error);
                                     answer.Set(ToRecordEntry(*r.value));
                                 });
    return answer;
}

void Loader::Awake() {
    _standIn = true;
    _standInBaseline = PlayerData();
    _standInStart = PlayerData();
    if (!playerDataSO || !localRecord || !localRecord->Read()) return;
    // What this device last knew, with what it had not delivered yet; the load merges the rest.
    playerDataSO->playerData = *localRecord->Record();
    _standInBaseline = *localRecord->Delivered();
    _standInStart = *localRecord->Record();
    _fromLocalCopy = true;
    Log::Info("Player data kept on this device: " + ToJsonText(playerDataSO->playerData));
}

// A load that failed: the record played meanwhile stays, or a stand-in starts over.
void Loader::KeepRecordAfterFailedLoad(PlayerDataSO& holder, bool hadStandIn, bool firstAnswer) {
    if (firstAnswer) {
        // The record played before this answer stays: progress made meanwhile is kept.
        if (_fromLocalCopy) Log::Info("Player data could not be loaded; playing on with the copy kept on this device");
        else Log::Info("Player data not found, creating new one");
    } else if (hadStandIn) {
        // Replacing the stand-in by a new one would lose what was earned offline.
        Log::Info("Player data could not be loaded; keeping the progress made offline");
    } else {
        holder.playerData = PlayerData();
        _standIn = true;
        _fromLocalCopy = false;
        _standInBaseline = PlayerData(holder.playerData);
        _standInStart = PlayerData(holder.playerData);
        // The copy follows the new stand-in: what the next load adds is what is earned from here,
        // not its difference to the record held before.
        if (localRecord) localRecord->StartOver(holder.playerData);
        Log::Info("Player data not found, creating new one");
    }
}

// The service's answer becomes the record, with what the stand-in played merged into it.
Loader::LoadOutcome Loader::TakeLoadedRecord(PlayerDataSO& holder, const CloudValue<StoredPlayerData>& fetched) {
    LoadOutcome outcome;
    const std::string player = identity ? identity->PlayerId() : std::string();
    // The service has lost the player's record (a new store, or a session it no longer knows):
    // the copy kept on this device is the player's progress, and it is given back whole.
    const bool restore = !fetched.value && _standIn && _fromLocalCopy &&
                         ToJsonText(holder.playerData) != ToJsonText(PlayerData());
    PlayerData record;
    if (fetched.value) {
        record = PlayerData(fetched.value->record);
        Log::Info("Loaded player data: " + ToJsonText(record));
    } else if (!restore) {
        Log::Info("Player data not found, creating new one");
    }
    const PlayerData stored = record;
    if (_standIn) ReconcileWithStandIn(holder, fetched, stored, player, restore, record, outcome);
    holder.playerData = std::move(record);
    // The copy now starts from what the service holds; a merge is delivered by the save that follows.
    if (localRecord) {
        localRecord->Reset(stored, player);
        if (outcome.merged) localRecord->Update(holder.playerData);
    }
    StopRoutine(_retry);
    return outcome;
}

// The stand-in played before the answer meets the stored record: restored, merged or dropped.
void Loader::ReconcileWithStandIn(PlayerDataSO& holder, const CloudValue<StoredPlayerData>& fetched,
                                  const PlayerData& stored, const std::string& player, bool restore, PlayerData& record,
                                  LoadOutcome& outcome) {
    const std::string live = ToJsonText(holder.playerData);
    // A record saved by this device's copy itself: an earlier state of the copy's record
    // (its answer may never have come), or, past the copy's count, a later one.
    const std::optional<SaveRevision> revision = fetched.value ? fetched.value->revision : std::nullopt;
    const bool ownSave = revision && localRecord && _fromLocalCopy && revision->writer == localRecord->Writer() &&
                         (localRecord->Player().empty() || player.empty() || localRecord->Player() == player);
    if (restore) {
        record = holder.playerData;
        outcome.merged = true;
        outcome.offlineBest = record.highScore;
        Log::Warning("The online service holds no player data for this player; the player data kept on this "
                     "device is restored to it: " + live);
    } else if (ownSave && revision->number <= localRecord->Sent()) {
        if (revision->number < localRecord->DeliveredRevision())
            Log::Warningf("The online service holds an older save of this device's player data (revision {}, "
                          "{} had reached it); the player data kept on this device is restored to it",
                          revision->number, localRecord->DeliveredRevision());
        if (ToJsonText(record) != live) {
            record = holder.playerData;
            outcome.merged = true;
            if (record.highScore > stored.highScore) outcome.offlineBest = record.highScore;
            // The stored record is where the copy's record came from: all of the rest is new.
            Log::Info("Merged the progress made offline into the player data: " + live);
        }
    } else if (ownSave) {
        // The copy on disk is older than a save it made (a write that did not land): the
        // stored record stands, with what was played since this start.
        Log::Warning("The player data kept on this device is older than its own save online; the online "
                     "player data is used");
        if (live != ToJsonText(_standInStart)) {
            record = MergeOfflineProgress(record, holder.playerData, _standInStart);
            outcome.merged = true;
        }
    } else {
        const bool progress = live != ToJsonText(_standInBaseline);
        // A save whose answer was lost did arrive: the stored record is the live one already.
        const bool arrived = fetched.value && ToJsonText(fetched.value->record) == live;
        if (progress && !arrived) {
            if (holder.playerData.highScore > _standInBaseline.highScore)
                outcome.offlineBest = holder.playerData.highScore;
            record = MergeOfflineProgress(record, holder.playerData, _standInBaseline);
            outcome.merged = true;
            Log::Info("Merged the progress made offline into the player data: " + ToJsonText(record));
        }
    }
    _standIn = false;
}

Routine Loader::LoadAllRoutine() {
    // Kept for the whole load, whatever happens to the field meanwhile.
    const std::shared_ptr<PlayerDataSO> holder = playerDataSO;
    const bool hadStandIn = _standIn;
    const bool firstAnswer = !_answered;

    const CloudValue<StoredPlayerData> fetched = co_await Load<StoredPlayerData>(PLAYER_DATA_KEY);
    _answered = true;
    LoadOutcome outcome;
    if (fetched.failure)
        KeepRecordAfterFailedLoad(*holder, hadStandIn, firstAnswer);
    else
        outcome = TakeLoadedRecord(*holder, fetched);

    // A stand-in kept although signed in means the service failed: try again later. Without a
    // sign-in, the next successful sign-in loads again.
    auto retryLater = [&] {
        if (_standIn && fetched.failure && fetched.failure->code != ServiceErrorCodes::kNotSignedIn && cloudSave &&
            retrySeconds > 0 && !GetWorld().Routines().IsRunning(_retry.Id()))
            _retry = StartRoutine(RetryLoad());
    };
    if (fetched.failure && hadStandIn && _announced) {
        // A retry that failed again: the entry and the listeners stay as they were.
        retryLater();
        co_return;
    }

    std::optional<LeaderboardEntry> entry = co_await GetPlayerScore();
    holder->PlayerScore = entry;
    if (entry) {
        Log::Info("Loaded player score: " + ToJsonText(*entry));
    } else {
        Log::Info("Player score not found, creating new one");
        holder->PlayerScore = co_await SubmitScore(0);
    }

    if (outcome.merged && leaderboards && outcome.offlineBest > (holder->PlayerScore ? holder->PlayerScore->score : 0.0)) {
        // A run scored offline beat the entry: it reaches the leaderboard now.
        const ServiceResult<Services::LeaderboardEntry> r = co_await leaderboards->AddPlayerScore(LEADERBOARD_ID, outcome.offlineBest);
        if (r.Ok()) {
            holder->PlayerScore = ToRecordEntry(*r.value);
            Log::Info("Sent the best score made offline: " + ToJsonText(*holder->PlayerScore));
        } else {
            Log::Warning("Failed to send the best score made offline: " + r.error.ToString());
        }
    }

    retryLater();
    // The merge is saved first: a snapshot taken by an onLoaded listener must not hide it.
    if (outcome.merged) onOfflineProgressMerged.Invoke();
    // Start-up listeners hear of the first load and of every later load that is not a merge: a
    // merge mid-run changes the record in place, as a purchase does, and must not restart the menus.
    if (!_announced || !outcome.merged) {
        _announced = true;
        onLoaded.Invoke();
    }
}

Routine Loader::RetryLoad() {
    co_await WaitUnscaledSeconds{retrySeconds};
    _retry.Reset();
    if (_standIn) LoadAll();
}

} // namespace Tolvan::Server::SaveLoad
