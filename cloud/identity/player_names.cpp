#include "cloud/identity/player_names.h"

#include <fmt/format.h>

#include "cloud/api/api_error.h"
#include "cloud/crypto/crypto.h"

namespace Tolvan::Cloud {

std::string GenerateName() {
    static const char* adjectives[] = {"Swift", "Rapid", "Bold", "Wild", "Silent", "Lucky", "Brave", "Steady",
                                       "Fierce", "Clever", "Nimble", "Mighty", "Blazing", "Rolling", "Daring", "Sly"};
    static const char* nouns[] = {"Rider", "Biker", "Racer", "Drifter", "Comet", "Falcon", "Tiger", "Rocket",
                                  "Piston", "Throttle", "Nomad", "Ghost", "Wolf", "Spark", "Cyclone", "Raven"};
    const std::string r = RandomBytes(4);
    auto byte = [&](int i) { return unsigned(static_cast<unsigned char>(r[size_t(i)])); };
    const unsigned number = ((byte(2) << 8) | byte(3)) % 10000;
    return fmt::format("{}{}#{:04}", adjectives[byte(0) % 16], nouns[byte(1) % 16], number);
}

std::string StoredNameFor(const std::string& chosen) {
    std::string stored;
    stored.reserve(chosen.size());
    size_t characters = 0;
    for (unsigned char c : chosen) {
        if (c < 0x20 || c == 0x7f)
            throw ApiError(400, ErrorCodes::kInvalidName, "a name may not hold control characters");
        if ((c & 0xc0) != 0x80) ++characters; // count UTF-8 lead bytes, not continuation bytes
        stored.push_back(c == ' ' ? '&' : char(c));
    }
    if (characters == 0) throw ApiError(400, ErrorCodes::kInvalidName, "a name may not be empty");
    if (characters > kMaxNameLength)
        throw ApiError(400, ErrorCodes::kInvalidName, fmt::format("a name may have at most {} characters", kMaxNameLength));
    return stored;
}

std::string EnsureName(SqlTransaction& tx, const std::string& playerId, int64_t nowMillis) {
    auto rows = tx.Query("SELECT name FROM players WHERE id = $1", {playerId});
    if (rows.empty()) throw ApiError(404, ErrorCodes::kNotFound, "no such player");
    if (auto name = rows[0].OptionalText(0)) return *name;
    std::string name = GenerateName();
    tx.Execute("UPDATE players SET name = $1, updated_at = $2 WHERE id = $3", {name, nowMillis, playerId});
    return name;
}

} // namespace Tolvan::Cloud
