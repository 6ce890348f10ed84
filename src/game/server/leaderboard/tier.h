#pragma once
// The leaderboard's five tiers, best first. A tier's name is its id on the leaderboard service, and
// its value the index of its tab and player marker in the main menu.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tolvan::Server {

enum class Tier : int32_t {
    Champion = 0,
    Diamond = 1,
    Gold = 2,
    Silver = 3,
    Bronze = 4,
};

// "champion", "diamond", "gold", "silver" or "bronze"; empty for a value outside the enumeration.
std::string_view TierName(Tier tier);
// The tier with exactly that id, or nothing.
std::optional<Tier> TierFromName(std::string_view name);

} // namespace Tolvan::Server
