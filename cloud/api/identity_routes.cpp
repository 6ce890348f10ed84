// Identity: signing in (anonymously, with Google, by session), the player's record and name, linking
// a Google account, signing out; and the development issuer that stands in for Google's token endpoint.
#include <optional>

#include <httplib.h>

#include "cloud/api/json_input.h"
#include "cloud/api/rate_limiter.h"
#include "cloud/api/routes.h"
#include "cloud/config/clock.h"
#include "cloud/config/service_config.h"
#include "cloud/crypto/id_token.h"
#include "cloud/identity/identity_service.h"
#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {

using json = nlohmann::ordered_json;

namespace {

json GrantJson(const SessionGrant& g) {
    json j = {{"playerId", g.playerId},
              {"accessToken", g.accessToken},
              {"expiresIn", g.expiresInSeconds},
              {"createdPlayer", g.createdPlayer}};
    // Left out rather than sent empty, so a client can go by whether the member is there.
    if (!g.sessionToken.empty()) j["sessionToken"] = g.sessionToken;
    return j;
}

json PlayerJson(const PlayerInfo& p) {
    // "name" and "googleId" are present in every answer, as null when the player has none.
    return {{"playerId", p.playerId},
            {"name", p.name ? json(*p.name) : json(nullptr)},
            {"googleId", p.googleId ? json(*p.googleId) : json(nullptr)},
            {"createdAt", FormatIsoTime(p.createdAtMillis)}};
}

// The session token the request must carry.
std::string RequireSession(const httplib::Request& req) {
    const std::string session = BearerToken(req);
    // Empty covers a missing header, another scheme and a header without a token, so all three
    // give the same 401.
    if (session.empty()) throw ApiError(401, ErrorCodes::kMissingToken, "send the session token");
    return session;
}

// With a session token this resumes a player and touches neither sign-up limit. Without one it
// must get a token from the address's bucket and then from the network's before the service is
// asked for a new player.
json SignInAnonymously(const ApiContext& api, const httplib::Request& req, httplib::Response& res) {
    RequireEmptyBody(req);
    const std::string session = BearerToken(req);
    // Resuming a session is free; creating a player is what an address may do only so often.
    double retryAfter = 0;
    // The session test comes first, so the short circuit keeps a resuming client from using up the
    // address's tokens.
    if (session.empty() && !api.signUps.Take(req.remote_addr, &retryAfter)) {
        WriteRateLimited(res, retryAfter, "too many new players from this address; try again later");
        // The 429 is already in the response; Answered makes the wrapper leave it alone instead of
        // writing another body over it.
        throw Answered{};
    }
    // Asked second, so a request its own address limit refuses costs the network nothing. A
    // refusal here has already spent the address's token.
    if (session.empty() && !api.networkSignUps.Take(NetworkOf(req.remote_addr), &retryAfter)) {
        WriteRateLimited(res, retryAfter, "too many new players from this network; try again later");
        throw Answered{};
    }
    // No value asks for a new player. A token that was sent is passed on as it is, so whether it
    // still holds is for the service to decide.
    return GrantJson(api.services.identity.SignInAnonymously(session.empty() ? std::nullopt
                                                                             : std::optional<std::string>(session)));
}

json Refresh(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireEmptyBody(req);
    return GrantJson(api.services.identity.Refresh(RequireSession(req)));
}

json SignInWithGoogle(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    json body = ParseJsonObject(req.body);
    // Checked before the token is read, so a misspelt field is reported as unknown rather than
    // "idToken" as missing.
    RequireOnlyFields(body, {"idToken"});
    return GrantJson(api.services.identity.SignInWithGoogle(RequireString(body, "idToken")));
}

json SignOut(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireEmptyBody(req);
    // Takes the session token, as Refresh does, not the access token that the player routes read.
    api.services.identity.SignOut(RequireSession(req));
    return json{{"signedOut", true}};
}

json GetPlayer(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {});
    return PlayerJson(api.services.identity.GetPlayer(AuthenticatedPlayer(api, req)));
}

json GetName(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    RequireOnlyParams(req.params, {"autoGenerate"});
    const std::string player = AuthenticatedPlayer(api, req);
    auto name = api.services.identity.GetName(player, QueryBool(req.params, "autoGenerate", false));
    return json{{"name", name ? json(*name) : json(nullptr)}};
}

json PutName(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    // Authentication comes before the body is parsed, so a caller without a valid token learns
    // that first, whatever the body holds.
    const std::string player = AuthenticatedPlayer(api, req);
    json body = ParseJsonObject(req.body);
    // "name" in the stored spelling ("&" for a space, as the game sends it), or "displayName"
    // exactly as it is to be shown.
    RequireOnlyFields(body, {"name", "displayName"});
    // Equal means both or neither: {} compares false with false and a body with both compares true
    // with true, and each gets the 400. Past this line exactly one of the two is present.
    if (body.contains("name") == body.contains("displayName"))
        throw ApiError(400, ErrorCodes::kInvalidRequest, "send either \"name\" or \"displayName\"");
    IdentityService& identity = api.services.identity;
    // The answer carries the name SetName returned, not the text that was sent, so a client should
    // show the answered one.
    if (body.contains("displayName"))
        return json{{"name", identity.SetName(player, RequireString(body, "displayName"), NameSpelling::Shown)}};
    return json{{"name", identity.SetName(player, RequireString(body, "name"), NameSpelling::Stored)}};
}

json LinkGoogle(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    const std::string player = AuthenticatedPlayer(api, req);
    json body = ParseJsonObject(req.body);
    RequireOnlyFields(body, {"idToken"});
    // Two credentials meet here: the access token settles which player is changed, the ID token
    // which Google account is linked.
    return PlayerJson(api.services.identity.LinkGoogle(player, RequireString(body, "idToken")));
}

json UnlinkGoogle(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    // Authenticates to a caller, not just a player id, and hands that on whole to the service.
    const auto caller = api.services.identity.AuthenticateCaller(BearerToken(req));
    RequireEmptyBody(req);
    return PlayerJson(api.services.identity.UnlinkGoogle(caller));
}

// Ends every session of the player but the one of the device asking (a lost or sold phone).
json SignOutOthers(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    const auto caller = api.services.identity.AuthenticateCaller(BearerToken(req));
    RequireEmptyBody(req);
    return json{{"endedSessions", api.services.identity.EndOtherSessions(caller)}};
}

bool IsAccountName(const std::string& s) {
    // The size is checked before the loop, since an empty string would otherwise pass it without a
    // single test.
    if (s.empty() || s.size() > 254) return false;
    // The ranges are spelled out because isalnum depends on the locale and is undefined for
    // negative char values. Bytes outside ASCII match no range and are refused.
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '@' || c == '+' || c == '-'))
            return false;
    return true;
}

// Uses devIssuer without a null check: Install registers this route only when that pointer is set.
json MintDevIdToken(const ApiContext& api, const httplib::Request& req, httplib::Response&) {
    json body = ParseJsonObject(req.body);
    RequireOnlyFields(body, {"account", "displayName", "audience"});
    const std::string account = RequireString(body, "account");
    if (!IsAccountName(account))
        throw ApiError(400, ErrorCodes::kInvalidRequest, "an account is 1 to 254 letters, digits and . _ @ + -");
    std::string displayName = OptionalString(body, "displayName").value_or(account.substr(0, account.find('@')));
    if (displayName.size() > 200) throw ApiError(400, ErrorCodes::kInvalidRequest, "displayName is too long");
    // The loop variable must be unsigned: where char is signed, the bytes of UTF-8 letters outside
    // ASCII would be negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : displayName)
        if (c < 0x20 || c == 0x7f)
            throw ApiError(400, ErrorCodes::kInvalidRequest, "displayName may not hold control characters");
    const std::string audience = OptionalString(body, "audience").value_or(api.services.config.webClientId);
    // One value goes both to Mint and into "expiresIn", so the lifetime told to the client is the
    // one asked of the issuer.
    const int64_t lifetime = int64_t(api.services.config.devIdTokenLifetime.count());
    return json{{"idToken", api.services.devIssuer->Mint(account, displayName, audience, lifetime)},
                {"account", account},
                {"displayName", displayName},
                {"subject", DevIssuer::SubjectFor(account)},
                {"expiresIn", lifetime}};
}

} // namespace

std::vector<Route> IdentityRoutes() {
    return {
        {RouteMethod::Post, Paths::kAuthAnonymous, SignInAnonymously},
        {RouteMethod::Post, Paths::kAuthRefresh, Refresh},
        {RouteMethod::Post, Paths::kAuthGoogle, SignInWithGoogle},
        {RouteMethod::Post, Paths::kAuthSignOut, SignOut},
        {RouteMethod::Get, Paths::kPlayer, GetPlayer},
        {RouteMethod::Get, Paths::kPlayerName, GetName},
        {RouteMethod::Put, Paths::kPlayerName, PutName},
        {RouteMethod::Post, Paths::kPlayerGoogleLink, LinkGoogle},
        {RouteMethod::Post, Paths::kPlayerGoogleUnlink, UnlinkGoogle},
        {RouteMethod::Post, Paths::kAuthSignOutOthers, SignOutOthers},
    };
}

// A table of its own, so that Install can leave it out as a whole.
std::vector<Route> DevIssuerRoutes() {
    return {{RouteMethod::Post, Paths::kDevIdToken, MintDevIdToken}};
}

} // namespace Tolvan::Cloud
