#pragma once
// Google ID tokens (JWT, RS256): verification against configured public keys, and the development
// issuer that mints such tokens for local test accounts where Google cannot be reached.
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cloud/config/clock.h"
#include "cloud/crypto/crypto.h"

namespace Tolvan::Cloud {

struct IdTokenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct IdTokenClaims {
    std::string subject; // the account's stable id ("sub")
    std::string issuer;
    std::string name;  // display name, may be empty
    std::string email; // may be empty
    int64_t expiresAtSeconds = 0;
};

// Builds a signed compact JWT from the claims (header: alg RS256, typ JWT, kid).
std::string SignJwt(const RsaKey& key, const std::string& kid, const nlohmann::json& claims);

class IdTokenVerifier {
public:
    IdTokenVerifier(std::string audience, Clock clock, int64_t leewaySeconds = 60);

    // Trusts tokens signed by this key (looked up by the token's "kid") whose "iss" is one of `issuers`.
    void AddKey(const std::string& kid, const RsaKey& key, std::vector<std::string> issuers);

    // Checks the RS256 signature, issuer, audience and expiry; throws IdTokenError telling why not.
    IdTokenClaims Verify(const std::string& token) const;

private:
    struct TrustedKey {
        RsaKey key;
        std::vector<std::string> issuers;
    };
    std::string _audience;
    Clock _clock;
    int64_t _leeway;
    mutable std::mutex _keysMutex; // keys may be added while tokens are checked
    std::map<std::string, TrustedKey> _keys;
};

// Mints ID tokens for local test accounts with its own key pair.
class DevIssuer {
public:
    static constexpr const char* kIssuer = "tolvan-cloud-dev";

    DevIssuer(RsaKey key, Clock clock);
    // Makes its key pair on a thread of its own (a new pair takes a tenth of a second or more), so
    // that a service can answer before it is made; `made` is called on that thread with the key and
    // its id before anything is minted with it. Kid, Key and Mint wait for the key; when it could not
    // be made they throw what the maker threw.
    DevIssuer(std::function<RsaKey()> makeKey, Clock clock,
              std::function<void(const std::string& kid, const RsaKey& key)> made);
    ~DevIssuer();
    DevIssuer(const DevIssuer&) = delete;
    DevIssuer& operator=(const DevIssuer&) = delete;
    // Reads the key pair from `path`, or generates one and writes it there (owner read/write only).
    static RsaKey LoadOrCreateKey(const std::string& path);

    const std::string& Kid() const;
    const RsaKey& Key() const;
    // The subject a local account gets: stable per account, never equal to a Google numeric id.
    static std::string SubjectFor(const std::string& account);
    std::string Mint(const std::string& account, const std::string& displayName, const std::string& audience,
                     int64_t lifetimeSeconds) const;

private:
    void UseKey(RsaKey key);

    RsaKey _key;
    std::string _kid;
    Clock _clock;
    std::shared_future<void> _keyMade; // ready at once for a given key
    std::thread _maker;
};

} // namespace Tolvan::Cloud
