// The service in front of the open internet: slow and idle clients, connections per address, one
// service per port, request framing, and the per-address rate limits.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include <httplib.h>

#include "cloud/http/http_server.h"
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

// /health through a fresh client that waits at most `timeout` for each step; answers the status
// (0: no answer in time).
int HealthStatus(int port, double* ms = nullptr, std::chrono::seconds timeout = 5s) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(timeout);
    client.set_read_timeout(timeout);
    const auto start = std::chrono::steady_clock::now();
    auto r = client.Get("/health");
    if (ms) *ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return r ? r->status : 0;
}

// 500 sockets that send nothing and 100 that trickle a request head a line at a time: neither holds
// a request thread, so /health answers within a second while they are all still open, and the slow
// ones are dropped when their request time runs out.
TEST(HttpFront, HealthAnswersWhileIdleAndSlowClientsHoldConnections) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.requestTimeout = 4000ms;
        c.maxConnectionsPerAddress = 1000; // every test socket comes from 127.0.0.1
    });
    std::vector<RawConnection> idle, slow;
    for (int i = 0; i < 500; ++i) idle.emplace_back(svc.Port());
    for (int i = 0; i < 100; ++i) {
        slow.emplace_back(svc.Port());
        slow.back().Send("GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (const auto& c : idle) ASSERT_TRUE(c.Open());
    for (const auto& c : slow) ASSERT_TRUE(c.Open());
    // One more header line each, every 200 ms, until /health has answered: they never finish their request.
    std::atomic<bool> answered{false};
    std::thread trickle([&] {
        for (int round = 0; round < 15 && !answered; ++round) {
            for (auto& c : slow) c.Send("X-Slow: " + std::to_string(round) + "\r\n");
            std::this_thread::sleep_for(200ms);
        }
    });
    std::this_thread::sleep_for(500ms); // the slow clients are well under way
    double ms = 0;
    const int status = HealthStatus(svc.Port(), &ms, 1s);
    answered = true;
    int closedEarly = 0;
    for (auto& c : slow) closedEarly += c.ClosedByService(0ms) ? 1 : 0;
    trickle.join();
    EXPECT_EQ(status, 200) << "no answer within 1 s";
    EXPECT_EQ(closedEarly, 0) << "the slow clients were still connected when /health answered";
    std::printf("/health answered in %.1f ms with 500 idle and 100 slow connections open\n", ms);

    int dropped = 0;
    for (auto& c : slow) dropped += c.ClosedByService(6s) ? 1 : 0;
    EXPECT_EQ(dropped, 100) << "a request that does not arrive within the request time-out is dropped";
    int idleKept = 0;
    for (auto& c : idle) idleKept += c.ClosedByService(0ms) ? 0 : 1;
    EXPECT_EQ(idleKept, 500) << "idle connections stay until their idle time-out";
    EXPECT_EQ(HealthStatus(svc.Port()), 200);
}

// A burst of new connections waits in the kernel's queue until the event thread takes it: the queue
// holds as many as the front was set up for (up to the system's cap), not a handful.
// An idle connection, fresh or after an answered request, closes after the idle time-out; one that
// keeps asking stays; a request that takes longer than the request time-out gets 408 and is closed.
TEST(HttpFront, IdleAndUnfinishedConnectionsCloseOnTheirTimeOuts) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.idleTimeout = 600ms;
        c.requestTimeout = 600ms;
    });
    const std::string health = "GET /health HTTP/1.1\r\nHost: x\r\n\r\n";
    RawConnection fresh(svc.Port()), answered(svc.Port()), busy(svc.Port()), unfinished(svc.Port());
    ASSERT_TRUE(answered.Send(health));
    ASSERT_TRUE(unfinished.Send("GET /health HTTP/1.1\r\nHost: x\r\n"));
    std::string busyAnswers;
    for (int i = 0; i < 8; ++i) { // 1.6 s of a request every 200 ms
        ASSERT_TRUE(busy.Send(health)) << i;
        busyAnswers += busy.ReadAll(200ms);
    }
    EXPECT_TRUE(fresh.ClosedByService(0ms)) << "a connection that never sent anything";
    EXPECT_TRUE(answered.ClosedByService(0ms)) << "a connection idle after its answer";
    EXPECT_FALSE(busy.ClosedByService(0ms)) << "a connection in use";
    size_t answers = 0;
    for (size_t at = busyAnswers.find("HTTP/1.1 200"); at != std::string::npos; at = busyAnswers.find("HTTP/1.1 200", at + 1))
        ++answers;
    EXPECT_EQ(answers, 8u);
    const HttpReply late = ParseRawAnswer(unfinished.ReadAll(0ms));
    EXPECT_EQ(late.status, 408);
    EXPECT_EQ(late.ErrorCode(), "request_timeout");
}

TEST(HttpFront, TheListenBacklogFitsARealServer) {
    int systemCap = 4096;
    std::ifstream("/proc/sys/net/core/somaxconn") >> systemCap;
    ServiceHarness svc(StoreKind::Sqlite);
    const int backlog = ListenBacklog(svc.Port());
    EXPECT_EQ(backlog, std::min(HttpServerOptions{}.backlog, systemCap));
    EXPECT_GE(backlog, std::min(512, systemCap));
}

TEST(HttpFront, AnAddressHoldsAtMostItsShareOfConnections) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) { c.maxConnectionsPerAddress = 20; });
    std::vector<RawConnection> held;
    for (int i = 0; i < 30; ++i) {
        held.emplace_back(svc.Port());
        // Let the service take each in order, so that "oldest" is well defined.
        std::this_thread::sleep_for(5ms);
    }
    int closed = 0;
    for (size_t i = 0; i < 10; ++i) closed += held[i].ClosedByService(2s) ? 1 : 0;
    EXPECT_EQ(closed, 10) << "the address's oldest connections made room";
    for (size_t i = 10; i < held.size(); ++i) EXPECT_FALSE(held[i].ClosedByService(10ms)) << i;
    EXPECT_EQ(HealthStatus(svc.Port()), 200) << "a newcomer from a full address still gets in";
}

TEST(HttpFront, ASecondServiceOnATakenPortIsRefusedUnlessSharingIsAsked) {
    ServiceHarness svc(StoreKind::Sqlite);
    Service second;
    ServiceConfig config = svc.Config();
    config.port = svc.Port();
    EXPECT_THROW(second.Start(config), std::runtime_error);
    EXPECT_FALSE(second.Running());
    EXPECT_EQ(HealthStatus(svc.Port()), 200);

    TempDir dir;
    ServiceConfig shared;
    shared.database = "sqlite:" + (dir.Path() / "shared.db").string();
    shared.sharePort = true;
    shared.threads = 2;
    Service a, b;
    const int port = a.Start(shared);
    shared.port = port;
    EXPECT_NO_THROW(b.Start(shared)) << "both asked to share the port";
    EXPECT_EQ(HealthStatus(port), 200);
}

// Requests the service cannot or will not read get a 4xx of its usual form before their body is read.
TEST(HttpFront, RequestsWithoutALengthOrWithAnotherBodyTypeAreRefusedCleanly) {
    ServiceHarness svc(StoreKind::Sqlite);
    const std::string form = "a=" + std::string(9 * 1024, 'x');
    struct Case {
        const char* what;
        std::string request;
        int status;
        const char* code;
    } cases[] = {
        {"POST without a length", "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\n\r\n", 411, "length_required"},
        {"chunked body",
         "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411,
         "length_required"},
        {"text body", "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\n{}",
         415, "unsupported_media_type"},
        {"form over 8 KB",
         "POST /v1/auth/google HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form,
         415, "unsupported_media_type"},
        {"body without a type", "POST /v1/auth/google HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}", 415,
         "unsupported_media_type"},
        {"declared body too large",
         "PUT /v1/save/items HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 99999999\r\n\r\n{",
         413, "payload_too_large"},
        {"head too large", "GET /health HTTP/1.1\r\nX-Big: " + std::string(20000, 'h') + "\r\n\r\n", 431, "invalid_request"},
        {"malformed request line", "NONSENSE\r\n\r\n", 400, "invalid_request"},
        {"unknown version", "GET /health HTTP/2.0\r\n\r\n", 505, "invalid_request"},
        {"two lengths", "POST /v1/auth/anonymous HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400,
         "invalid_request"},
    };
    for (const auto& c : cases) {
        RawConnection conn(svc.Port());
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        HttpReply r = ParseRawAnswer(conn.ReadAll(5s));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.ErrorCode(), c.code) << c.what;
    }
    // A JSON type with parameters is JSON, and an empty POST says so with a zero length.
    RawConnection ok(svc.Port());
    ok.Send("POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
    EXPECT_EQ(ParseRawAnswer(ok.ReadAll(5s)).status, 200);
    RawConnection empty(svc.Port());
    empty.Send("POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(ParseRawAnswer(empty.ReadAll(5s)).status, 200);
}

TEST(HttpFront, KeepAliveAndPipelinedRequestsAreAnsweredInOrder) {
    ServiceHarness svc(StoreKind::Sqlite);
    RawConnection conn(svc.Port());
    conn.Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\nGET /v1/nothing HTTP/1.1\r\nHost: x\r\n\r\n"
              "GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string all = conn.ReadAll(5s);
    const size_t first = all.find("HTTP/1.1 200"), second = all.find("HTTP/1.1 404"), third = all.rfind("HTTP/1.1 200");
    ASSERT_NE(first, std::string::npos) << all;
    ASSERT_NE(second, std::string::npos) << all;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
}

// A client may send its request and then close its sending side (as HTTP/1.0 tools and `nc -N` do):
// the request is still answered, and the connection is closed after the answer.
TEST(HttpFront, ARequestFollowedByAHalfCloseIsStillAnswered) {
    ServiceHarness svc(StoreKind::Sqlite);
    struct Case {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"GET", "GET /health HTTP/1.1\r\nHost: x\r\n\r\n", 200},
        {"POST with a body", "POST /v1/auth/anonymous HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                             "Content-Length: 2\r\n\r\n{}", 200},
        {"HTTP/1.0", "GET /v1/nothing HTTP/1.0\r\n\r\n", 404},
    };
    for (const auto& c : cases) {
        RawConnection conn(svc.Port());
        ASSERT_TRUE(conn.Send(c.request)) << c.what;
        conn.ShutdownWrite();
        EXPECT_EQ(ParseRawAnswer(conn.ReadAll(5s)).status, c.status) << c.what;
    }
    // Half a request and then the close: nothing to answer, and the service lets go of the connection.
    RawConnection partial(svc.Port());
    partial.Send("GET /health HTTP/1.1\r\n");
    partial.ShutdownWrite();
    EXPECT_TRUE(partial.ClosedByService(2s));
}

TEST(HttpFront, RequestsAndSignUpsPerAddressAreRateLimited) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.signUpsPerHourPerAddress = 0.001; // practically no refill during the test
        c.signUpBurstPerAddress = 3;
    });
    std::vector<SignedIn> players;
    for (int i = 0; i < 3; ++i) players.push_back(svc.NewPlayer());
    HttpReply refused = svc.Call("POST", "/v1/auth/anonymous", json::object());
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.ErrorCode(), "rate_limited");
    EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), players[0].sessionToken).status, 200)
        << "resuming a session is not a sign-up";

    ServiceHarness limited(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.requestsPerSecondPerAddress = 0.001;
        c.requestBurstPerAddress = 5;
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(limited.Call("GET", "/health").status, 200) << i;
    httplib::Client client("127.0.0.1", limited.Port());
    auto r = client.Get("/health");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 429);
    EXPECT_FALSE(r->get_header_value("Retry-After").empty());
}

} // namespace
} // namespace Tolvan::Cloud::Testing
