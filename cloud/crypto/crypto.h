#pragma once
// Random tokens, hashing, base64url and RSA keys (RS256) on top of OpenSSL.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace Tolvan::Cloud {

struct CryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Cryptographically strong random bytes (OpenSSL RAND_bytes); throws CryptoError when none can be had.
std::string RandomBytes(size_t count);
// A new 256-bit random token, base64url without padding (43 characters).
std::string NewToken();
std::string HexEncode(std::string_view bytes);
std::string Sha256(std::string_view data);    // 32 raw bytes
std::string Sha256Hex(std::string_view data); // 64 lower-case hex digits

std::string Base64UrlEncode(std::string_view bytes);
// Absent when the text holds anything but the base64url alphabet (padding is accepted at the end).
std::optional<std::string> Base64UrlDecode(std::string_view text);

// An RSA key: a key pair (can sign) or a public key only (can verify).
class RsaKey {
public:
    static RsaKey Generate(int bits = 2048);
    // A PEM private key ("PRIVATE KEY" / "RSA PRIVATE KEY"), public key ("PUBLIC KEY") or certificate.
    static RsaKey FromPem(std::string_view pem);

    bool HasPrivate() const { return _private; }
    std::string PrivatePem() const;
    std::string PublicPem() const;
    RsaKey PublicOnly() const;
    // First 16 hex digits of the SHA-256 of the public key: a stable key id.
    std::string Fingerprint() const;

    // RSASSA-PKCS1-v1_5 with SHA-256 (JWT "RS256").
    std::string SignSha256(std::string_view data) const;
    bool VerifySha256(std::string_view data, std::string_view signature) const;

private:
    std::shared_ptr<EVP_PKEY> _key;
    bool _private = false;
};

} // namespace Tolvan::Cloud
