/*
 * Makes and checks RS256-signed JWTs. IdTokenVerifier keeps public keys by kid, each tied to the
 * issuers it may speak for, and Verify takes a token through shape, signature and claim checks in
 * that order, throwing IdTokenError at the first that fails. DevIssuer signs tokens with its own
 * key, which may still be in the making on a thread: Mint, Kid and Key wait on a shared future
 * until it is ready. A verifier accepts such tokens only once AddKey has been given that key under
 * the same kid.
 */
#include "cloud/crypto/id_token.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

namespace Tolvan::Cloud {

using nlohmann::json;

namespace {
constexpr size_t kMaxTokenLength = 16 * 1024;

// The non-throwing parse returns a discarded value for bad JSON; that is no object either, so both
// cases end in the same IdTokenError.
json DecodeJsonPart(std::string_view part, const char* what) {
    auto bytes = Base64UrlDecode(part);
    if (!bytes) throw IdTokenError(std::string("malformed token: ") + what + " is not base64url");
    json j = json::parse(*bytes, nullptr, false);
    if (!j.is_object()) throw IdTokenError(std::string("malformed token: ") + what + " is not a JSON object");
    return j;
}
} // namespace

// The signature covers the encoded text "header.payload", not the JSON, so a verifier must check
// the exact characters received.
std::string SignJwt(const RsaKey& key, const std::string& kid, const json& claims) {
    json header = {{"alg", "RS256"}, {"kid", kid}, {"typ", "JWT"}};
    std::string signingInput = Base64UrlEncode(header.dump()) + "." + Base64UrlEncode(claims.dump());
    return signingInput + "." + Base64UrlEncode(key.SignSha256(signingInput));
}

IdTokenVerifier::IdTokenVerifier(std::string audience, Clock clock, int64_t leewaySeconds)
    : _audience(std::move(audience)), _clock(std::move(clock)), _leeway(leewaySeconds) {}

// Keeps only the public half; a kid already present has both its key and its issuers replaced. The
// lock lets this run while other threads verify.
void IdTokenVerifier::AddKey(const std::string& kid, const RsaKey& key, std::vector<std::string> issuers) {
    TrustedKey trusted{key.PublicOnly(), std::move(issuers)};
    std::lock_guard lock(_keysMutex);
    _keys[kid] = std::move(trusted);
}

IdTokenClaims IdTokenVerifier::Verify(const std::string& token) const {
    if (token.empty()) throw IdTokenError("no ID token");
    if (token.size() > kMaxTokenLength) throw IdTokenError("malformed token: too long");
    const size_t dot1 = token.find('.');
    // Passing npos on avoids npos + 1, which would wrap to 0 and search from the start. "a.b.c"
    // gives 1 and 3; "a.b" and "a.b.c.d" are refused.
    const size_t dot2 = dot1 == std::string::npos ? dot1 : token.find('.', dot1 + 1);
    if (dot2 == std::string::npos || token.find('.', dot2 + 1) != std::string::npos)
        throw IdTokenError("malformed token: not three parts");
    // The three parts are unpadded base64url: a padded one is another spelling of the same bytes,
    // which a token must not have.
    if (token.find('=') != std::string::npos) throw IdTokenError("malformed token: padded base64url");
    const std::string_view view(token);
    json header = DecodeJsonPart(view.substr(0, dot1), "header");
    json payload = DecodeJsonPart(view.substr(dot1 + 1, dot2 - dot1 - 1), "payload");
    auto signature = Base64UrlDecode(view.substr(dot2 + 1));
    if (!signature) throw IdTokenError("malformed token: signature is not base64url");

    // The algorithm is fixed here, so the token's own header can't choose another.
    if (!header.contains("alg") || header["alg"] != "RS256") throw IdTokenError("unsupported signing algorithm");
    if (!header.contains("kid") || !header["kid"].is_string()) throw IdTokenError("token has no key id");
    // Copied out so that the signature check runs without the lock and a concurrent AddKey can't
    // change the entry midway.
    TrustedKey trusted;
    {
        std::lock_guard lock(_keysMutex);
        auto it = _keys.find(header["kid"].get<std::string>());
        if (it == _keys.end()) throw IdTokenError("token signed by an unknown key");
        trusted = it->second;
    }
    // Checked over the token's text as it came; no claim is read before this passes.
    if (!trusted.key.VerifySha256(view.substr(0, dot2), *signature)) throw IdTokenError("bad token signature");

    IdTokenClaims claims;
    if (!payload.contains("iss") || !payload["iss"].is_string()) throw IdTokenError("token has no issuer");
    claims.issuer = payload["iss"].get<std::string>();
    const auto& issuers = trusted.issuers;
    if (std::find(issuers.begin(), issuers.end(), claims.issuer) == issuers.end())
        throw IdTokenError("token from an untrusted issuer");

    bool audienceOk = false;
    if (payload.contains("aud")) {
        const json& aud = payload["aud"];
        if (aud.is_string()) audienceOk = aud.get<std::string>() == _audience;
        else if (aud.is_array())
            audienceOk = std::any_of(aud.begin(), aud.end(),
                                     [&](const json& a) { return a.is_string() && a.get<std::string>() == _audience; });
    }
    // An empty _audience would match an "aud" of "", so a verifier without one refuses every
    // token.
    if (!audienceOk || _audience.empty()) throw IdTokenError("token issued for another client");

    if (!payload.contains("exp") || !payload["exp"].is_number()) throw IdTokenError("token has no expiry");
    const double exp = payload["exp"].get<double>();
    const int64_t now = ToMillis(_clock()) / 1000;
    // With a leeway of 60, exp 1000 still passes at 1059 and fails at 1060.
    if (!std::isfinite(exp) || exp + double(_leeway) <= double(now)) throw IdTokenError("token expired");
    claims.expiresAtSeconds = int64_t(exp);
    if (payload.contains("iat") && payload["iat"].is_number() && payload["iat"].get<double>() > double(now + _leeway))
        throw IdTokenError("token issued in the future");
    if (payload.contains("nbf")) {
        if (!payload["nbf"].is_number()) throw IdTokenError("token has a bad not-before time");
        const double nbf = payload["nbf"].get<double>();
        if (!std::isfinite(nbf) || nbf > double(now + _leeway)) throw IdTokenError("token not valid yet");
    }

    if (!payload.contains("sub") || !payload["sub"].is_string()) throw IdTokenError("token has no subject");
    claims.subject = payload["sub"].get<std::string>();
    if (claims.subject.empty() || claims.subject.size() > 255) throw IdTokenError("token has a bad subject");
    if (payload.contains("name") && payload["name"].is_string()) claims.name = payload["name"].get<std::string>();
    if (payload.contains("email") && payload["email"].is_string()) claims.email = payload["email"].get<std::string>();
    return claims;
}

// The key is here already, so the promise is fulfilled at once and Kid() and Key() don't block.
DevIssuer::DevIssuer(RsaKey key, Clock clock) : _clock(std::move(clock)) {
    UseKey(std::move(key));
    std::promise<void> made;
    made.set_value();
    _keyMade = made.get_future().share();
}

DevIssuer::DevIssuer(std::function<RsaKey()> makeKey, Clock clock,
                     std::function<void(const std::string& kid, const RsaKey& key)> made)
    : _clock(std::move(clock)) {
    auto promise = std::make_shared<std::promise<void>>();
    _keyMade = promise->get_future().share();
    // The thread writes _key and _kid through `this`, and set_value comes after both, so a waiter
    // sees them complete. A failure in makeKey or made is stored instead and rethrown to callers
    // of Kid() and Key(). made gets the fields directly; calling Kid() from inside it would wait
    // forever.
    _maker = std::thread([this, promise, makeKey = std::move(makeKey), made = std::move(made)] {
        try {
            UseKey(makeKey());
            // Whoever checks the tokens knows the key before the first one is minted with it.
            if (made) made(_kid, _key);
        } catch (...) {
            promise->set_exception(std::current_exception());
            return;
        }
        promise->set_value();
    });
}

DevIssuer::~DevIssuer() {
    // The thread uses members of this object, so destruction waits until it has finished.
    if (_maker.joinable()) _maker.join();
}

void DevIssuer::UseKey(RsaKey key) {
    _key = std::move(key);
    _kid = "dev-" + _key.Fingerprint();
}

const std::string& DevIssuer::Kid() const {
    _keyMade.get();
    return _kid;
}

const RsaKey& DevIssuer::Key() const {
    _keyMade.get();
    return _key;
}

RsaKey DevIssuer::LoadOrCreateKey(const std::string& path) {
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            RsaKey key = RsaKey::FromPem(text.str());
            if (!key.HasPrivate()) throw CryptoError("the development issuer key file holds no private key: " + path);
            return key;
        }
    }
    RsaKey key = RsaKey::Generate(2048);
    const std::string pem = key.PrivatePem();
    // O_EXCL makes this fail if the file exists, so a key that another process has just written is
    // not replaced; 0600 keeps the private key to its owner.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw CryptoError("cannot create the development issuer key file " + path + ": " + std::strerror(errno));
    const bool ok = ::write(fd, pem.data(), pem.size()) == ssize_t(pem.size());
    ::close(fd);
    if (!ok) throw CryptoError("cannot write the development issuer key file " + path);
    return key;
}

std::string DevIssuer::SubjectFor(const std::string& account) {
    // Hashing gives one account the same subject each time: "dev-" and 24 hex digits, 28
    // characters, within the 255 that Verify allows.
    return "dev-" + Sha256Hex(account).substr(0, 24);
}

std::string DevIssuer::Mint(const std::string& account, const std::string& displayName, const std::string& audience,
                            int64_t lifetimeSeconds) const {
    const int64_t now = ToMillis(_clock()) / 1000;
    json claims = {{"iss", kIssuer},
                   {"aud", audience},
                   {"sub", SubjectFor(account)},
                   {"iat", now},
                   {"exp", now + lifetimeSeconds},
                   {"name", displayName}};
    if (account.find('@') != std::string::npos) claims["email"] = account;
    return SignJwt(Key(), Kid(), claims);
}

} // namespace Tolvan::Cloud
