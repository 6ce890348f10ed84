/*
 * Wraps OpenSSL for random tokens, SHA-256 and RSA signatures, and adds hex and unpadded base64url
 * text forms. An RsaKey comes from Generate or FromPem, which also settle whether it holds a
 * private half; SignSha256 and PrivatePem refuse to work without one. Failures throw CryptoError,
 * except that verifying answers false and decoding answers nullopt. OpenSSL queues its errors per
 * thread, so functions here empty the queue after a failure to keep old entries out of later
 * messages.
 */
#include "cloud/crypto/crypto.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace Tolvan::Cloud {
namespace {

std::string OpenSslError(const char* what) {
    // Takes the oldest queued error, then clears the rest so that they aren't blamed on a later
    // call.
    unsigned long e = ERR_get_error();
    char buf[256] = {0};
    if (e) ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return std::string(what) + (e ? std::string(": ") + buf : std::string());
}

struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

// Encrypted keys are not supported: never prompt for a passphrase.
int NoPassphrase(char*, int, int, void*) {
    // A length of 0 makes reading an encrypted key fail at once instead of waiting on a terminal.
    return 0;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    // The pointer is into the BIO's own buffer, so the text has to be copied before the BIO is
    // freed.
    long len = BIO_get_mem_data(bio, &data);
    return std::string(data, size_t(len));
}

} // namespace

std::string RandomBytes(size_t count) {
    std::string out(count, '\0');
    // Throws on failure, as the buffer would otherwise go out as the zeros it was filled with.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), int(count)) != 1)
        throw CryptoError(OpenSslError("RAND_bytes failed"));
    return out;
}

// 32 random bytes make 43 characters: ten groups of three give 40, and the two bytes left give 3.
std::string NewToken() {
    return Base64UrlEncode(RandomBytes(32));
}

std::string HexEncode(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Unsigned, since a negative char would index outside the digits. 0xAF gives "af".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Returns the 32 raw bytes, not text; Sha256Hex gives the printable form.
std::string Sha256(std::string_view data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr) != 1)
        throw CryptoError(OpenSslError("SHA-256 failed"));
    return std::string(reinterpret_cast<char*>(md), len);
}

std::string Sha256Hex(std::string_view data) {
    return HexEncode(Sha256(data));
}

std::string Base64UrlEncode(std::string_view bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto at = [&](size_t k) { return uint32_t(static_cast<unsigned char>(bytes[k])); };
    // Written as an addition because size() - 2 would wrap round for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        uint32_t v = (at(i) << 16) | (at(i + 1) << 8) | at(i + 2);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
        out.push_back(alphabet[v & 63]);
    }
    // One byte left over needs two characters and two need three, with no "=" added: the byte "M"
    // becomes "TQ".
    if (bytes.size() - i == 1) {
        uint32_t v = at(i) << 16;
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
    } else if (bytes.size() - i == 2) {
        uint32_t v = (at(i) << 16) | (at(i + 1) << 8);
        out.push_back(alphabet[(v >> 18) & 63]);
        out.push_back(alphabet[(v >> 12) & 63]);
        out.push_back(alphabet[(v >> 6) & 63]);
    }
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // A single character left over holds 6 bits, too few for a byte, so no valid text has this
    // length.
    if (text.size() % 4 == 1) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '-') return 62;
        if (c == '_') return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() * 3 / 4);
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        int v = value(c);
        if (v < 0) return std::nullopt;
        // Older bits run off the top of acc, which does no harm: only the lowest bits not yet
        // written are read.
        acc = (acc << 6) | uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            // For "TQ", 12 bits have come in after the second character; the top 8 give "M" and
            // the last 4 are dropped.
            bits -= 8;
            out.push_back(char((acc >> bits) & 0xff));
        }
    }
    return out;
}

RsaKey RsaKey::Generate(int bits) {
    EVP_PKEY* key = EVP_RSA_gen(unsigned(bits));
    if (!key) throw CryptoError(OpenSslError("RSA key generation failed"));
    RsaKey k;
    // The key is handed over together with its deleter, so callers never free it themselves.
    k._key.reset(key, EVP_PKEY_free);
    k._private = true;
    return k;
}

// Tries a private key, then a public key, then a certificate. Each attempt opens a new BIO,
// because reading uses up the one before.
RsaKey RsaKey::FromPem(std::string_view pem) {
    RsaKey k;
    {
        BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
        if (EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassphrase, nullptr)) {
            k._key.reset(key, EVP_PKEY_free);
            k._private = true;
        }
    }
    if (!k._key) {
        BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
        if (EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, NoPassphrase, nullptr))
            k._key.reset(key, EVP_PKEY_free);
    }
    if (!k._key) {
        BioPtr bio(BIO_new_mem_buf(pem.data(), int(pem.size())));
        if (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, NoPassphrase, nullptr)) {
            // X509_get_pubkey returns a reference of its own, so the key survives freeing the
            // certificate.
            if (EVP_PKEY* key = X509_get_pubkey(cert)) k._key.reset(key, EVP_PKEY_free);
            X509_free(cert);
        }
    }
    // Attempts that failed on the way to the right form leave errors behind, even when the key was
    // read.
    ERR_clear_error();
    if (!k._key) throw CryptoError("not a PEM private key, public key or certificate");
    if (EVP_PKEY_get_base_id(k._key.get()) != EVP_PKEY_RSA) throw CryptoError("the PEM key is not an RSA key");
    return k;
}

std::string RsaKey::PrivatePem() const {
    if (!_private) throw CryptoError("no private key");
    BioPtr bio(BIO_new(BIO_s_mem()));
    // No cipher is given, so the PEM comes out unencrypted; whoever stores it has to protect it.
    if (PEM_write_bio_PrivateKey(bio.get(), _key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw CryptoError(OpenSslError("writing the private key failed"));
    return BioText(bio.get());
}

std::string RsaKey::PublicPem() const {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PUBKEY(bio.get(), _key.get()) != 1)
        throw CryptoError(OpenSslError("writing the public key failed"));
    return BioText(bio.get());
}

RsaKey RsaKey::PublicOnly() const {
    // Going through the public PEM leaves the private half behind, so the result can verify but
    // not sign.
    return FromPem(PublicPem());
}

// Hashes only the public half, so a key and its PublicOnly copy share a fingerprint. It keeps 16
// hex digits, the first 8 bytes of the hash.
std::string RsaKey::Fingerprint() const {
    unsigned char* der = nullptr;
    // With der null, OpenSSL allocates the buffer itself, hence the OPENSSL_free below.
    int len = i2d_PUBKEY(_key.get(), &der);
    if (len <= 0) throw CryptoError(OpenSslError("encoding the public key failed"));
    std::string hash = Sha256Hex(std::string_view(reinterpret_cast<char*>(der), size_t(len)));
    OPENSSL_free(der);
    return hash.substr(0, 16);
}

std::string RsaKey::SignSha256(std::string_view data) const {
    if (!_private) throw CryptoError("signing needs a private key");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t len = 0;
    // The call without an output buffer only asks for the largest size the signature can have.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, _key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), nullptr, &len, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw CryptoError(OpenSslError("signing failed"));
    std::string sig(len, '\0');
    if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                       reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw CryptoError(OpenSslError("signing failed"));
    // The second call sets len to the size really written, which may be smaller.
    sig.resize(len);
    return sig;
}

bool RsaKey::VerifySha256(std::string_view data, std::string_view signature) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, _key.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    // Returns 1 for a match, 0 for a mismatch and other values for errors, so only 1 may count as
    // true.
    int rc = EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                              reinterpret_cast<const unsigned char*>(data.data()), data.size());
    ERR_clear_error();
    return rc == 1;
}

} // namespace Tolvan::Cloud
