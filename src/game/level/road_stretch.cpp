/*
 * Covers a given length of road with equal tiles, squeezing the last one along z. Surplus tiles
 * are hidden rather than destroyed, so a later, longer fit can use them again.
 */
#include "game/level/road_stretch.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::Level {

using namespace Platform;

void RoadStretch::OnEnable() {
    if (end) Fit(end->transform().LocalPosition().z);
}

void RoadStretch::Fit(float length) {
    Transform& road = transform();
    if (road.ChildCount() == 0 || tileLength <= 0) {
        Log::Warning("no road tile to lay", gameObject());
        return;
    }
    // Tiles shorter than a hundredth of one are left out: the next piece starts there.
    const int needed = std::max(1, static_cast<int>(std::ceil(length / tileLength - 0.01f)));
    GameObject& first = road.GetChild(0)->gameObject();
    while (static_cast<int>(road.ChildCount()) < needed) Instantiate(first, &road);
    for (int i = 0; i < static_cast<int>(road.ChildCount()); ++i) {
        Transform& tile = *road.GetChild(static_cast<size_t>(i));
        if (i >= needed) {
            tile.gameObject().SetActive(false);
            continue;
        }
        // Position, scale and visibility are all set anew, because a copied or reused tile may
        // still carry those of an earlier fit. For a length of 100 and tiles of 30, four are
        // needed; the last starts at 90, covers 10 and gets a z scale of one third.
        const float start = tileLength * static_cast<float>(i);
        const float covered = std::min(tileLength, length - start);
        tile.SetLocalPosition({0, 0, start});
        tile.SetLocalScale({1, 1, std::max(covered, 0.0f) / tileLength});
        tile.gameObject().SetActive(true);
    }
}

} // namespace Tolvan::Level
