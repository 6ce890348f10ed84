#pragma once
// Shared by the service tests: a movable clock, a fresh store per test (SQLite file or PostgreSQL
// database), a running service on a free loopback port, and a small JSON-over-HTTP caller.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cloud/service.h"

namespace Tolvan::Cloud::Testing {

using json = nlohmann::ordered_json;

// A clock the test moves by hand.
class ManualClock {
public:
    explicit ManualClock(int64_t startMillis) : _now(std::make_shared<std::atomic<int64_t>>(startMillis)) {}
    Clock AsClock() const {
        auto now = _now;
        return [now] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(now->load())); };
    }
    void Advance(std::chrono::milliseconds d) { *_now += d.count(); }
    void Set(int64_t millis) { *_now = millis; }
    int64_t Now() const { return _now->load(); }

private:
    std::shared_ptr<std::atomic<int64_t>> _now;
};

// Milliseconds since the epoch of a UTC date and time.
int64_t UtcMillis(int year, unsigned month, unsigned day, int hour = 0, int minute = 0, int second = 0);

enum class StoreKind { Sqlite, Postgres };
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);

// A store of its own for one test; removed afterwards.
class TestDatabase {
public:
    explicit TestDatabase(StoreKind kind);
    ~TestDatabase();
    const std::string& Url() const { return _url; }
    const std::filesystem::path& Dir() const { return _dir; }

private:
    StoreKind _kind;
    std::filesystem::path _dir;
    std::string _url;
    std::string _adminUrl, _pgName;
};

// The PostgreSQL cluster the CTest fixture started; fails the test loudly when there is none.
std::string PostgresAdminUrl();

// A temporary folder removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

struct HttpReply {
    int status = 0;
    json body;
    std::string ErrorCode() const;
};

HttpReply Call(int port, const std::string& method, const std::string& path, const std::optional<json>& body = {},
               const std::string& bearer = {});
// Sends the body text as it is (for malformed or oversized bodies).
HttpReply CallRaw(int port, const std::string& method, const std::string& path, const std::string& body,
                  const std::string& bearer = {});

// A plain TCP connection to the service on loopback, for what an HTTP client would not send.
class RawConnection {
public:
    explicit RawConnection(int port);
    // From a source address of its own (any of 127.0.0.0/8 reaches the service on loopback); a
    // receive buffer of `receiveBuffer` bytes when given (a client that reads slowly).
    RawConnection(int port, const std::string& source, int receiveBuffer = 0);
    ~RawConnection();
    RawConnection(RawConnection&& other) noexcept : _fd(other._fd) { other._fd = -1; }
    RawConnection(const RawConnection&) = delete;
    bool Send(const std::string& bytes);
    // Says that nothing more will be sent (the reading side stays open).
    void ShutdownWrite();
    // Everything until the service closes, or until `wait` has passed.
    std::string ReadAll(std::chrono::milliseconds wait);
    // True when something arrives to be read (or the service closes) within `wait`; reads nothing.
    bool WaitReadable(std::chrono::milliseconds wait);
    // True when the service has reset the connection, or closed it and everything before the close
    // has arrived, within `wait`; reads nothing (a client that does not read stays one).
    bool HungUpUnread(std::chrono::milliseconds wait);
    // True when the service has closed the connection (or answered and closed) within `wait`.
    bool ClosedByService(std::chrono::milliseconds wait);
    bool Open() const { return _fd >= 0; }

private:
    int _fd = -1;
};

// Collects what the service logs while it lives (at info level and above), in place of the usual output.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    std::string Text() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The backlog the kernel keeps for the IPv4 TCP socket listening on `port` (asked through the
// socket-diagnostics netlink interface); -1 when there is no such socket.
int ListenBacklog(int port);

// Status and JSON body of a raw HTTP answer; status 0 when there was none.
HttpReply ParseRawAnswer(const std::string& bytes);

struct SignedIn {
    std::string playerId;
    std::string sessionToken;
    std::string accessToken;
};

// A running service on a fresh store, with the clock in the test's hand.
class ServiceHarness {
public:
    explicit ServiceHarness(StoreKind kind, std::function<void(ServiceConfig&)> adjust = {});
    ~ServiceHarness();

    void Restart(); // stops and starts again on the same store
    SweepResult Sweep() { return _service.Sweep(); }
    int Port() const { return _port; }
    ManualClock& Clock() { return _clock; }
    const ServiceConfig& Config() const { return _config; }

    HttpReply Call(const std::string& method, const std::string& path, const std::optional<json>& body = {},
                   const std::string& bearer = {}) const;
    SignedIn NewPlayer() const;
    std::string DevIdToken(const std::string& account, const std::string& displayName = "Test Account",
                           const std::optional<std::string>& audience = std::nullopt) const;

private:
    TestDatabase _db;
    ManualClock _clock;
    ServiceConfig _config;
    Service _service;
    int _port = 0;
};

// Parameterised over both stores.
class StoreTest : public ::testing::TestWithParam<StoreKind> {};

} // namespace Tolvan::Cloud::Testing
