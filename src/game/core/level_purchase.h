#pragma once
// The level scheme shared by power-ups and bikes: no entry means never bought (level -1); the first
// purchase stores level 0, each further one adds 1; the highest level is the price list's length - 1.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tolvan {

enum class LevelPurchase { AtHighestLevel, NotEnoughCoins, Bought };

// The stored level of `key`, or -1 without an entry. A stored level below -1 can only be damage and
// reads as -1, so it buys level 0 like a first purchase.
template <class Map, class Key>
int64_t StoredLevel(const Map& levels, const Key& key) {
    auto it = levels.find(key);
    return it == levels.end() ? -1 : std::max<int64_t>(it->second, -1);
}

// Whether a level above `level` exists in `cost`.
inline bool HasNextLevel(int64_t level, const std::vector<int32_t>& cost) {
    return level + 1 < static_cast<int64_t>(cost.size());
}

// Whether `coins` pay for the level after the stored one (true at the highest level: nothing to pay).
template <class Map, class Key>
bool CanPayNextLevel(const Map& levels, const Key& key, const std::vector<int32_t>& cost, double coins) {
    const int64_t level = StoredLevel(levels, key);
    return !HasNextLevel(level, cost) || coins >= cost[static_cast<size_t>(level + 1)];
}

// Pays `cost[level + 1]` from `coins` and stores the new level, when there is a next level and the
// coins suffice; otherwise nothing changes.
template <class Map, class Key>
LevelPurchase BuyNextLevel(Map& levels, const Key& key, const std::vector<int32_t>& cost, double& coins) {
    const int64_t level = StoredLevel(levels, key);
    if (!HasNextLevel(level, cost)) return LevelPurchase::AtHighestLevel;
    const int32_t price = cost[static_cast<size_t>(level + 1)];
    if (coins < price) return LevelPurchase::NotEnoughCoins;
    coins -= price;
    levels[key] = static_cast<int32_t>(level + 1);
    return LevelPurchase::Bought;
}

} // namespace Tolvan
