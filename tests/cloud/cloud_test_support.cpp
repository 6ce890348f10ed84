/*
 * Supports the service tests with throwaway stores, a service running in the test's own process,
 * HTTP and raw TCP callers, log capture and a kernel query for the listen backlog. ServiceHarness
 * joins them: it makes the store, puts the store's URL and the hand-moved clock into the config,
 * starts the service and keeps the port its calls then go to. JSON calls end in CallRaw, which
 * records a test failure when no answer comes. Raw connections bypass the HTTP client, and
 * ParseRawAnswer turns their bytes into the same HttpReply. LogCapture swaps the process-wide
 * logger, which works because service and test share a process.
 */
#include "cloud_test_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>
#include <pqxx/pqxx>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace Tolvan::Cloud::Testing {

namespace {
// The request log would drown the test output.
const bool g_quiet = [] {
    spdlog::set_level(spdlog::level::warn);
    return true;
}();

// Gives up to 12 decimal digits, which suit both folder and database names. The generator is
// seeded once per process, and the lock is there because drawing a number changes its shared
// state.
std::string RandomSuffix() {
    static std::mt19937_64 rng{std::random_device{}()};
    static std::mutex m;
    std::lock_guard lock(m);
    return std::to_string(rng() % 1'000'000'000'000ULL);
}
} // namespace

int64_t UtcMillis(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    // Widening the day count first keeps the sum in 64 bits. 2024-05-08 12:00 is day 19851, so
    // 19851 * 86400 + 43200 = 1715169600 seconds, or 1715169600000 ms.
    return (int64_t(d.time_since_epoch().count()) * 86400 + hour * 3600 + minute * 60 + second) * 1000;
}

// GoogleTest puts the result into the test's name, so it must be alphanumeric and differ between
// the kinds.
std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
    return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres";
}

std::string PostgresAdminUrl() {
    // The variable wins over the file, and an empty value counts as unset.
    if (const char* url = std::getenv("TOLVAN_PG_URL"); url && *url) return url;
    const char* file = std::getenv("TOLVAN_PG_URL_FILE");
    if (!file || !*file)
        throw std::runtime_error("PostgreSQL tests need the cluster of scripts/pg-test-cluster: run them through ctest "
                                 "(fixture cloud.pg_cluster_start) or set TOLVAN_PG_URL");
    std::ifstream in(file);
    std::string url;
    // Reads just the first line. A file that cannot be opened leaves the string empty too, so both
    // cases end in the error below.
    std::getline(in, url);
    if (url.empty())
        throw std::runtime_error(std::string("no PostgreSQL URL in ") + file +
                                 ": the test cluster did not start (see cloud.pg_cluster_start)");
    return url;
}

TempDir::TempDir() {
    _path = std::filesystem::temp_directory_path() / ("tolvan-cloud-test-" + RandomSuffix());
    std::filesystem::create_directories(_path);
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor;
    // leftovers are ignored.
    std::filesystem::remove_all(_path, ec);
}

TestDatabase::TestDatabase(StoreKind kind) : _kind(kind) {
    _dir = std::filesystem::temp_directory_path() / ("tolvan-cloud-db-" + RandomSuffix());
    // Made for both kinds, so Dir() names an existing folder under PostgreSQL as well.
    std::filesystem::create_directories(_dir);
    if (kind == StoreKind::Sqlite) {
        _url = "sqlite:" + (_dir / "cloud.db").string();
        return;
    }
    _adminUrl = PostgresAdminUrl();
    _pgName = "t_" + RandomSuffix();
    pqxx::connection admin(_adminUrl);
    // PostgreSQL refuses CREATE DATABASE inside a transaction block, so the statement runs without
    // one.
    pqxx::nontransaction tx(admin);
    tx.exec("CREATE DATABASE " + tx.quote_name(_pgName));
    // Swaps the last path part for the new name: host:5432/postgres becomes host:5432/t_123. The
    // admin URL must therefore end in its database name.
    _url = _adminUrl.substr(0, _adminUrl.rfind('/') + 1) + _pgName;
}

TestDatabase::~TestDatabase() {
    std::error_code ec;
    std::filesystem::remove_all(_dir, ec);
    if (_kind != StoreKind::Postgres) return;
    try {
        pqxx::connection admin(_adminUrl);
        pqxx::nontransaction tx(admin);
        // FORCE ends sessions still connected to the database; without it one leftover connection
        // would make the drop fail.
        tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(_pgName) + " WITH (FORCE)");
    } catch (const std::exception& e) {
        // An exception leaving a destructor would end the whole test program, so the problem is
        // reported as a test failure instead.
        ADD_FAILURE() << "dropping the test database failed: " << e.what();
    }
}

std::string HttpReply::ErrorCode() const {
    // Each level is checked before it is indexed, because looking up an absent key in a const json
    // object is undefined. A reply without an error gives an empty code.
    if (body.is_object() && body.contains("error") && body["error"].is_object())
        return body["error"].value("code", "");
    return {};
}

HttpReply CallRaw(int port, const std::string& method, const std::string& path, const std::string& body,
                  const std::string& bearer) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    // GET sends no body, and a method other than GET, POST or PUT goes out as DELETE.
    httplib::Result r = method == "GET"    ? client.Get(path.c_str(), headers)
                        : method == "POST" ? client.Post(path.c_str(), headers, body, "application/json")
                        : method == "PUT"  ? client.Put(path.c_str(), headers, body, "application/json")
                                           : client.Delete(path.c_str(), headers, body, "application/json");
    HttpReply reply;
    // The caller gets status 0 and a null body, so its own checks still run after the failure
    // recorded here.
    if (!r) {
        ADD_FAILURE() << method << " " << path << " got no answer: " << httplib::to_string(r.error());
        return reply;
    }
    reply.status = r->status;
    // With exceptions off, bad JSON becomes a discarded value. An empty body is not JSON either
    // and also fails the test.
    reply.body = json::parse(r->body, nullptr, false);
    if (reply.body.is_discarded()) ADD_FAILURE() << method << " " << path << " answered non-JSON: " << r->body;
    return reply;
}

HttpReply Call(int port, const std::string& method, const std::string& path, const std::optional<json>& body,
               const std::string& bearer) {
    return CallRaw(port, method, path, body ? body->dump() : std::string(), bearer);
}

RawConnection::RawConnection(int port) : RawConnection(port, "") {}

RawConnection::RawConnection(int port, const std::string& source, int receiveBuffer) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Set before connecting, since the window scale TCP uses for the whole connection is agreed in
    // the handshake.
    if (_fd >= 0 && receiveBuffer > 0)
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (_fd >= 0 && !source.empty()) {
        sockaddr_in from{};
        // The port stays 0, so the kernel picks a free one for this source address.
        from.sin_family = AF_INET;
        if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
            ::bind(_fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            ::close(_fd);
            _fd = -1;
            return;
        }
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (_fd >= 0 && ::connect(_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(_fd);
        // A failed connect does not throw: Open() turns false, and sending or reading then reports
        // failure or nothing.
        _fd = -1;
    }
}

RawConnection::~RawConnection() {
    if (_fd >= 0) ::close(_fd);
}

bool RawConnection::Send(const std::string& bytes) {
    size_t sent = 0;
    while (_fd >= 0 && sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return instead of a SIGPIPE that would kill the test
        // process.
        const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += size_t(n);
    }
    return _fd >= 0;
}

void RawConnection::ShutdownWrite() {
    if (_fd >= 0) ::shutdown(_fd, SHUT_WR);
}

std::string RawConnection::ReadAll(std::chrono::milliseconds wait) {
    std::string out;
    // One deadline covers all the reads, so a peer that trickles bytes cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (_fd >= 0) {
        // Looks at least once, so that a zero wait takes what has arrived already.
        const auto left = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) break;
        char buffer[4096];
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        out.append(buffer, size_t(n));
    }
    return out;
}

bool RawConnection::WaitReadable(std::chrono::milliseconds wait) {
    pollfd p{_fd, POLLIN, 0};
    return _fd >= 0 && ::poll(&p, 1, int(wait.count())) > 0;
}

bool RawConnection::HungUpUnread(std::chrono::milliseconds wait) {
    // Asking for POLLRDHUP alone keeps unread data from ending the wait. The kernel reports
    // POLLHUP and POLLERR unasked, which is how a reset shows.
    pollfd p{_fd, POLLRDHUP, 0};
    return _fd >= 0 && ::poll(&p, 1, int(wait.count())) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

bool RawConnection::ClosedByService(std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (_fd >= 0) {
        // Looks at least once, so that a zero wait asks whether it is closed already.
        const auto left = std::max<int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        pollfd p{_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) return false;
        char buffer[4096];
        // Whatever arrives is thrown away while looking for the end, so an answer still needed
        // must be read before this call.
        const ssize_t n = ::recv(_fd, buffer, sizeof buffer, 0);
        if (n <= 0) return true; // end of stream or reset
    }
    // Without a socket, after a failed connect or a move, the connection counts as closed.
    return true;
}

namespace {
// Keeps every formatted line in memory.
class StringSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::string Text() {
        // The same mutex base_sink holds while writing, so a test can read the text while service
        // threads log.
        std::lock_guard lock(mutex_);
        return _text;
    }

protected:
    // base_sink calls this with its mutex already held; locking it here again would deadlock.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        _text.append(line.data(), line.size());
    }
    void flush_() override {}

private:
    std::string _text;
};
} // namespace

struct LogCapture::State {
    std::shared_ptr<spdlog::logger> previous;
    spdlog::level::level_enum previousLevel;
    std::shared_ptr<StringSink> sink = std::make_shared<StringSink>();
};

LogCapture::LogCapture() : _state(std::make_unique<State>()) {
    _state->previous = spdlog::default_logger();
    _state->previousLevel = spdlog::get_level();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("capture", _state->sink));
    // Follows the swap because set_level goes over the registered loggers, which by now include
    // the capturing one.
    spdlog::set_level(spdlog::level::info);
}

LogCapture::~LogCapture() {
    // Logger first, then level, so that the level is applied to the logger put back.
    spdlog::set_default_logger(_state->previous);
    spdlog::set_level(_state->previousLevel);
}

std::string LogCapture::Text() const {
    return _state->sink->Text();
}

int ListenBacklog(int port) {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0) throw std::runtime_error(std::string("no socket diagnostics: ") + std::strerror(errno));
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    // The field is a mask with one bit per TCP state. TCP_LISTEN is 10, so this is 1024 and asks
    // for listening sockets only.
    ask.request.idiag_states = 1u << TCP_LISTEN;
    if (::send(fd, &ask, sizeof ask, 0) != ssize_t(sizeof ask)) {
        ::close(fd);
        throw std::runtime_error("asking for the listening sockets failed");
    }
    int backlog = -1;
    alignas(nlmsghdr) char buffer[32768];
    // The kernel may spread a dump over several datagrams, so reading goes on until the end
    // marker, an error message or a failed read.
    for (bool done = false; !done;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        int left = int(n);
        // NLMSG_NEXT moves to the next aligned message and lowers `left` as it goes; NLMSG_OK then
        // stops at the end of the datagram.
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE || h->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            // For a listening socket the send-queue field holds the accept backlog.
            if (ntohs(socket->id.idiag_sport) == port) backlog = int(socket->idiag_wqueue);
        }
    }
    ::close(fd);
    return backlog;
}

HttpReply ParseRawAnswer(const std::string& bytes) {
    HttpReply reply;
    // The prefix is 9 characters long, so the three status digits sit at 9 to 11 and 12 bytes are
    // the least that can hold them.
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || bytes.size() < 12) return reply;
    reply.status = std::atoi(bytes.substr(9, 3).c_str());
    const size_t bodyAt = bytes.find("\r\n\r\n");
    // A body cut short becomes a discarded value without failing the test, unlike in CallRaw.
    // Without the blank line the body stays null.
    if (bodyAt != std::string::npos) reply.body = json::parse(bytes.substr(bodyAt + 4), nullptr, false);
    return reply;
}

ServiceHarness::ServiceHarness(StoreKind kind, std::function<void(ServiceConfig&)> adjust)
    : _db(kind), _clock(UtcMillis(2024, 5, 8, 12)) {
    _config.database = _db.Url();
    _config.threads = 4;
    // The returned clock shares its counter with _clock, so moving that one reaches the running
    // service at once.
    _config.clock = _clock.AsClock();
    // Tests sign many players up from one address; the tests of the limits turn them on.
    _config.requestsPerSecondPerAddress = 0;
    _config.signUpsPerHourPerAddress = 0;
    _config.signUpsPerHourPerNetwork = 0;
    _config.submitsPerMinutePerPlayer = 0;
    _config.weekFromStoreClock = false; // the weeks follow the test's clock
    // Runs after the defaults and before the start, so a test can override each of them.
    if (adjust) adjust(_config);
    _port = _service.Start(_config);
}

ServiceHarness::~ServiceHarness() {
    // Stops before the members are destroyed, so the store is not removed under a running service.
    _service.Stop();
}

void ServiceHarness::Restart() {
    // Stopping first frees the port for reuse. The same config carries the store, the clock and
    // the test's adjustments over.
    _service.Stop();
    _config.port = _port; // the same address, as a restarted server would have
    _port = _service.Start(_config);
}

HttpReply ServiceHarness::Call(const std::string& method, const std::string& path, const std::optional<json>& body,
                               const std::string& bearer) const {
    // The qualifier is needed because the member of the same name hides the free function.
    return Testing::Call(_port, method, path, body, bearer);
}

SignedIn ServiceHarness::NewPlayer() const {
    HttpReply r = Call("POST", "/v1/auth/anonymous", json::object());
    // EXPECT rather than ASSERT, as ASSERT returns without a value and fits only void functions.
    // Fields absent from the reply object become empty strings.
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return SignedIn{r.body.value("playerId", ""), r.body.value("sessionToken", ""), r.body.value("accessToken", "")};
}

std::string ServiceHarness::DevIdToken(const std::string& account, const std::string& displayName,
                                       const std::optional<std::string>& audience) const {
    json body = {{"account", account}, {"displayName", displayName}};
    // Without an audience the field is left out altogether rather than sent as null.
    if (audience) body["audience"] = *audience;
    HttpReply r = Call("POST", "/dev/id-token", body);
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("idToken", "");
}

} // namespace Tolvan::Cloud::Testing
