/*
 * Keeps players, sessions and access tokens in the store, as transactions on their tables. A
 * sign-in opens or resumes a session, the session yields expiring access tokens, and such a token
 * later leads back to the player and session. Both kinds of token are stored only as SHA-256
 * hashes, so the plain text leaves in the returned grant and cannot be read back. Public methods
 * open the transaction and pass it, with a single clock reading, to the private helpers. Ended
 * sessions stay as revoked rows until the sweep deletes them.
 */
#include "cloud/identity/identity_service.h"

#include <spdlog/spdlog.h>

#include "cloud/wire/wire.h"
#include "cloud/identity/player_names.h"

namespace Tolvan::Cloud {

// A shape check made before any hashing or query, so malformed input costs no store access. 256
// bits at 6 bits a character need 43 characters without padding. Passing says nothing about
// whether the token exists.
bool LooksLikeToken(const std::string& token) {
    if (token.size() != 43) return false;
    for (char c : token)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

IdentityService::IdentityService(Store& store, const ServiceConfig& config, const IdTokenVerifier& verifier)
    : _store(store), _config(config), _verifier(verifier) {}

int64_t IdentityService::Now() const {
    return ToMillis(_config.clock());
}

// Only IdTokenError becomes a 401; other exceptions pass through unchanged. Both Google paths call
// this before their transaction, so a refused token opens none.
IdTokenClaims IdentityService::VerifyIdToken(const std::string& idToken) const {
    try {
        return _verifier.Verify(idToken);
    } catch (const IdTokenError& e) {
        throw ApiError(401, ErrorCodes::kInvalidIdToken, std::string("the ID token was refused: ") + e.what());
    }
}

// Runs in the caller's transaction, so the token is stored together with the session change it
// belongs to. With now at 1000000 and a lifetime of 3600 seconds, expires_at becomes 1000000 +
// 3600 * 1000 = 4600000.
std::string IdentityService::AccessTokenFor(SqlTransaction& tx, const std::string& sessionId,
                                            const std::string& playerId, int64_t now) {
    std::string token = NewToken();
    const int64_t expires = now + int64_t(_config.accessTokenLifetime.count()) * 1000;
    // Clears this session's expired tokens at each renewal, so they do not pile up between sweeps.
    // Tokens still running stay valid, so a refresh does not cut off requests carrying the
    // previous one.
    tx.Execute("DELETE FROM access_tokens WHERE session_id = $1 AND expires_at < $2", {sessionId, now});
    tx.Execute("INSERT INTO access_tokens (token_hash, session_id, player_id, expires_at) VALUES ($1, $2, $3, $4)",
               {Sha256Hex(token), sessionId, playerId, expires});
    return token;
}

// Leaves createdPlayer false for the caller to set. The subject is kept on the session because
// UnlinkGoogle ends the sessions whose subject matches the account; one opened without it holds
// NULL, which equals nothing in SQL, and survives the unlink.
SessionGrant IdentityService::OpenSession(SqlTransaction& tx, const std::string& playerId, int64_t now,
                                          const std::optional<std::string>& googleSubject) {
    SessionGrant grant;
    grant.playerId = playerId;
    grant.sessionToken = NewToken();
    const std::string sessionId = HexEncode(RandomBytes(16));
    tx.Execute("INSERT INTO sessions (id, token_hash, player_id, created_at, last_used_at, google_subject) "
               "VALUES ($1, $2, $3, $4, $4, $5)",
               {sessionId, Sha256Hex(grant.sessionToken), playerId, now,
                googleSubject ? SqlValue(*googleSubject) : SqlValue(nullptr)});
    grant.accessToken = AccessTokenFor(tx, sessionId, playerId, now);
    grant.expiresInSeconds = int64_t(_config.accessTokenLifetime.count());
    return grant;
}

// The name starts as NULL and is filled later by SetName or EnsureName. A null googleId makes the
// player anonymous.
std::string IdentityService::CreatePlayer(SqlTransaction& tx, const std::optional<std::string>& googleId, int64_t now) {
    const std::string id = HexEncode(RandomBytes(16));
    tx.Execute("INSERT INTO players (id, name, google_id, created_at, updated_at) VALUES ($1, NULL, $2, $3, $3)",
               {id, googleId ? SqlValue(*googleId) : SqlValue(nullptr), now});
    return id;
}

// Unknown and revoked sessions get the same answer. The grant's sessionToken stays empty, because
// the store holds only its hash.
SessionGrant IdentityService::ResumeSession(SqlTransaction& tx, const std::string& sessionToken, int64_t now) {
    if (!LooksLikeToken(sessionToken)) throw ApiError(401, ErrorCodes::kSessionInvalid, "the session token is not valid");
    auto rows = tx.Query("SELECT id, player_id, last_used_at, revoked_at FROM sessions WHERE token_hash = $1",
                         {Sha256Hex(sessionToken)});
    if (rows.empty() || !rows[0].IsNull(3))
        throw ApiError(401, ErrorCodes::kSessionInvalid, "the session is unknown or has ended");
    const int64_t idleLimit = int64_t(_config.sessionIdleLifetime.count()) * 1000;
    // The idle period slides: each resume moves last_used_at forward, while calls made with an
    // access token do not. With a limit of 1 second and a last use at 5000, a resume at 6000 still
    // works and one at 6001 is refused.
    if (now - rows[0].Int(2) > idleLimit)
        throw ApiError(401, ErrorCodes::kSessionInvalid, "the session expired after a long time unused");
    const std::string sessionId = rows[0].Text(0);
    SessionGrant grant;
    grant.playerId = rows[0].Text(1);
    tx.Execute("UPDATE sessions SET last_used_at = $1 WHERE id = $2", {now, sessionId});
    grant.accessToken = AccessTokenFor(tx, sessionId, grant.playerId, now);
    grant.expiresInSeconds = int64_t(_config.accessTokenLifetime.count());
    return grant;
}

// A token that is sent but not valid ends in ResumeSession's 401, not in a new player, so a device
// never lands on an empty account unnoticed. The log line waits for Run to return, so a failed
// transaction reports no player.
SessionGrant IdentityService::SignInAnonymously(const std::optional<std::string>& sessionToken) {
    SessionGrant grant;
    const int64_t now = Now();
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        if (sessionToken) {
            grant = ResumeSession(tx, *sessionToken, now);
            return;
        }
        grant = OpenSession(tx, CreatePlayer(tx, std::nullopt, now), now);
        grant.createdPlayer = true;
    });
    if (grant.createdPlayer) spdlog::info("Created anonymous player {}", grant.playerId);
    return grant;
}

SessionGrant IdentityService::Refresh(const std::string& sessionToken) {
    SessionGrant grant;
    const int64_t now = Now();
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) { grant = ResumeSession(tx, sessionToken, now); });
    return grant;
}

SessionGrant IdentityService::SignInWithGoogle(const std::string& idToken) {
    const IdTokenClaims claims = VerifyIdToken(idToken);
    SessionGrant grant;
    const int64_t now = Now();
    // Two first sign-ins of one account at once: the loser of the unique google_id finds the winner's player.
    for (int attempt = 0;; ++attempt) {
        try {
            _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
                auto rows = tx.Query("SELECT id FROM players WHERE google_id = $1", {claims.subject});
                bool created = false;
                std::string playerId;
                if (rows.empty()) {
                    playerId = CreatePlayer(tx, claims.subject, now);
                    created = true;
                } else {
                    playerId = rows[0].Text(0);
                }
                grant = OpenSession(tx, playerId, now, claims.subject);
                grant.createdPlayer = created;
            });
            break;
        } catch (const StoreConstraintError&) {
            // One retry settles that race: attempt 0 finds no row and fails on the insert, attempt
            // 1 finds the winner's row and skips CreatePlayer. A second constraint error is passed
            // on, which keeps the loop finite.
            if (attempt > 0) throw;
        }
    }
    if (grant.createdPlayer) spdlog::info("Created player {} for a Google account", grant.playerId);
    return grant;
}

void IdentityService::SignOut(const std::string& sessionToken) {
    if (!LooksLikeToken(sessionToken)) throw ApiError(401, ErrorCodes::kSessionInvalid, "the session token is not valid");
    const int64_t now = Now();
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        auto rows = tx.Query("SELECT id FROM sessions WHERE token_hash = $1 AND revoked_at IS NULL",
                             {Sha256Hex(sessionToken)});
        if (rows.empty()) throw ApiError(401, ErrorCodes::kSessionInvalid, "the session is unknown or has ended");
        EndSession(tx, rows[0].Text(0), now);
    });
}

// Both statements belong in the caller's one transaction. revoked_at is overwritten without a look
// at its old value, so callers select only sessions where it is still NULL; that keeps the time of
// the first ending.
void IdentityService::EndSession(SqlTransaction& tx, const std::string& sessionId, int64_t now) {
    tx.Execute("UPDATE sessions SET revoked_at = $1 WHERE id = $2", {now, sessionId});
    tx.Execute("DELETE FROM access_tokens WHERE session_id = $1", {sessionId});
}

// The session id must be the one AuthenticateCaller returned: an id that matches none of the
// player's sessions would end the caller's own session too.
int64_t IdentityService::EndOtherSessions(const Caller& caller) {
    const int64_t now = Now();
    int64_t ended = 0;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        auto rows = tx.Query("SELECT id FROM sessions WHERE player_id = $1 AND id <> $2 AND revoked_at IS NULL",
                             {caller.playerId, caller.sessionId});
        for (const auto& row : rows) EndSession(tx, row.Text(0), now);
        ended = int64_t(rows.size());
    });
    if (ended > 0) spdlog::info("Player {} ended {} other sessions", caller.playerId, ended);
    return ended;
}

std::string IdentityService::Authenticate(const std::string& accessToken) const {
    return AuthenticateCaller(accessToken).playerId;
}

// The join keeps a token from outliving its session even while its row exists. An unknown token
// and one of a revoked session get the same answer; an expired one has its own code, which tells
// the client to refresh.
IdentityService::Caller IdentityService::AuthenticateCaller(const std::string& accessToken) const {
    if (accessToken.empty()) throw ApiError(401, ErrorCodes::kMissingToken, "sign in first: no access token was sent");
    if (!LooksLikeToken(accessToken)) throw ApiError(401, ErrorCodes::kInvalidToken, "the access token is not valid");
    Caller caller;
    const int64_t now = Now();
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) {
        auto rows = tx.Query(
            "SELECT a.player_id, a.expires_at, a.session_id FROM access_tokens a JOIN sessions s ON s.id = a.session_id "
            "WHERE a.token_hash = $1 AND s.revoked_at IS NULL",
            {Sha256Hex(accessToken)});
        if (rows.empty()) throw ApiError(401, ErrorCodes::kInvalidToken, "the access token is not valid");
        // The token is refused from the very millisecond of expires_at: 4599999 passes, 4600000
        // does not. Once the expired row is deleted, the answer becomes kInvalidToken.
        if (rows[0].Int(1) <= now) throw ApiError(401, ErrorCodes::kTokenExpired, "the access token expired; refresh it");
        caller.playerId = rows[0].Text(0);
        caller.sessionId = rows[0].Text(2);
    });
    return caller;
}

// Each loop starts with n at kBatch so that it runs at least once, and stops at the first short
// batch: 1200 rows take 500, 500 and 200, while exactly 1000 take 500, 500 and 0. One clock
// reading serves all three passes.
SweepResult IdentityService::Sweep() {
    constexpr int64_t kBatch = 500;
    const int64_t now = Now();
    const int64_t idleSince = now - int64_t(_config.sessionIdleLifetime.count()) * 1000;
    const int64_t abandonedSince = now - int64_t(_config.anonymousPlayerLifetime.count()) * 1000;
    SweepResult result;
    for (int64_t n = kBatch; n == kBatch;) {
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            // The subquery carries the limit because PostgreSQL has no LIMIT on DELETE.
            n = tx.Execute("DELETE FROM access_tokens WHERE token_hash IN "
                           "(SELECT token_hash FROM access_tokens WHERE expires_at <= $1 LIMIT $2)",
                           {now, kBatch});
        });
        result.accessTokens += n;
    }
    for (size_t n = kBatch; n == size_t(kBatch);) {
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            // The same boundary as in ResumeSession: last_used_at < now - limit means now -
            // last_used_at > limit. Change one and the other has to follow, or sessions that can
            // still be resumed get deleted.
            auto rows = tx.Query("SELECT id FROM sessions WHERE revoked_at IS NOT NULL OR last_used_at < $1 LIMIT $2",
                                 {idleSince, kBatch});
            for (const auto& row : rows) {
                tx.Execute("DELETE FROM access_tokens WHERE session_id = $1", {row.Text(0)});
                tx.Execute("DELETE FROM sessions WHERE id = $1", {row.Text(0)});
            }
            n = rows.size();
        });
        result.sessions += int64_t(n);
    }
    for (size_t n = kBatch; n == size_t(kBatch);) {
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            // $1 serves twice: the player must have been created before the cut-off and have no
            // session used since. A saved item or a score, current or archived, keeps the player;
            // a name does not. A player unlinked from Google has a NULL google_id again and falls
            // under this rule too.
            auto rows = tx.Query(
                "SELECT p.id FROM players p WHERE p.google_id IS NULL AND p.created_at < $1 "
                "AND NOT EXISTS (SELECT 1 FROM save_items i WHERE i.player_id = p.id) "
                "AND NOT EXISTS (SELECT 1 FROM leaderboard_scores l WHERE l.player_id = p.id) "
                "AND NOT EXISTS (SELECT 1 FROM leaderboard_archive a WHERE a.player_id = p.id) "
                "AND NOT EXISTS (SELECT 1 FROM sessions s WHERE s.player_id = p.id AND s.last_used_at >= $1) LIMIT $2",
                {abandonedSince, kBatch});
            for (const auto& row : rows) {
                const std::string id = row.Text(0);
                tx.Execute("DELETE FROM access_tokens WHERE player_id = $1", {id});
                tx.Execute("DELETE FROM sessions WHERE player_id = $1", {id});
                tx.Execute("DELETE FROM players WHERE id = $1", {id});
            }
            n = rows.size();
        });
        result.players += int64_t(n);
    }
    if (result.accessTokens + result.sessions + result.players > 0)
        spdlog::info("Sweep: deleted {} expired access tokens, {} ended sessions, {} abandoned anonymous players",
                     result.accessTokens, result.sessions, result.players);
    return result;
}

static PlayerInfo ReadPlayer(SqlTransaction& tx, const std::string& playerId) {
    auto rows = tx.Query("SELECT id, name, google_id, created_at FROM players WHERE id = $1", {playerId});
    if (rows.empty()) throw ApiError(404, ErrorCodes::kNotFound, "no such player");
    return PlayerInfo{rows[0].Text(0), rows[0].OptionalText(1), rows[0].OptionalText(2), rows[0].Int(3)};
}

PlayerInfo IdentityService::GetPlayer(const std::string& playerId) const {
    PlayerInfo info;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) { info = ReadPlayer(tx, playerId); });
    return info;
}

std::optional<std::string> IdentityService::GetName(const std::string& playerId, bool generateWhenMissing) {
    std::optional<std::string> name;
    _store.Run(Store::Mode::Read, [&](SqlTransaction& tx) { name = ReadPlayer(tx, playerId).name; });
    // A player with a name costs only a read. EnsureName looks again inside the write, so a name
    // stored between the two transactions is returned, not replaced.
    if (name || !generateWhenMissing) return name;
    const int64_t now = Now();
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) { name = EnsureName(tx, playerId, now); });
    return name;
}

// The name is checked before the transaction, so a refused one opens none. The stored spelling is
// returned: "Red Fox" comes back as "Red&Fox". An update that touches no row means the player does
// not exist.
std::string IdentityService::SetName(const std::string& playerId, const std::string& name, NameSpelling spelling) {
    const std::string stored = StoredNameFor(name, spelling);
    const int64_t now = Now();
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        if (tx.Execute("UPDATE players SET name = $1, updated_at = $2 WHERE id = $3", {stored, now, playerId}) == 0)
            throw ApiError(404, ErrorCodes::kNotFound, "no such player");
    });
    return stored;
}

PlayerInfo IdentityService::LinkGoogle(const std::string& playerId, const std::string& idToken) {
    const IdTokenClaims claims = VerifyIdToken(idToken);
    const int64_t now = Now();
    PlayerInfo info;
    try {
        _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            info = ReadPlayer(tx, playerId);
            // Linking the same account again succeeds without a write. An unset googleId never
            // equals a subject, so an unlinked player goes on to the checks below.
            if (info.googleId == claims.subject) return;
            auto owner = tx.Query("SELECT id FROM players WHERE google_id = $1", {claims.subject});
            if (!owner.empty())
                throw ApiError(409, ErrorCodes::kAccountAlreadyLinked,
                               "this Google account is already linked to another player");
            if (info.googleId)
                throw ApiError(409, ErrorCodes::kPlayerAlreadyLinked,
                               "this player already has another Google account linked; unlink it first");
            tx.Execute("UPDATE players SET google_id = $1, updated_at = $2 WHERE id = $3",
                       {claims.subject, now, playerId});
            info.googleId = claims.subject;
        });
    } catch (const StoreConstraintError&) {
        // Another player linked the same account between our check and our write.
        throw ApiError(409, ErrorCodes::kAccountAlreadyLinked, "this Google account is already linked to another player");
    }
    return info;
}

PlayerInfo IdentityService::UnlinkGoogle(const Caller& caller) {
    const int64_t now = Now();
    PlayerInfo info;
    int64_t ended = 0;
    _store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
        info = ReadPlayer(tx, caller.playerId);
        if (!info.googleId) throw ApiError(409, ErrorCodes::kNotLinked, "no Google account is linked to this player");
        tx.Execute("UPDATE players SET google_id = NULL, updated_at = $1 WHERE id = $2", {now, caller.playerId});
        // Devices that reached this player through the Google account lose it with the link; the
        // device that asked for the unlink keeps its session.
        auto rows = tx.Query("SELECT id FROM sessions WHERE player_id = $1 AND google_subject = $2 AND id <> $3 "
                             "AND revoked_at IS NULL",
                             {caller.playerId, *info.googleId, caller.sessionId});
        for (const auto& row : rows) EndSession(tx, row.Text(0), now);
        ended = int64_t(rows.size());
        // Cleared only now: the session query above still needs the old subject. The returned info
        // then matches the row as updated.
        info.googleId.reset();
    });
    if (ended > 0) spdlog::info("Player {}: Google unlinked, {} sessions opened through it ended", caller.playerId, ended);
    return info;
}

} // namespace Tolvan::Cloud
