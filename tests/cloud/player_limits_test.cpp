// Limits that follow a player or a network rather than one address: a player's score submits from
// many addresses, and new players made from many addresses of one network.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "cloud/api/rate_limiter.h"
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

// Sends real HTTP requests to a running service from several loopback addresses, to show that a
// limit can follow a player or a network rather than a single address. CallFrom picks the source
// address and returns the parsed reply. The harness sets refill rates so low that a bucket gives
// out its burst and then stays empty for the length of the test. Counting the 200 and 429 replies
// therefore tells which bucket ran dry. The last test needs no service: it calls NetworkOf
// directly to check how addresses are grouped.
const std::string kScores = "/v1/leaderboards/high_score/scores/player";

// One request over a connection from the loopback address `source` (127.0.0.0/8 is all loopback).
HttpReply CallFrom(const std::string& source, int port, const std::string& method, const std::string& path,
                   const json& body, const std::string& bearer = {}) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding before connecting is what fixes the source address the service sees; the port stays
    // zero, so the kernel picks a free one. A failed socket short-circuits the test, so neither
    // call runs on a negative descriptor.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) ::close(fd);
        ADD_FAILURE() << "no connection from " << source;
        return {};
    }
    const std::string text = body.dump();
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/json\r\nContent-Length: " + std::to_string(text.size()) + "\r\n";
    // Without a token the header is left out altogether, as the anonymous sign-ups below need.
    if (!bearer.empty()) request += "Authorization: Bearer " + bearer + "\r\n";
    request += "\r\n" + text;
    // A send may take only part of the request, so the loop goes on from what was taken.
    // MSG_NOSIGNAL turns a connection closed by the peer into an error return, where SIGPIPE would
    // end the whole test program.
    for (size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    std::string answer;
    char buffer[4096];
    // The request asked for the connection to be closed, so the end of the stream marks the end of
    // the answer and Content-Length need not be read.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    ::close(fd);
    return ParseRawAnswer(answer);
}

TEST(PlayerLimits, ScoreSubmitsAreLimitedPerPlayerFromWhateverAddress) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.requestsPerSecondPerAddress = 50; // each address stays well inside its own limit
        c.submitsPerMinutePerPlayer = 0.001;  // practically no refill during the test
        c.submitBurstPerPlayer = 5;
    });
    SignedIn cheater = svc.NewPlayer();
    SignedIn honest = svc.NewPlayer();
    int accepted = 0, limited = 0;
    for (int i = 0; i < 16; ++i) {
        const std::string source = "127.0.0." + std::to_string(2 + i % 8);
        HttpReply r = CallFrom(source, svc.Port(), "POST", kScores, json{{"score", 100 + i}}, cheater.accessToken);
        if (r.status == 200) ++accepted;
        else if (r.status == 429 && r.ErrorCode() == "rate_limited") ++limited;
        else ADD_FAILURE() << "answered " << r.status << " " << r.body.dump();
    }
    EXPECT_EQ(accepted, 5) << "the player's burst, whichever addresses the submits came from";
    EXPECT_EQ(limited, 11);
    HttpReply entry = svc.Call("GET", kScores, {}, cheater.accessToken);
    // The accepted submits are the first five, with scores 100 to 104. A refused one that was
    // stored all the same would show as up to 115.
    EXPECT_EQ(entry.body["score"], 104.0) << "the refused submits changed nothing";
    EXPECT_EQ(svc.Call("POST", kScores, json{{"score", 50}}, honest.accessToken).status, 200)
        << "another player's submits are not held back";
}

TEST(PlayerLimits, NewPlayersAreLimitedPerNetwork) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.signUpsPerHourPerAddress = 0.001;
        c.signUpBurstPerAddress = 3;
        c.signUpsPerHourPerNetwork = 0.001;
        c.signUpBurstPerNetwork = 10;
    });
    int created = 0, limited = 0;
    // Eight addresses with three tries each make 24. The address limit alone would let them all
    // through; the network's burst is used up by nine from the first three addresses and one from
    // the fourth.
    for (int a = 0; a < 8; ++a) {
        for (int i = 0; i < 3; ++i) {
            HttpReply r = CallFrom("127.0.0." + std::to_string(10 + a), svc.Port(), "POST", "/v1/auth/anonymous",
                                   json::object());
            if (r.status == 200) ++created;
            else if (r.status == 429 && r.ErrorCode() == "rate_limited") ++limited;
            else ADD_FAILURE() << "answered " << r.status;
        }
    }
    EXPECT_EQ(created, 10) << "the network's burst, not 3 for each of 8 addresses";
    EXPECT_EQ(limited, 14);
    HttpReply other = CallFrom("127.0.1.10", svc.Port(), "POST", "/v1/auth/anonymous", json::object());
    EXPECT_EQ(other.status, 200) << "another network is not held back";
}

TEST(PlayerLimits, AddressesAreGroupedIntoTheirNetworks) {
    // IPv4 addresses share a bucket per /24 and IPv6 addresses per /64, written with four digits
    // in each group. An IPv4 address mapped into IPv6 counts as IPv4, so a client gets no second
    // bucket by its notation. Text that is no address is returned unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"203.0.113.7", "203.0.113.0/24"},
        {"203.0.113.250", "203.0.113.0/24"},
        {"::ffff:203.0.113.9", "203.0.113.0/24"},
        {"2001:db8:1:2:aaaa::1", "2001:0db8:0001:0002::/64"},
        {"2001:db8:1:2:ffff:ffff:ffff:ffff", "2001:0db8:0001:0002::/64"},
        {"::1", "0000:0000:0000:0000::/64"},
        {"not an address", "not an address"},
    };
    for (const auto& [address, network] : cases) EXPECT_EQ(NetworkOf(address), network) << address;
}

} // namespace
} // namespace Tolvan::Cloud::Testing
