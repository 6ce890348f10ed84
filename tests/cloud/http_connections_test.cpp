// The service's connections under pressure: running out of file descriptors, a full connection
// table, and clients that ask for large answers and never read them.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cloud/http/http_server.h"
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// /health from `source` on a connection of its own; the status (0: no answer within 5 s).
int HealthFrom(int port, const std::string& source) {
    RawConnection conn(port, source);
    if (!conn.Send("GET /health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")) return 0;
    return ParseRawAnswer(conn.ReadAll(5s)).status;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The standalone service in a process of its own, started with at most `fileLimit` descriptors,
// its output going to a file.
class ServiceProcess {
public:
    ServiceProcess(const TempDir& dir, rlim_t fileLimit, const std::vector<std::string>& options)
        : _log(dir.Path() / "service.log") {
        std::vector<std::string> args = {TOLVAN_CLOUD_EXE, "--db", "sqlite:" + (dir.Path() / "cloud.db").string(),
                                         "--port", "0", "--threads", "4"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int logFd = ::open(_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        _pid = ::fork();
        if (_pid == 0) {
            const rlimit limit{fileLimit, fileLimit};
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::dup2(logFd, STDOUT_FILENO);
            ::dup2(logFd, STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(logFd);
        // The service says where it listens once it does.
        for (int i = 0; i < 200 && _port == 0; ++i) {
            const std::string text = ReadFile(_log);
            const size_t at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos) _port = std::atoi(text.c_str() + at + 23);
            else std::this_thread::sleep_for(50ms);
        }
    }
    ~ServiceProcess() {
        if (_pid <= 0) return;
        ::kill(_pid, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(_pid, nullptr, WNOHANG) == _pid) return;
            std::this_thread::sleep_for(50ms);
        }
        ::kill(_pid, SIGKILL);
        ::waitpid(_pid, nullptr, 0);
    }
    int Port() const { return _port; }
    uintmax_t LogBytes() const { return std::filesystem::file_size(_log); }
    std::string Log() const { return ReadFile(_log); }

private:
    std::filesystem::path _log;
    pid_t _pid = -1;
    int _port = 0;
};

// With 256 descriptors and 360 connections from six addresses, the service keeps to the connections
// its descriptors allow, still answers, and says so in a line or two rather than a flood.
TEST(HttpConnections, AServiceShortOfDescriptorsKeepsAnsweringAndLogsLittle) {
    TempDir dir;
    ServiceProcess service(dir, 256, {});
    ASSERT_NE(service.Port(), 0) << service.Log();
    std::vector<RawConnection> held;
    for (int a = 0; a < 6; ++a)
        for (int i = 0; i < 60; ++i) held.emplace_back(service.Port(), "127.0.0." + std::to_string(11 + a));
    std::this_thread::sleep_for(1s); // the service has taken in what it takes
    for (int i = 0; i < 5; ++i) EXPECT_EQ(HealthFrom(service.Port(), "127.0.0.21"), 200) << i;
    int open = 0;
    for (auto& c : held) open += c.ClosedByService(0ms) ? 0 : 1;
    EXPECT_LT(open, 256) << "the service kept more connections than its descriptors";
    EXPECT_GT(open, 100) << "the service keeps as many as its descriptors allow";
    EXPECT_LT(service.LogBytes(), 16u * 1024) << service.Log().substr(0, 2000);
}

// When descriptors run out all the same (a store's files, another part of the process), a waiting
// connection is taken and closed at once with the descriptor kept spare for it, and the condition
// is logged once per interval instead of at every turn of the event thread.
TEST(HttpConnections, ConnectionsThatFindNoDescriptorAreShedAndLoggedOnce) {
    ServiceHarness svc(StoreKind::Sqlite);
    LogCapture log;
    // A first log line while descriptors are plentiful (the sanitizers look up what they check once).
    ASSERT_EQ(Call(svc.Port(), "GET", "/health").status, 200);
    std::vector<int> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Fill the descriptor table: a limit just above what is open, then copies of one descriptor.
    rlimit original{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &original), 0);
    int highest = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    rlimit lowered = original;
    lowered.rlim_cur = rlim_t(highest + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    std::vector<int> fillers{::open("/dev/null", O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(fillers[0], 0);
    for (int fd; (fd = ::dup(fillers[0])) >= 0;) fillers.push_back(fd);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(svc.Port()));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int fd : clients) EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::this_thread::sleep_for(1s);
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &original);

    int shed = 0;
    for (int fd : clients) {
        char byte;
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        shed += n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_EQ(shed, 5) << "each waiting connection was closed rather than left in the queue";
    EXPECT_EQ(Call(svc.Port(), "GET", "/health").status, 200);
    const std::string text = log.Text();
    EXPECT_EQ(CountOf(text, "out of file descriptors"), 1u) << text.substr(0, 2000);
}

// With the connection table full of idle connections from one range, a newcomer from elsewhere gets
// in, and the connection that goes is the oldest of the busiest range and of its busiest address;
// the older connections of quiet ranges stay.
TEST(HttpConnections, AFullTableShedsFromTheBusiestRange) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) { c.maxConnections = 30; });
    std::vector<RawConnection> quiet, crowd, busy;
    quiet.emplace_back(svc.Port(), "127.0.3.1");
    quiet.emplace_back(svc.Port(), "127.0.4.1");
    std::this_thread::sleep_for(20ms);
    for (int i = 0; i < 4; ++i) crowd.emplace_back(svc.Port(), "127.0.5." + std::to_string(i + 1)); // 4 in a /24
    std::this_thread::sleep_for(20ms);
    for (int a = 0; a < 5; ++a) // 24 in another /24, from 5 addresses; 127.0.1.5 holds the most
        for (int i = 0; i < (a == 4 ? 8 : 4); ++i) {
            busy.emplace_back(svc.Port(), "127.0.1." + std::to_string(a + 1));
            std::this_thread::sleep_for(2ms);
        }
    ASSERT_EQ(quiet.size() + crowd.size() + busy.size(), 30u);
    std::this_thread::sleep_for(200ms);
    // Newcomers that stay: each takes one place.
    std::vector<RawConnection> newcomers;
    for (int i = 0; i < 3; ++i) {
        newcomers.emplace_back(svc.Port(), "127.0.2." + std::to_string(i + 1));
        ASSERT_TRUE(newcomers.back().Send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        EXPECT_EQ(ParseRawAnswer(newcomers.back().ReadAll(1s)).status, 200) << i;
    }
    for (auto& c : quiet) EXPECT_FALSE(c.ClosedByService(0ms));
    for (auto& c : crowd) EXPECT_FALSE(c.ClosedByService(0ms));
    for (size_t i = 0; i < busy.size(); ++i) {
        // The busiest address's three oldest went, one per newcomer.
        const bool expectClosed = i >= 16 && i < 19;
        EXPECT_EQ(busy[i].ClosedByService(expectClosed ? 2s : 0ms), expectClosed) << i;
    }
}

// What counts as one range when the busiest is looked for: an IPv4 /24, an IPv6 /64.
TEST(HttpConnections, AddressesAreCountedInTheirSlash24OrSlash64) {
    const std::pair<const char*, const char*> same[] = {
        {"192.0.2.7", "192.0.2.250"},
        {"192.0.2.7", "::ffff:192.0.2.9"},
        {"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff"},
        {"2001:db8:1:2:3:4:5:6", "2001:0db8:0001:0002::"},
    };
    for (const auto& [a, b] : same) {
        EXPECT_FALSE(AddressRange(a).empty()) << a;
        EXPECT_EQ(AddressRange(a), AddressRange(b)) << a << " and " << b;
    }
    const std::pair<const char*, const char*> apart[] = {
        {"192.0.2.7", "192.0.3.7"},
        {"10.0.0.1", "11.0.0.1"},
        {"2001:db8:1:2::1", "2001:db8:1:3::1"},
        {"2001:db8:1:2::1", "2002:db8:1:2::1"},
        {"0.0.0.1", "::1"},
    };
    for (const auto& [a, b] : apart) EXPECT_NE(AddressRange(a), AddressRange(b)) << a << " and " << b;
    EXPECT_EQ(AddressRange("not an address"), "");
}

// Clients that ask for a large answer and do not read it hold the service's memory only up to the
// cap on buffered answers: beyond it the connections that have taken nothing for longest are
// closed, the newest keep their whole answers, and everyone else is served meanwhile.
TEST(HttpConnections, SlowReadersHoldOnlyTheBufferedOutputCap) {
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.maxBufferedOutputBytes = 2 * 1024 * 1024;
        c.maxConnectionsPerAddress = 1000;
        c.requestTimeout = 60s; // nothing is dropped for its slowness in this test
    });
    const SignedIn p = svc.NewPlayer();
    const std::string chunk(240 * 1024, 'v');
    for (const auto& keys : {std::pair{"a", "b"}, std::pair{"c", "d"}})
        ASSERT_EQ(svc.Call("PUT", "/v1/save/items", json{{"items", {{keys.first, chunk}, {keys.second, chunk}}}},
                           p.accessToken)
                      .status,
                  200);
    const std::string ask = "GET /v1/save/items?keys=a,b,c,d HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                            "Authorization: Bearer " + p.accessToken + "\r\n\r\n";
    std::vector<RawConnection> slow;
    for (int i = 0; i < 12; ++i) {
        slow.emplace_back(svc.Port(), "127.0.0.1", 4096);
        ASSERT_TRUE(slow.back().Send(ask));
        // Answered one after the other, so that "longest" is well defined.
        ASSERT_TRUE(slow.back().WaitReadable(20s)) << i;
    }
    // About 1 MiB each, of which the kernel takes a little: twelve answers do not fit in 2 MiB, and
    // the first ones, stalled longest, went.
    std::vector<bool> closed(slow.size() - 2, false);
    for (int round = 0; round < 100 && std::count(closed.begin(), closed.end(), false) > 0; ++round) {
        for (size_t i = 0; i < closed.size(); ++i) closed[i] = closed[i] || slow[i].HungUpUnread(0ms);
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(std::count(closed.begin(), closed.end(), true), 9);
    EXPECT_EQ(Call(svc.Port(), "GET", "/health").status, 200) << "a small answer while the cap is taken";
    // The newest answers are kept, whole, for when their clients read at last.
    for (size_t i = slow.size() - 2; i < slow.size(); ++i) {
        const HttpReply kept = ParseRawAnswer(slow[i].ReadAll(20s));
        ASSERT_EQ(kept.status, 200) << i;
        EXPECT_EQ(kept.body["items"]["a"]["value"], chunk) << i;
        EXPECT_EQ(kept.body["items"]["d"]["value"], chunk) << i;
    }
    EXPECT_EQ(Call(svc.Port(), "GET", "/health").status, 200);
    HttpReply whole = svc.Call("GET", "/v1/save/items?keys=a,b,c,d", {}, p.accessToken);
    ASSERT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body["items"]["d"]["value"], chunk);
}

} // namespace
} // namespace Tolvan::Cloud::Testing
