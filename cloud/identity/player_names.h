#pragma once
// Player names: generated ones ("SwiftRider#0427"), and the stored form of a chosen one, which never
// holds a space (each space is stored as "&"; the game shows "&" as a space again).
#include <cstdint>
#include <string>

#include "cloud/store/store.h"

namespace Tolvan::Cloud {

inline constexpr size_t kMaxNameLength = 50; // characters, after spaces became "&"

std::string GenerateName();
// The stored form of a name a player chose; throws ApiError (400 invalid_name) when it cannot be one.
std::string StoredNameFor(const std::string& chosen);
// The player's name, generating and storing one first when the player has none (inside a write).
std::string EnsureName(SqlTransaction& tx, const std::string& playerId, int64_t nowMillis);

} // namespace Tolvan::Cloud
