#pragma once
// The wire format the service and the game's clients share: the paths of the HTTP/JSON interface, the
// shape of an error answer and its codes. It uses standard headers only and includes nothing else of
// the service, so a client builds with it alone.
#include <stdexcept>
#include <string>
#include <string_view>

namespace Tolvan::Cloud {

// An error answered to the caller: HTTP status, a stable code for programs and a message for people.
struct ApiError : std::runtime_error {
    ApiError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    int status;
    std::string code;
};

// An error answer is {"error": {"code": CODE, "message": TEXT}} with the error's HTTP status.
namespace ErrorAnswer {
inline constexpr const char* kError = "error";
inline constexpr const char* kCode = "code";
inline constexpr const char* kMessage = "message";
} // namespace ErrorAnswer

// Error codes the clients act upon.
namespace ErrorCodes {
inline constexpr const char* kMalformedJson = "malformed_json";
inline constexpr const char* kInvalidRequest = "invalid_request";
inline constexpr const char* kUnknownField = "unknown_field";
inline constexpr const char* kPayloadTooLarge = "payload_too_large";
inline constexpr const char* kLengthRequired = "length_required";
inline constexpr const char* kUnsupportedMediaType = "unsupported_media_type";
inline constexpr const char* kRequestTimeout = "request_timeout";
inline constexpr const char* kRateLimited = "rate_limited";
// The player's saved items would pass the per-player quota of keys or bytes.
inline constexpr const char* kSaveQuotaExceeded = "save_quota_exceeded";
inline constexpr const char* kNotFound = "not_found";
inline constexpr const char* kMissingToken = "missing_token";
inline constexpr const char* kInvalidToken = "invalid_token";
inline constexpr const char* kTokenExpired = "token_expired";
inline constexpr const char* kSessionInvalid = "session_invalid";
inline constexpr const char* kInvalidIdToken = "invalid_id_token";
// The Google account is already linked to another player.
inline constexpr const char* kAccountAlreadyLinked = "account_already_linked";
// The player already has a different Google account linked.
inline constexpr const char* kPlayerAlreadyLinked = "player_already_linked";
inline constexpr const char* kNotLinked = "not_linked";
inline constexpr const char* kInvalidName = "invalid_name";
inline constexpr const char* kInvalidKey = "invalid_key";
inline constexpr const char* kInvalidScore = "invalid_score";
inline constexpr const char* kUnknownLeaderboard = "unknown_leaderboard";
inline constexpr const char* kUnknownTier = "unknown_tier";
inline constexpr const char* kEntryNotFound = "entry_not_found";
inline constexpr const char* kStoreUnavailable = "store_unavailable";
inline constexpr const char* kInternal = "internal_error";
} // namespace ErrorCodes

// The paths the service answers on (without the query).
namespace Paths {
inline constexpr const char* kHealth = "/health";

// Identity. Every answer under kAuth carries tokens.
inline constexpr const char* kAuth = "/v1/auth/";
inline constexpr const char* kAuthAnonymous = "/v1/auth/anonymous";
inline constexpr const char* kAuthRefresh = "/v1/auth/refresh";
inline constexpr const char* kAuthGoogle = "/v1/auth/google";
inline constexpr const char* kAuthSignOut = "/v1/auth/signout";
inline constexpr const char* kAuthSignOutOthers = "/v1/auth/signout-others";
inline constexpr const char* kPlayer = "/v1/player";
inline constexpr const char* kPlayerName = "/v1/player/name";
inline constexpr const char* kPlayerGoogleLink = "/v1/player/google/link";
inline constexpr const char* kPlayerGoogleUnlink = "/v1/player/google/unlink";

// Cloud save.
inline constexpr const char* kSaveItems = "/v1/save/items";

// Leaderboards. The ids are path segments as the client sends them (percent-encoded); the service
// matches them with a pattern such as "([^/]+)" given in their place.
inline std::string Leaderboard(std::string_view leaderboardId) {
    return std::string("/v1/leaderboards/").append(leaderboardId);
}
inline std::string PlayerScore(std::string_view leaderboardId) {
    return Leaderboard(leaderboardId) + "/scores/player";
}
inline std::string TierScores(std::string_view leaderboardId, std::string_view tierId) {
    return Leaderboard(leaderboardId).append("/tiers/").append(tierId).append("/scores");
}
inline std::string Archive(std::string_view leaderboardId) {
    return Leaderboard(leaderboardId) + "/archive";
}
// `week`: the date of the week's Monday, as 2024-05-06.
inline std::string ArchiveScores(std::string_view leaderboardId, std::string_view week) {
    return Archive(leaderboardId).append("/").append(week).append("/scores");
}

// The development issuer, standing in for Google's token endpoint (local development only).
inline constexpr const char* kDevIdToken = "/dev/id-token";
} // namespace Paths

} // namespace Tolvan::Cloud
