/*
 * Converts between tiers and their service ids, with TierName as the single source of the
 * spellings.
 */
#include "game/server/leaderboard/tier.h"

namespace Tolvan::Server {

std::string_view TierName(Tier tier) {
    switch (tier) {
    case Tier::Champion: return "champion";
    case Tier::Diamond: return "diamond";
    case Tier::Gold: return "gold";
    case Tier::Silver: return "silver";
    case Tier::Bronze: return "bronze";
    }
    return {};
}

std::optional<Tier> TierFromName(std::string_view name) {
    // A new tier must join this list too, or its name is not found.
    for (Tier t : {Tier::Champion, Tier::Diamond, Tier::Gold, Tier::Silver, Tier::Bronze})
        if (TierName(t) == name) return t;
    return std::nullopt;
}

} // namespace Tolvan::Server
