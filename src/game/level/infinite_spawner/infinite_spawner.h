#pragma once
// The engine of every endless chain (level pieces, roadside rows): pieces laid end to end along +z
// in the spawner object's frame, a new one appended while the player is near the chain's end, the
// oldest taken away once the player is far enough past it. The template of the next piece is drawn
// at random, and a template is not drawn again until `distanceBeforeRepeat` other pieces were laid.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>
#include <algorithm>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/screen_fade.h"

namespace Tolvan::Level::InfiniteSpawner {

// Every enabled chain, so that a scene change can wait until the road ahead of the player is laid.
class Chain {
public:
    virtual ~Chain() = default;
    // True once the chain reaches as far ahead of the player as it lays (or it has nothing to lay).
    virtual bool Laid() const = 0;
    // True when every enabled chain is laid.
    static bool AllLaid() {
        for (const Chain* c : EnabledChains())
            if (!c->Laid()) return false;
        return true;
    }
    static size_t EnabledCount() { return EnabledChains().size(); }

protected:
    static std::vector<const Chain*>& EnabledChains() {
        static std::vector<const Chain*> list;
        return list;
    }
};

template <class T>
class InfiniteSpawner : public Platform::Component, public Chain {
public:
    Platform::GameObject* player = nullptr; // only its world z is read
    std::vector<T*> objectTemplates;
    int32_t minDistanceToSpawn = 100;  // lay while the player is within this of the chain's end
    int32_t minDistanceToDespawn = 50; // take the oldest away once the player is this far past its end
    int32_t distanceBeforeRepeat = 3;  // other pieces laid between two uses of one template

    // The pieces now on the road, oldest first.
    std::list<T*> ActiveTiles;

    void Fields(Platform::FieldList& f) override {
        f("player", player)("objectTemplates", objectTemplates)("minDistanceToSpawn", minDistanceToSpawn)(
            "minDistanceToDespawn", minDistanceToDespawn)("distanceBeforeRepeat", distanceBeforeRepeat);
    }

    // World z at which the oldest active piece ends.
    virtual float EndOfFirstTileWorld() const = 0;

    // Local z of the end marker: where the next piece starts (0 without a marker; writes then do nothing).
    float EndPosLocal() const {
        const Platform::GameObject* marker = EndPosObject();
        return marker ? marker->transform().LocalPosition().z : 0.0f;
    }
    void SetEndPosLocal(float z) {
        if (Platform::GameObject* marker = EndPosObject()) marker->transform().SetLocalPosition({0, 0, z});
    }
    // The "EndPos" child made on creation; null once it is gone.
    Platform::GameObject* EndPosObject() const {
        return _endPosObject && Platform::Alive(_endPosLife) && !_endPosObject->MarkedForDestroy() ? _endPosObject
                                                                                                   : nullptr;
    }

    // Lays one piece at the end of the chain. A subclass that cannot give a piece (SpawnObject
    // returns null) leaves the chain as it is.
    void SpawnObjectAtTheEnd() {
        const int index = GetAvailableObjectIndex();
        UpdateAllObjectsStatus(index);
        T* piece = SpawnObject(index);
        if (!piece) return;
        SetupSpawnedObject(piece, index);
        ActiveTiles.push_back(piece);
    }

    // Takes the oldest piece away.
    void RemoveFirstActiveObject() {
        if (ActiveTiles.empty()) return;
        T* first = ActiveTiles.front();
        HandleRemovedObject(first);
        ActiveTiles.pop_front();
    }

    // Draws the template index of the next piece among those that may be used again.
    int GetAvailableObjectIndex() const {
        const int count = static_cast<int>(_objectStatus.size());
        if (count == 0) return 0;
        for (;;) {
            const int r = Platform::Random::Range(0, count - 1);
            if (_objectStatus[static_cast<size_t>(r)] >= distanceBeforeRepeat) return r;
        }
    }

    // Records that template `index` was just used.
    void UpdateAllObjectsStatus(int index) {
        for (int32_t& s : _objectStatus) ++s;
        if (index >= 0 && index < static_cast<int>(_objectStatus.size())) _objectStatus[static_cast<size_t>(index)] = 0;
    }

    // For each template, the pieces laid since it was last used.
    const std::vector<int32_t>& ObjectStatus() const { return _objectStatus; }

    void Awake() override {
        _endPosObject = Platform::GameObject::Create("EndPos", transform());
        _endPosLife = _endPosObject->LifeToken();
    }
    void OnEnable() override { EnabledChains().push_back(this); }
    void OnDisable() override { std::erase(EnabledChains(), static_cast<const Chain*>(this)); }

    bool Laid() const override {
        if (!_started) return false; // not set up yet: nothing laid
        if (!player || _objectStatus.empty()) return true;
        return player->transform().Position().z < EndWorld() - static_cast<float>(minDistanceToSpawn);
    }

    // Set-up before the first frame; subclasses extend it and run this first.
    void Start() override {
        _started = true;
        ActiveTiles.clear();
        if (objectTemplates.empty()) {
            // Nothing to draw from: the spawner would have no piece to lay.
            Platform::Log::Error("the spawner has no objectTemplates; it is switched off", gameObject());
            _objectStatus.clear();
            SetEnabled(false);
            return;
        }
        const auto count = static_cast<int32_t>(objectTemplates.size());
        if (distanceBeforeRepeat >= count) {
            Platform::Log::Warning("'distanceBeforeRepeat' must be smaller than the count of objectTemplates. "
                                   "Changing it to the max value!",
                                   gameObject());
            distanceBeforeRepeat = count - 1;
        }
        _objectStatus.assign(static_cast<size_t>(count), distanceBeforeRepeat);
    }

    // Most pieces laid in one frame while the screen's cover hides the road.
    static constexpr int kPiecesPerFrameUnderCover = 64;

    // Per frame: lay at most one piece (kPiecesPerFrameUnderCover under the cover), then take at
    // most one away; subclasses run this first.
    void Update() override {
        if (!player || _objectStatus.empty()) {
            if (!player && !_warnedNoPlayer) {
                Platform::Log::Warning("the spawner has no player; nothing is laid", gameObject());
                _warnedNoPlayer = true;
            }
            return;
        }
        // Under the cover nothing is seen: what it hides is laid as fast as the frame allows, not a
        // piece a frame, so that the picture comes back as soon as the road is there.
        int pieces = Platform::ScreenFade::Alpha(GetWorld()) >= 1.0f ? kPiecesPerFrameUnderCover : 1;
        while (pieces-- > 0 && player->transform().Position().z >= EndWorld() - static_cast<float>(minDistanceToSpawn)) {
            const size_t before = ActiveTiles.size();
            SpawnObjectAtTheEnd();
            if (ActiveTiles.size() == before) break; // no piece could be given now
        }
        if (ActiveTiles.empty()) return;
        if (player->transform().Position().z >= EndOfFirstTileWorld() + static_cast<float>(minDistanceToDespawn))
            RemoveFirstActiveObject();
    }

protected:
    // Gives the piece's parts back to their pools and retires the piece.
    virtual void HandleRemovedObject(T* piece) = 0;
    // A piece made from template `index`, new or reused; null when none can be given now.
    virtual T* SpawnObject(int index) = 0;
    // Activates the piece, places it at the end marker and advances the marker by its length
    // (always by a positive amount, or a piece is laid every frame).
    virtual void SetupSpawnedObject(T* piece, int index) = 0;

    std::vector<int32_t> _objectStatus;

private:
    // World z at which the next piece starts.
    float EndWorld() const {
        const Platform::GameObject* marker = EndPosObject();
        return marker ? marker->transform().Position().z : transform().Position().z;
    }

    bool _started = false;
    Platform::GameObject* _endPosObject = nullptr;
    std::weak_ptr<const void> _endPosLife;
    bool _warnedNoPlayer = false;
};

} // namespace Tolvan::Level::InfiniteSpawner
