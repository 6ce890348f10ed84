#pragma once
// Lays the bonus run's line of coins high above the road, weaving from lane to lane, and gives
// them back to their pool when the flight ends. Laid coins are children of this object.
#include <cstdint>

#include "game/core/scene_object_pool.h"
#include "platform/component.h"

namespace Tolvan::BonusRun {

class CoinSpawner : public Platform::Component {
public:
    static constexpr float LANE_STEP = 0.6f;      // sideways move per coin toward a new lane
    static constexpr float ON_LANE = 0.1f;        // a coin this close to its lane counts for it

    SceneObjectPool* coinPool = nullptr;
    float coinDistance = 2.0f;
    int32_t maxChangeDirInterval = 10; // coins per lane, upper bound (exclusive)
    int32_t minChangeDirInterval = 5;  // coins per lane, lower bound

    void Fields(Platform::FieldList& f) override {
        f("coinPool", coinPool)("coinDistance", coinDistance)("maxChangeDirInterval", maxChangeDirInterval)(
            "minChangeDirInterval", minChangeDirInterval)("height", height);
    }

    // World height of the coin line.
    float Height() const { return height; }
    // Lays the whole line from world z `startZWorldPos` over `length` units, in this frame.
    void StartSpawningCoins(float startZWorldPos, float length);
    // Gives every laid coin back to the pool.
    void Reset();

    float height = 20.0f;

private:
    int32_t DrawCoinsPerLane() const;
};

} // namespace Tolvan::BonusRun
