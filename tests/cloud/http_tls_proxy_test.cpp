// The service in front of the internet without a proxy (TLS of its own) and behind one (the client
// address a trusted proxy forwards).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

// A self-signed certificate for "localhost" and its key, made for the test.
struct TestCertificate {
    std::filesystem::path cert, key;
};

// Each call makes a new key pair, so two calls give certificates that never match each other's
// key; the mismatch and stranger checks below rely on that. The files live in `dir` and go with
// it, so the caller keeps the directory for as long as a service may read them.
TestCertificate MakeCertificate(const TempDir& dir) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from a minute ago until an hour from now. The start in the past keeps the handshake
    // from meeting a certificate that is not valid yet.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 3600);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which makes the certificate its own authority: a
    // client can load this one file as its whole trust store. The name is copied here, so its
    // entry has to be added first.
    X509_set_issuer_name(x, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
    // The host name check goes by this DNS entry; once a certificate has one, the common name no
    // longer counts for it.
    X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, &ctx, NID_subject_alt_name, "DNS:localhost");
    // The certificate keeps a copy of the extension, so ours is freed right after.
    X509_add_ext(x, san, -1);
    X509_EXTENSION_free(san);
    // Signing comes last because the signature covers every field set above; a change after it
    // would make the certificate fail verification.
    X509_sign(x, key, EVP_sha256());
    TestCertificate made{dir.Path() / "cert.pem", dir.Path() / "key.pem"};
    FILE* f = std::fopen(made.cert.c_str(), "w");
    PEM_write_X509(f, x);
    std::fclose(f);
    f = std::fopen(made.key.c_str(), "w");
    // No cipher and no passphrase: the key is written as plain PEM, which a service can load
    // without asking anyone.
    PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
    X509_free(x);
    EVP_PKEY_free(key);
    return made;
}

// A TLS client on loopback that trusts only `caFile` and checks the name "localhost".
class TlsClient {
public:
    // Connects and shakes hands at once, and reports failure through HandshakeDone() instead of
    // throwing, so a test can expect a refused handshake as easily as a good one.
    TlsClient(int port, const std::filesystem::path& caFile) {
        _ctx = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(_ctx, caFile.c_str(), nullptr);
        SSL_CTX_set_verify(_ctx, SSL_VERIFY_PEER, nullptr);
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Five seconds at most for each wait on the socket, in the handshake as in later reads, so
        // a silent service fails the test instead of hanging it.
        timeval wait{5, 0};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        // Leaves `_ssl` null and `_error` empty; Version(), Exchange() and the destructor all cope
        // with that state.
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
        _ssl = SSL_new(_ctx);
        SSL_set_fd(_ssl, _fd);
        // This is the name the certificate must carry. The next call only tells the service which
        // name is wanted (SNI) and checks nothing, and without this one any name under a trusted
        // certificate would pass.
        SSL_set1_host(_ssl, "localhost");
        SSL_set_tlsext_host_name(_ssl, "localhost");
        _handshake = SSL_connect(_ssl) == 1;
        if (!_handshake) _error = ERR_error_string(ERR_get_error(), nullptr);
    }
    // SSL_set_fd leaves the socket in the caller's hands, so SSL_free does not close it and the
    // descriptor needs its own close.
    ~TlsClient() {
        if (_ssl) SSL_free(_ssl);
        if (_fd >= 0) ::close(_fd);
        SSL_CTX_free(_ctx);
    }
    bool HandshakeDone() const { return _handshake; }
    const std::string& Error() const { return _error; }
    std::string Version() const { return _ssl ? SSL_get_version(_ssl) : ""; }

    // Sends the request and reads one answer (by its Content-Length).
    std::string Exchange(const std::string& request) {
        // An empty string stands for "no handshake" or "not sent". In blocking mode SSL_write
        // returns success only when the whole request is written, so one call is enough even for
        // the large save.
        if (!_handshake || SSL_write(_ssl, request.data(), int(request.size())) <= 0) return {};
        std::string in;
        char buffer[16384];
        // Reads until the body is complete, because a kept-alive connection does not end after an
        // answer. With the blank line found at 100 and "Content-Length: 2", it stops at 100 + 4 +
        // 2 = 106 bytes. Without a length it reads until the service closes or the wait runs out.
        for (;;) {
            const size_t head = in.find("\r\n\r\n");
            if (head != std::string::npos) {
                const size_t length = in.find("Content-Length: ");
                if (length != std::string::npos && in.size() >= head + 4 + std::stoul(in.substr(length + 16))) break;
            }
            const int n = SSL_read(_ssl, buffer, sizeof buffer);
            // A close, an error and a time-out all end here, and the caller gets whatever had
            // arrived by then.
            if (n <= 0) break;
            in.append(buffer, size_t(n));
        }
        return in;
    }

private:
    SSL_CTX* _ctx = nullptr;
    SSL* _ssl = nullptr;
    int _fd = -1;
    bool _handshake = false;
    std::string _error;
};

TEST(HttpTls, RequestsAreServedOverTls) {
    TempDir dir;
    const TestCertificate cert = MakeCertificate(dir);
    ServiceHarness svc(StoreKind::Sqlite, [&](ServiceConfig& c) {
        c.tlsCertFile = cert.cert.string();
        c.tlsKeyFile = cert.key.string();
    });
    TlsClient client(svc.Port(), cert.cert);
    ASSERT_TRUE(client.HandshakeDone()) << client.Error();
    EXPECT_TRUE(client.Version() == "TLSv1.3" || client.Version() == "TLSv1.2") << client.Version();
    // Keep-alive over one TLS connection: a sign-in, then a large save written and read back whole.
    const HttpReply signIn = ParseRawAnswer(client.Exchange(
        "POST /v1/auth/anonymous HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}"));
    ASSERT_EQ(signIn.status, 200);
    const std::string token = signIn.body.value("accessToken", "");
    // 200 KB is 204800 bytes, and a TLS record holds at most 16384, so the save takes at least 13
    // records each way and has to be put together again on both sides.
    const std::string value(200 * 1024, 's');
    const std::string body = json{{"items", {{"big", value}}}}.dump();
    EXPECT_EQ(ParseRawAnswer(client.Exchange("PUT /v1/save/items HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " +
                                             token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                             std::to_string(body.size()) + "\r\n\r\n" + body))
                  .status,
              200);
    const HttpReply loaded = ParseRawAnswer(client.Exchange(
        "GET /v1/save/items?keys=big HTTP/1.1\r\nHost: localhost\r\nAuthorization: Bearer " + token + "\r\n\r\n"));
    ASSERT_EQ(loaded.status, 200);
    EXPECT_EQ(loaded.body["items"]["big"]["value"], value);

    // Plain HTTP to the TLS port gets no answer in the clear.
    RawConnection plain(svc.Port());
    plain.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n");
    // An empty answer passes as well: the check only rules out that the request was served
    // unencrypted.
    EXPECT_EQ(plain.ReadAll(3s).find("HTTP/1.1 200"), std::string::npos);
    // A client that does not trust the certificate does not get through.
    TempDir other;
    // The stranger trusts a certificate with the same name but another key, so it is the signature
    // check that fails, not the name.
    TlsClient stranger(svc.Port(), MakeCertificate(other).cert);
    EXPECT_FALSE(stranger.HandshakeDone());
    // The service goes on serving.
    TlsClient again(svc.Port(), cert.cert);
    ASSERT_TRUE(again.HandshakeDone()) << again.Error();
    EXPECT_EQ(ParseRawAnswer(again.Exchange("GET /health HTTP/1.1\r\nHost: localhost\r\n\r\n")).status, 200);
}

TEST(HttpTls, ACertificateThatCannotBeUsedStopsTheStart) {
    TempDir dir;
    const TestCertificate cert = MakeCertificate(dir);
    TempDir other;
    const TestCertificate mismatch = MakeCertificate(other);
    struct Case {
        const char* what;
        std::string cert, key;
    } cases[] = {
        {"no key", cert.cert.string(), ""},
        {"no certificate", "", cert.key.string()},
        {"missing file", (dir.Path() / "none.pem").string(), cert.key.string()},
        {"key of another certificate", cert.cert.string(), mismatch.key.string()},
    };
    // Every case has a database of its own and an otherwise ordinary configuration, which leaves
    // the certificate files as the reason for the refusal.
    for (const auto& c : cases) {
        TestDatabase db(StoreKind::Sqlite);
        ServiceConfig config;
        config.database = db.Url();
        config.threads = 2;
        config.tlsCertFile = c.cert;
        config.tlsKeyFile = c.key;
        Service service;
        EXPECT_THROW(service.Start(config), std::exception) << c.what;
        EXPECT_FALSE(service.Running()) << c.what;
    }
}

// The per-address request limit from behind a proxy: only a peer in --trusted-proxy speaks for the
// client's address; anyone else's forwarding headers are ignored.
TEST(HttpProxy, LimitsFollowTheForwardedAddressOnlyFromATrustedProxy) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.requestsPerSecondPerAddress = 0.001; // practically no refill during the test
        // With a burst of 2 and one new request allowed per 1000 s, an address gets 200, 200 and
        // then 429. That pattern shows below which address a request was counted against.
        c.requestBurstPerAddress = 2;
        c.trustedProxies = {"127.0.0.2/32", "10.9.0.0/16"};
        c.maxConnectionsPerAddress = 2;
    });
    const auto health = [&](const std::string& from, const std::string& headers) {
        RawConnection conn(svc.Port(), from);
        conn.Send("GET /health HTTP/1.1\r\nHost: x\r\n" + headers + "Connection: close\r\n\r\n");
        return ParseRawAnswer(conn.ReadAll(5s)).status;
    };
    // Each client is given an address not used up before, so its first two requests pass. The last
    // case adds the first case's exhausted X-Forwarded-For address on purpose: it gets its 200s
    // only if Forwarded takes precedence.
    struct Case {
        const char* what;
        std::string headers;
    } clients[] = {
        {"X-Forwarded-For", "X-Forwarded-For: 198.51.100.1\r\n"},
        {"a chain: the proxy's own peer", "X-Forwarded-For: 203.0.113.50, 198.51.100.2\r\n"},
        {"a chain through another trusted proxy", "X-Forwarded-For: 198.51.100.3, 10.9.1.1\r\n"},
        {"two header lines", "X-Forwarded-For: 203.0.113.51\r\nX-Forwarded-For: 198.51.100.4\r\n"},
        {"Forwarded", "Forwarded: for=198.51.100.5;proto=https\r\n"},
        {"Forwarded, IPv6 with a port", "Forwarded: for=\"[2001:db8::5]:4711\"\r\n"},
        {"Forwarded before X-Forwarded-For", "Forwarded: for=198.51.100.6\r\nX-Forwarded-For: 198.51.100.1\r\n"},
    };
    for (const auto& c : clients) {
        EXPECT_EQ(health("127.0.0.2", c.headers), 200) << c.what;
        EXPECT_EQ(health("127.0.0.2", c.headers), 200) << c.what;
        EXPECT_EQ(health("127.0.0.2", c.headers), 429) << c.what << ": the forwarded address has a limit of its own";
    }
    // Without a forwarded address the proxy's requests count as its own.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(health("127.0.0.2", ""), 200) << i;
    EXPECT_EQ(health("127.0.0.2", ""), 429);
    // An untrusted peer cannot pick its address: every request counts against the peer.
    EXPECT_EQ(health("127.0.0.3", "X-Forwarded-For: 198.51.100.20\r\n"), 200);
    EXPECT_EQ(health("127.0.0.3", "Forwarded: for=198.51.100.21\r\n"), 200);
    // Three different forwarded addresses, one peer: the third request is over the burst of 2
    // because the headers did not matter.
    EXPECT_EQ(health("127.0.0.3", "X-Forwarded-For: 198.51.100.22\r\n"), 429);
    EXPECT_EQ(health("127.0.0.4", "X-Forwarded-For: 198.51.100.3\r\n"), 200) << "another peer, a bucket of its own";

    // A proxy holds as many connections as it needs; an ordinary address only its share.
    std::vector<RawConnection> proxy, plain;
    for (int i = 0; i < 6; ++i) proxy.emplace_back(svc.Port(), "127.0.0.2");
    for (int i = 0; i < 6; ++i) plain.emplace_back(svc.Port(), "127.0.0.5");
    // Gives the service time to take all twelve connections and drop the surplus, since the checks
    // below look at each one without waiting.
    std::this_thread::sleep_for(300ms);
    int proxyOpen = 0, plainOpen = 0;
    for (auto& c : proxy) proxyOpen += c.ClosedByService(0ms) ? 0 : 1;
    for (auto& c : plain) plainOpen += c.ClosedByService(0ms) ? 0 : 1;
    EXPECT_EQ(proxyOpen, 6);
    // Of six connections the limit of 2 leaves two; the other four were closed.
    EXPECT_EQ(plainOpen, 2);
}

TEST(HttpProxy, ABadTrustedProxyIsRefusedAtStart) {
    // Prefixes beyond 32 bits for IPv4 and 128 for IPv6, an empty prefix, trailing text, and
    // something that is no address at all.
    for (const char* cidr : {"10.0.0.0/33", "not-an-address", "10.0.0.1/", "::1/129", "10.0.0.0/8x"}) {
        ServiceConfig config;
        config.trustedProxies = {cidr};
        EXPECT_THROW(ValidateConfig(config), std::invalid_argument) << cidr;
    }
    ServiceConfig fine;
    fine.trustedProxies = {"10.0.0.0/8", "192.168.1.7", "fd00::/8", "::1"};
    // The rest of the configuration is at its defaults here as in the loop, so the refusals above
    // come from the proxy entry alone. An address without a prefix is accepted too.
    EXPECT_NO_THROW(ValidateConfig(fine));
}

} // namespace
} // namespace Tolvan::Cloud::Testing
