#pragma once
// The kinds of power-up. A kind's member name is its key in the player record's `powerUps` map and,
// split into words, its display name.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Tolvan::PowerUps {

enum class PowerUpType : int32_t {
    CoinMagnet = 0,
    Shield = 1,
    Missile = 2,
};

// "CoinMagnet", "Shield" or "Missile"; empty for a value outside the enumeration.
std::string_view PowerUpTypeName(PowerUpType type);
// The kind with that exact member name, or nothing.
std::optional<PowerUpType> PowerUpTypeFromName(std::string_view name);

} // namespace Tolvan::PowerUps
