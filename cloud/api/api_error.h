#pragma once
// An error answered to the caller: HTTP status, a stable code for programs and a message for people.
#include <stdexcept>
#include <string>

namespace Tolvan::Cloud {

struct ApiError : std::runtime_error {
    ApiError(int status, std::string code, const std::string& message)
        : std::runtime_error(message), status(status), code(std::move(code)) {}
    int status;
    std::string code;
};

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

} // namespace Tolvan::Cloud
