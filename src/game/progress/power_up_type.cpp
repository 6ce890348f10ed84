/*
 * Converts power-up kinds to and from their stored names by scanning one table in both directions.
 */
#include "game/progress/power_up_type.h"

#include <array>
#include <utility>

namespace Tolvan::PowerUps {

namespace {
// A new kind needs a row here and a larger array size; without a row its level is not stored.
constexpr std::array<std::pair<PowerUpType, std::string_view>, 3> kNames{{
    {PowerUpType::CoinMagnet, "CoinMagnet"},
    {PowerUpType::Shield, "Shield"},
    {PowerUpType::Missile, "Missile"},
}};
} // namespace

std::string_view PowerUpTypeName(PowerUpType type) {
    for (const auto& [t, name] : kNames)
        if (t == type) return name;
    return {};
}

std::optional<PowerUpType> PowerUpTypeFromName(std::string_view name) {
    for (const auto& [t, n] : kNames)
        if (n == name) return t;
    return std::nullopt;
}

} // namespace Tolvan::PowerUps
