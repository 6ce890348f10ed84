#include "game/bonus_run/coin_spawner.h"

#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/random.h"

namespace Tolvan::BonusRun {

using namespace Platform;

int32_t CoinSpawner::DrawCoinsPerLane() const {
    // [min, max): the upper bound is left out.
    return Random::Range(minChangeDirInterval, std::max(minChangeDirInterval, maxChangeDirInterval - 1));
}

void CoinSpawner::StartSpawningCoins(float startZWorldPos, float length) {
    if (!coinPool) {
        Log::Warning("The bonus run's coin spawner has no coin pool; no coins are laid", gameObject());
        return;
    }
    if (!(coinDistance > 0)) {
        Log::Warning("The bonus run's coin spacing is not positive; no coins are laid", gameObject());
        return;
    }
    int32_t perLane = DrawCoinsPerLane();
    int32_t counted = 0;
    float lane = 0;
    float x = 0;
    const float end = startZWorldPos + length;
    for (float z = startZWorldPos; z <= end; z += coinDistance) {
        GameObject* coin = coinPool->GetFromPool();
        if (!coin) break;
        coin->transform().SetPosition({x, height, z});
        coin->transform().SetParent(&transform(), true);
        if (std::abs(x - lane) > ON_LANE) {
            // On the way to the lane: this coin does not count for it.
            if (std::abs(lane - x) <= LANE_STEP) x = lane;
            else x += lane - x >= 0 ? LANE_STEP : -LANE_STEP;
            continue;
        }
        if (++counted < perLane) continue;
        counted = 0;
        perLane = DrawCoinsPerLane();
        const float sign = Random::Value() < 0.5f ? -1.0f : 1.0f;
        lane = sign * std::floor(Random::Range(3.0f, 5.0f));
    }
}

void CoinSpawner::Reset() {
    if (!coinPool) return;
    // Each release moves the coin under the pool, so the children are visited from the last.
    for (size_t i = transform().ChildCount(); i-- > 0;) coinPool->ReleaseToPool(&transform().GetChild(i)->gameObject());
}

} // namespace Tolvan::BonusRun
