#pragma once
// Players and their sessions: anonymous sign-in that resumes a device's session, access tokens that
// expire and are refreshed from the session, Google link, unlink and sign-in by ID token, names.
#include <optional>
#include <string>

#include "cloud/crypto/id_token.h"
#include "cloud/identity/player_names.h"
#include "cloud/config/service_config.h"
#include "cloud/store/store.h"

namespace Tolvan::Cloud {

struct SessionGrant {
    std::string playerId;
    std::string sessionToken; // only when a new session was opened; otherwise the device keeps its own
    std::string accessToken;
    int64_t expiresInSeconds = 0;
    bool createdPlayer = false;
};

struct PlayerInfo {
    std::string playerId;
    std::optional<std::string> name;
    std::optional<std::string> googleId;
    int64_t createdAtMillis = 0;
};

// What one sweep deleted.
struct SweepResult {
    int64_t accessTokens = 0;
    int64_t sessions = 0;
    int64_t players = 0;
};

class IdentityService {
public:
    IdentityService(Store& store, const ServiceConfig& config, const IdTokenVerifier& verifier);

    // With a session token: resumes that session. Without: creates a player and a session for it.
    SessionGrant SignInAnonymously(const std::optional<std::string>& sessionToken);
    // A new access token for a valid session.
    SessionGrant Refresh(const std::string& sessionToken);
    // Opens a session for the player linked to the Google account (a new player when none is).
    SessionGrant SignInWithGoogle(const std::string& idToken);
    // Ends the session and every access token issued from it.
    void SignOut(const std::string& sessionToken);

    // The player an access token belongs to; throws ApiError 401 when it is missing, unknown or expired.
    std::string Authenticate(const std::string& accessToken) const;
    struct Caller {
        std::string playerId;
        std::string sessionId; // the session the access token was issued from
    };
    Caller AuthenticateCaller(const std::string& accessToken) const;
    // Ends every session of the player but the caller's own; answers how many ended.
    int64_t EndOtherSessions(const Caller& caller);

    // Deletes what can never be used again: expired access tokens, ended or long-unused sessions,
    // and anonymous players without save or score whose sessions went unused for
    // anonymousPlayerLifetime. Works in small transactions so that writers are not held up.
    SweepResult Sweep();

    PlayerInfo GetPlayer(const std::string& playerId) const;
    std::optional<std::string> GetName(const std::string& playerId, bool generateWhenMissing);
    std::string SetName(const std::string& playerId, const std::string& name, NameSpelling spelling);
    PlayerInfo LinkGoogle(const std::string& playerId, const std::string& idToken);
    // Also ends the sessions opened by signing in with that Google account, except the caller's own.
    PlayerInfo UnlinkGoogle(const Caller& caller);

private:
    int64_t Now() const;
    IdTokenClaims VerifyIdToken(const std::string& idToken) const;
    std::string AccessTokenFor(SqlTransaction& tx, const std::string& sessionId, const std::string& playerId,
                               int64_t now);
    SessionGrant OpenSession(SqlTransaction& tx, const std::string& playerId, int64_t now,
                             const std::optional<std::string>& googleSubject = std::nullopt);
    static void EndSession(SqlTransaction& tx, const std::string& sessionId, int64_t now);
    std::string CreatePlayer(SqlTransaction& tx, const std::optional<std::string>& googleId, int64_t now);
    SessionGrant ResumeSession(SqlTransaction& tx, const std::string& sessionToken, int64_t now);

    Store& _store;
    const ServiceConfig& _config;
    const IdTokenVerifier& _verifier;
};

// A token as the clients send it: 43 base64url characters (256 bits).
bool LooksLikeToken(const std::string& token);

} // namespace Tolvan::Cloud
