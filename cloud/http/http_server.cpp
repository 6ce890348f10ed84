#include "cloud/http/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <spdlog/spdlog.h>

#include "cloud/wire/wire.h"

namespace Tolvan::Cloud {
namespace {

using SteadyClock = std::chrono::steady_clock;

const char* ReasonPhrase(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // Codes not listed get a phrase by range: 202 gives "OK", 418 "Client Error" and 502 "Server
    // Error".
    default: return status < 300 ? "OK" : status < 500 ? "Client Error" : "Server Error";
    }
}

// The sizes are compared first because std::equal is given no end for b and would read past a
// shorter one.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The result is a view into the same text, so it lives no longer than that text; a value of blanks
// alone becomes empty.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Returns 0 to 15, or -1 for a character that is no hex digit, which Decode takes as the sign of a
// stray "%".
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decoding; in a query "+" is a space too. A stray "%" stays as it is.
std::string Decode(std::string_view s, bool query) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text: "%41" gives "A", while "%4" at the end fails this
        // test and is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(char(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        // "a+b%20c" becomes "a b c" in a query but "a+b c" in a path.
        out.push_back(query && s[i] == '+' ? ' ' : s[i]);
    }
    return out;
}

// Splits at "&" and "=" before decoding, so an encoded separator stays part of its value:
// "a=1&b&c=x%26y" gives a as "1", b as empty and c as "x&y". A name that comes twice is kept
// twice, since Params is a multimap.
httplib::Params ParseQuery(std::string_view query) {
    httplib::Params params;
    while (!query.empty()) {
        const size_t amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty()) continue;
        const size_t eq = pair.find('=');
        params.emplace(Decode(pair.substr(0, eq), true),
                       eq == std::string_view::npos ? std::string() : Decode(pair.substr(eq + 1), true));
    }
    return params;
}

// RFC 9110 token characters (methods and header names).
bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

bool IsToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return IsTokenChar(static_cast<unsigned char>(c)); });
}

// An address as its bytes: 4 for IPv4 (an IPv4-mapped IPv6 address counts as its IPv4 one), 16 for IPv6.
struct IpAddress {
    int family = 0; // AF_INET, AF_INET6; 0: none
    unsigned char bytes[16] = {};
};

std::optional<IpAddress> ParseIp(std::string_view text) {
    const std::string s(text);
    IpAddress ip;
    if (::inet_pton(AF_INET, s.c_str(), ip.bytes) == 1) {
        ip.family = AF_INET;
        return ip;
    }
    if (::inet_pton(AF_INET6, s.c_str(), ip.bytes) == 1) {
        ip.family = AF_INET6;
        if (IN6_IS_ADDR_V4MAPPED(reinterpret_cast<const in6_addr*>(ip.bytes))) {
            std::memmove(ip.bytes, ip.bytes + 12, 4);
            std::memset(ip.bytes + 4, 0, 12);
            ip.family = AF_INET;
        }
        return ip;
    }
    return std::nullopt;
}

std::string IpText(const IpAddress& ip) {
    char text[INET6_ADDRSTRLEN] = "";
    ::inet_ntop(ip.family, ip.bytes, text, sizeof text);
    return text;
}

// The range a client address is counted in besides its own: its /24 (IPv4) or /64 (IPv6).
std::string RangeOf(const IpAddress& ip) {
    if (ip.family == AF_INET) return fmt::format("{}.{}.{}.0/24", ip.bytes[0], ip.bytes[1], ip.bytes[2]);
    std::string key = "v6:";
    for (int i = 0; i < 8; ++i) key += fmt::format("{:02x}", ip.bytes[i]);
    return key;
}

struct Cidr {
    IpAddress base;
    int bits = 0;
    bool Contains(const IpAddress& ip) const {
        if (ip.family != base.family) return false;
        const int full = bits / 8, rest = bits % 8;
        if (std::memcmp(ip.bytes, base.bytes, size_t(full)) != 0) return false;
        if (rest == 0) return true;
        const unsigned char mask = static_cast<unsigned char>(0xff << (8 - rest));
        return (ip.bytes[full] & mask) == (base.bytes[full] & mask);
    }
};

std::optional<Cidr> ParseCidr(std::string_view text) {
    const size_t slash = text.find('/');
    auto ip = ParseIp(text.substr(0, slash));
    if (!ip) return std::nullopt;
    const int most = ip->family == AF_INET ? 32 : 128;
    int bits = most;
    if (slash != std::string_view::npos) {
        const std::string_view b = text.substr(slash + 1);
        auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
        if (b.empty() || ec != std::errc{} || end != b.data() + b.size() || bits < 0 || bits > most) return std::nullopt;
        // An IPv4-mapped range given in IPv6 form counts in IPv4 bits.
        if (ip->family == AF_INET && text.find(':') != std::string_view::npos) bits = std::max(0, bits - 96);
    }
    return Cidr{*ip, bits};
}

// A forwarded node ("192.0.2.1", "192.0.2.1:80", "[2001:db8::1]:80", "2001:db8::1", quoted or not).
std::optional<IpAddress> ParseNode(std::string_view node) {
    node = Trim(node);
    if (node.size() >= 2 && node.front() == '"' && node.back() == '"') node = node.substr(1, node.size() - 2);
    if (!node.empty() && node.front() == '[') {
        const size_t close = node.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        return ParseIp(node.substr(1, close - 1));
    }
    if (std::count(node.begin(), node.end(), ':') == 1) node = node.substr(0, node.find(':'));
    return ParseIp(node);
}

// For a family other than IPv4 and IPv6 the text is empty and port keeps the caller's value, so
// callers set it to 0 beforehand.
std::string AddressText(const sockaddr_storage& addr, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&addr);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
        // An IPv4 client on a dual-stack socket counts as its IPv4 address.
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
    }
    return text;
}

} // namespace

struct HttpServer::Impl {
    explicit Impl(ErrorWriter writeError) : writeError(std::move(writeError)) {}

    // Routes are tried in the order they were added, and the first one whose method and pattern
    // both fit takes the request.
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };

    // Draining: an error was answered before the request's body was read; what the client still sends
    // is read and dropped for a moment, so that it gets to read the answer instead of a reset.
    enum class State { Reading, Answering, Writing, Draining };

    struct Connection {
        int fd = -1;
        uint64_t serial = 0;
        std::string address;
        std::string range; // the /24 or /64 the address is counted in too
        IpAddress ip;
        bool trustedPeer = false; // a proxy of --trusted-proxy: forwards clients, holds no share of its own
        int port = 0;
        SSL* ssl = nullptr;
        int tlsWant = 0; // SSL_ERROR_WANT_READ / _WRITE: what the TLS layer waits for before it goes on
        SteadyClock::time_point lastProgress; // when the client last took some of its answer
        State state = State::Reading;
        // Bytes received but not yet consumed. It may hold part of a request, or the start of the
        // next one behind the current.
        std::string in;
        std::string out;
        // How much of "out" the socket has taken so far; WriteTo goes on from here after a partial
        // write.
        size_t sent = 0;
        bool closeAfterWrite = false;
        bool drainAfterWrite = false;
        size_t drained = 0;
        // Parse runs again from the start of the head whenever more bytes arrive; this keeps it
        // from sending "100 Continue" each time.
        bool continueSent = false;
        bool peerDone = false; // the client closed its sending side: answer what came, then close
        SteadyClock::time_point opened;
        SteadyClock::time_point deadline; // of the request under way, the write, or the idle wait
        uint32_t events = 0; // what the event thread waits for; 0: not registered
    };

    struct Job {
        int fd;
        uint64_t serial;
        httplib::Request request;
        bool keepAlive;
        bool sayKeepAlive; // HTTP/1.0 keeps the connection only when the answer says so
    };

    // A finished answer on its way back to the event thread, where CollectDone matches fd and
    // serial before it sends the bytes.
    struct Done {
        int fd;
        uint64_t serial;
        std::string bytes;
        bool close;
    };

    // Called from the event thread for parse errors and from request threads for 404 and 500, so
    // it has to bear calls at the same time.
    ErrorWriter writeError;
    std::vector<Route> routes;
    std::function<bool(const httplib::Request&, httplib::Response&)> preRouting;
    std::function<void(const httplib::Request&, const httplib::Response&, double)> logger;
    HttpServerOptions options;

    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    std::thread loop;
    std::vector<std::thread> workers;
    // Set by Stop on the caller's thread and read by the event thread, hence atomic.
    std::atomic<bool> stopping{false};
    std::atomic<size_t> openConnections{0};

    // Owned by the event thread.
    std::unordered_map<int, std::unique_ptr<Connection>> connections;
    // The open connections of each client address, oldest first, and the count of each range.
    struct AddressEntry {
        std::string range;
        bool trusted = false;
        std::map<uint64_t, int> connections; // serial -> descriptor
    };
    std::unordered_map<std::string, AddressEntry> addresses;
    std::unordered_map<std::string, size_t> perRange;
    uint64_t nextSerial = 1;
    size_t answering = 0;
    size_t maxConnections = 0; // the configured cap, or what the descriptor limit allows
    size_t bufferedOut = 0;    // bytes of answers not yet taken by their clients
    // A descriptor held in reserve: when the process has no other, it is let go to take a waiting
    // connection and close it, so that the listener does not stay readable for ever.
    int spareFd = -1;
    bool listenerPaused = false;
    SteadyClock::time_point listenerResume{};
    std::vector<Cidr> trustedProxies;
    SSL_CTX* tls = nullptr;

    // A condition that may hold for a while is logged at most once a minute, with how often it
    // happened in between.
    struct Throttled {
        SteadyClock::time_point last{};
        size_t unreported = 0;
    };
    Throttled outOfDescriptors, tableFull, outputFull;
    template <class... Args>
    static void WarnThrottled(Throttled& t, fmt::format_string<Args...> format, Args&&... args) {
        const auto now = SteadyClock::now();
        if (t.last != SteadyClock::time_point{} && now - t.last < std::chrono::minutes(1)) {
            ++t.unreported;
            return;
        }
        const std::string what = fmt::format(format, std::forward<Args>(args)...);
        if (t.unreported == 0) spdlog::warn("HTTP: {}", what);
        else spdlog::warn("HTTP: {} ({} more times since the last report)", what, t.unreported);
        t.last = now;
        t.unreported = 0;
    }

    std::mutex jobMutex;
    std::condition_variable jobReady;
    std::deque<Job> jobs;
    // Guarded by jobMutex while request threads are running, since their wait condition reads it.
    bool workersStop = false;

    std::mutex doneMutex;
    std::vector<Done> done;

    // ---- setup ------------------------------------------------------------------------------

    void Listen() {
        addrinfo hints{};
        // Either family will do, and an empty host with AI_PASSIVE means the wildcard address. The
        // first address that can be bound is used; the others are not listened on.
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string service = std::to_string(options.port);
        const int gai = getaddrinfo(options.host.empty() ? nullptr : options.host.c_str(), service.c_str(), &hints, &found);
        if (gai != 0) throw std::runtime_error(fmt::format("cannot resolve {}: {}", options.host, gai_strerror(gai)));
        std::string failure = "no address";
        for (addrinfo* a = found; a; a = a->ai_next) {
            const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0) continue;
            int yes = 1;
            // SO_REUSEADDR only lets a restarted service bind past connections still in TIME_WAIT; a
            // port that another socket listens on stays refused unless sharing was asked for.
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (options.sharePort) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, options.backlog) == 0) {
                listenFd = fd;
                break;
            }
            // Saved before the close, which may change errno.
            failure = std::strerror(errno);
            ::close(fd);
        }
        freeaddrinfo(found);
        if (listenFd < 0)
            throw std::runtime_error(fmt::format("cannot listen on {}:{}: {}{}", options.host, options.port, failure,
                                                 failure == std::strerror(EADDRINUSE)
                                                     ? " (another process listens there; --share-port allows it)"
                                                     : ""));
    }

    void SetUpTls() {
        if (options.tlsCertFile.empty() && options.tlsKeyFile.empty()) return;
        if (options.tlsCertFile.empty() || options.tlsKeyFile.empty())
            throw std::runtime_error("TLS needs both a certificate and its key");
        tls = SSL_CTX_new(TLS_server_method());
        const auto fail = [&](const std::string& what) {
            const unsigned long e = ERR_get_error();
            char reason[256] = "";
            ERR_error_string_n(e, reason, sizeof reason);
            ERR_clear_error();
            SSL_CTX_free(tls);
            tls = nullptr;
            return std::runtime_error(fmt::format("TLS: {}: {}", what, reason));
        };
        if (!tls) throw fail("cannot set up");
        SSL_CTX_set_min_proto_version(tls, TLS1_2_VERSION);
        // A client that closes without a TLS close_notify has ended its stream, as over plain TCP.
        SSL_CTX_set_options(tls, SSL_OP_IGNORE_UNEXPECTED_EOF | SSL_OP_NO_RENEGOTIATION);
        SSL_CTX_set_mode(tls, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        if (SSL_CTX_use_certificate_chain_file(tls, options.tlsCertFile.c_str()) != 1)
            throw fail("cannot read the certificate " + options.tlsCertFile);
        if (SSL_CTX_use_PrivateKey_file(tls, options.tlsKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw fail("cannot read the key " + options.tlsKeyFile);
        if (SSL_CTX_check_private_key(tls) != 1) throw fail("the key does not belong to the certificate");
    }

    // Each connection takes a descriptor; the store, the log and the loop need some of their own.
    void DeriveConnectionCap() {
        maxConnections = std::max<size_t>(1, options.maxConnections);
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
        const size_t reserve = 32 + 4 * size_t(options.threads);
        const size_t allowed = limit.rlim_cur > reserve * 2 ? size_t(limit.rlim_cur) - reserve : size_t(limit.rlim_cur) / 2;
        if (allowed < maxConnections) {
            maxConnections = std::max<size_t>(1, allowed);
            spdlog::info("HTTP: at most {} connections at once ({} file descriptors allowed)", maxConnections,
                         uint64_t(limit.rlim_cur));
        }
    }

    // Asks the socket itself, because with a configured port of 0 the system picks a free one.
    int BoundPort() const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        int port = 0;
        AddressText(addr, port);
        return port;
    }

    // ---- event thread -----------------------------------------------------------------------

    // A connection being answered is taken out of the poll altogether: a hang-up is reported even
    // with no events asked for, and would wake the thread again and again until the answer is ready.
    void Watch(Connection& c, uint32_t events) {
        // The stored mask decides the call: from 0 to something is an ADD, from one mask to
        // another a MOD, and back to 0 a DEL. It must match what epoll holds, or those calls would
        // fail.
        if (c.events == events) return;
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = c.fd;
        if (events == 0) ::epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        else ::epoll_ctl(epollFd, c.events == 0 ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &ev);
        c.events = events;
    }

    // Bytes from the client: > 0, 0 at its end of stream, -1 with errno (EAGAIN: nothing yet).
    ssize_t RecvSome(Connection& c, char* buffer, size_t size) {
        if (!c.ssl) return ::recv(c.fd, buffer, size, 0);
        ERR_clear_error();
        const int n = SSL_read(c.ssl, buffer, int(size));
        if (n > 0) return n;
        return TlsFailure(c, n);
    }

    // Bytes to the client: how many were taken, or -1 with errno (EAGAIN: no room now).
    ssize_t SendSome(Connection& c, const char* data, size_t size) {
        if (!c.ssl) return ::send(c.fd, data, size, MSG_NOSIGNAL);
        if (size == 0) return 0;
        ERR_clear_error();
        const int n = SSL_write(c.ssl, data, int(std::min<size_t>(size, 1 << 30)));
        if (n > 0) return n;
        return TlsFailure(c, n);
    }

    ssize_t TlsFailure(Connection& c, int result) {
        switch (SSL_get_error(c.ssl, result)) {
        case SSL_ERROR_WANT_READ:
        case SSL_ERROR_WANT_WRITE: c.tlsWant = SSL_get_error(c.ssl, result); errno = EAGAIN; return -1;
        case SSL_ERROR_ZERO_RETURN: return 0;
        default: ERR_clear_error(); errno = ECONNRESET; return -1; // a failed handshake or a broken stream
        }
    }

    size_t Unsent(const Connection& c) const { return c.out.size() - std::min(c.sent, c.out.size()); }

    // `reset`: the answer still waiting in the kernel is dropped with the connection (a reset), so
    // that a client that does not read holds nothing once it has been let go.
    void Close(int fd, bool reset = false) {
        auto it = connections.find(fd);
        if (it == connections.end()) return;
        Connection& c = *it->second;
        if (reset) {
            const linger now{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        if (c.state == State::Answering) --answering;
        if (auto a = addresses.find(c.address); a != addresses.end()) {
            a->second.connections.erase(c.serial);
            if (a->second.connections.empty()) addresses.erase(a);
        }
        if (--perRange[c.range] == 0) perRange.erase(c.range);
        bufferedOut -= Unsent(c);
        if (c.events != 0) ::epoll_ctl(epollFd, EPOLL_CTL_DEL, fd, nullptr);
        if (c.ssl) SSL_free(c.ssl);
        ::close(fd);
        connections.erase(it);
        openConnections = connections.size();
    }

    // Takes a waiting connection with the spare descriptor and closes it at once. Without a spare the
    // listener is left alone for a moment instead of waking the thread at every turn.
    void ShedWithoutDescriptor() {
        WarnThrottled(outOfDescriptors, "out of file descriptors; new connections are closed at once");
        if (spareFd >= 0) {
            ::close(spareFd);
            spareFd = -1;
            const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) ::close(fd);
            spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd >= 0 && spareFd >= 0) return;
        }
        ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
        listenerPaused = true;
        listenerResume = SteadyClock::now() + std::chrono::milliseconds(100);
    }

    void Accept() {
        for (int taken = 0; taken < 1024 && !listenerPaused; ++taken) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EMFILE || errno == ENFILE) {
                    ShedWithoutDescriptor();
                    continue;
                }
                return;
            }
            auto c = std::make_unique<Connection>();
            c->fd = fd;
            c->serial = nextSerial++;
            c->address = AddressText(addr, c->port);
            c->ip = ParseIp(c->address).value_or(IpAddress{});
            c->range = AddressRange(c->address);
            c->trustedPeer = std::any_of(trustedProxies.begin(), trustedProxies.end(),
                                         [&](const Cidr& r) { return r.Contains(c->ip); });
            c->opened = SteadyClock::now();
            c->deadline = c->opened + (tls ? std::min(options.idleTimeout, options.requestTimeout) : options.idleTimeout);
            if (auto a = addresses.find(c->address);
                !c->trustedPeer && a != addresses.end() && a->second.connections.size() >= options.maxConnectionsPerAddress)
                EvictOldestOf(a->second);
            if (connections.size() >= maxConnections && !ShedForNewcomer()) {
                WarnThrottled(tableFull, "{} connections open and none idle; new connections are closed", connections.size());
                ::close(fd);
                continue;
            }
            if (tls) {
                c->ssl = SSL_new(tls);
                if (!c->ssl || SSL_set_fd(c->ssl, fd) != 1) {
                    if (c->ssl) SSL_free(c->ssl);
                    ERR_clear_error();
                    ::close(fd);
                    continue;
                }
                SSL_set_accept_state(c->ssl);
            }
            AddressEntry& entry = addresses[c->address];
            entry.range = c->range;
            entry.trusted = c->trustedPeer;
            entry.connections.emplace(c->serial, fd);
            ++perRange[c->range];
            int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // The kernel would grow a connection's send buffer to megabytes for a client that reads nothing.
            if (options.maxOutputBytesPerConnection > 0) {
                const int bytes = int(std::min<size_t>(options.maxOutputBytesPerConnection, 1 << 29));
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
            }
            epoll_event ev{};
            ev.events = EPOLLIN | EPOLLRDHUP;
            ev.data.fd = fd;
            c->events = ev.events;
            ::epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
            connections.emplace(fd, std::move(c));
            openConnections = connections.size();
        }
    }

    // Makes room in a full table: the oldest connection not being answered of the busiest range (by
    // its /24 or /64), of that range's busiest address. A trusted proxy's connections go last.
    bool ShedForNewcomer() {
        const AddressEntry* best = nullptr;
        Connection* victim = nullptr;
        auto rank = [&](const AddressEntry& e) {
            return std::make_tuple(!e.trusted, perRange.at(e.range), e.connections.size());
        };
        for (const auto& [address, entry] : addresses) {
            if (best && rank(entry) < rank(*best)) continue;
            Connection* oldest = OldestIdleOf(entry);
            if (oldest && (!best || rank(entry) > rank(*best) || oldest->serial < victim->serial)) {
                best = &entry;
                victim = oldest;
            }
        }
        if (!victim) return false;
        Close(victim->fd);
        return true;
    }

    Connection* OldestIdleOf(const AddressEntry& entry) {
        for (const auto& [serial, fd] : entry.connections) {
            Connection& c = *connections.at(fd);
            if (c.state != State::Answering) return &c;
        }
        return nullptr;
    }

    // Makes room for a new connection of an address: its oldest connection that is not being answered
    // goes. One address cannot hold more than its share, nor shut its own newcomers out.
    void EvictOldestOf(const AddressEntry& entry) {
        if (Connection* oldest = OldestIdleOf(entry)) Close(oldest->fd);
    }

    void ReadFrom(Connection& c) {
        char buffer[16384];
        if (c.tlsWant == SSL_ERROR_WANT_WRITE) Watch(c, EPOLLIN | EPOLLRDHUP);
        c.tlsWant = 0;
        for (;;) {
            const ssize_t n = RecvSome(c, buffer, sizeof buffer);
            if (n > 0) {
                if (c.in.empty()) c.deadline = SteadyClock::now() + options.requestTimeout; // a request begins
                c.in.append(buffer, size_t(n));
                // Never buffer more than one whole request (and what may follow it in the same packet).
                if (c.in.size() > options.maxHeaderBytes + options.maxBodyBytes + sizeof buffer) break;
                continue;
            }
            if (n == 0) {
                // What arrived before the client's close may be a whole request; it is still answered.
                c.peerDone = true;
                const int fd = c.fd;
                Parse(c); // may answer and close the connection itself
                auto it = connections.find(fd);
                if (it != connections.end() && it->second->state == State::Reading) Close(fd);
                return;
            }
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            Close(c.fd);
            return;
        }
        if (c.tlsWant == SSL_ERROR_WANT_WRITE) Watch(c, EPOLLIN | EPOLLOUT | EPOLLRDHUP);
        Parse(c);
    }

    // Answers an error from the event thread itself (the request never reaches a request thread).
    void AnswerAndClose(Connection& c, int status, const char* code, const std::string& message) {
        httplib::Response res;
        writeError(res, status, code, message);
        // Must be set before Send, which may write everything at once and choose between closing
        // and draining right there. Callers return immediately, since c may be gone after it.
        c.drainAfterWrite = true;
        Send(c, Serialize(res, true), true);
    }

    void DrainFrom(Connection& c) {
        char buffer[16384];
        for (;;) {
            const ssize_t n = RecvSome(c, buffer, sizeof buffer);
            if (n > 0) {
                c.drained += size_t(n);
                if (c.drained > 4 * (options.maxBodyBytes + options.maxHeaderBytes)) break;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
            break;
        }
        Close(c.fd);
    }

    // What the header lines of a request say about its body and its connection.
    struct RequestHead {
        std::optional<size_t> contentLength;
        bool chunked = false, expectContinue = false, keepAlive = false;
        int hosts = 0;
    };

    // method SP target SP version, with no control bytes (a bare CR or LF would end the line for
    // another reader) and no space inside the target. False when it has answered the error.
    bool ParseRequestLine(Connection& c, std::string_view requestLine, httplib::Request& req) {
        const size_t sp1 = requestLine.find(' '), sp2 = requestLine.rfind(' ');
        const bool controls = std::any_of(requestLine.begin(), requestLine.end(), [](char ch) {
            return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f;
        });
        if (sp1 == std::string_view::npos || sp2 == sp1 || controls || !IsToken(requestLine.substr(0, sp1)) ||
            requestLine.substr(sp1 + 1, sp2 - sp1 - 1).find(' ') != std::string_view::npos) {
            AnswerAndClose(c, 400, ErrorCodes::kInvalidRequest, "the request line is malformed");
            return false;
        }
        req.method = std::string(requestLine.substr(0, sp1));
        req.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
        req.version = std::string(requestLine.substr(sp2 + 1));
        if (req.version != "HTTP/1.1" && req.version != "HTTP/1.0") {
            AnswerAndClose(c, 505, ErrorCodes::kInvalidRequest, "only HTTP/1.1 and HTTP/1.0 are served");
            return false;
        }
        if (req.target.empty() || req.target[0] != '/') {
            AnswerAndClose(c, 400, ErrorCodes::kInvalidRequest, "the request target must be a path");
            return false;
        }
        return true;
    }

    // The header lines after the request line (which ends at `lineEnd`). False when it has answered
    // the error.
    bool ParseHeaderLines(Connection& c, std::string_view head, size_t lineEnd, httplib::Request& req,
                          RequestHead& h) {
        while (lineEnd != std::string_view::npos) {
            const size_t start = lineEnd + 2;
            lineEnd = head.find("\r\n", start);
            const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos
                                                                                                : lineEnd - start);
            // name ":" value: the name a token right up to the colon (no space before it, no folded
            // line), the value free of CR, LF and NUL.
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || !IsToken(line.substr(0, colon)) ||
                line.find_first_of(std::string_view("\r\n\0", 3), colon) != std::string_view::npos) {
                AnswerAndClose(c, 400, ErrorCodes::kInvalidRequest, "a request header is malformed");
                return false;
            }
            const std::string_view name = line.substr(0, colon), value = Trim(line.substr(colon + 1));
            if (EqualsNoCase(name, "Host")) ++h.hosts;
            if (EqualsNoCase(name, "Content-Length")) {
                size_t n = 0;
                auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (value.empty() || ec != std::errc{} || end != value.data() + value.size() ||
                    (h.contentLength && *h.contentLength != n)) {
                    AnswerAndClose(c, 400, ErrorCodes::kInvalidRequest, "Content-Length is not a length");
                    return false;
                }
                h.contentLength = n;
            } else if (EqualsNoCase(name, "Transfer-Encoding")) {
                h.chunked = true;
            } else if (EqualsNoCase(name, "Connection")) {
                if (EqualsNoCase(value, "close")) h.keepAlive = false;
                else if (EqualsNoCase(value, "keep-alive")) h.keepAlive = true;
            } else if (EqualsNoCase(name, "Expect")) {
                h.expectContinue = EqualsNoCase(value, "100-continue");
            }
            req.headers.emplace(std::string(name), std::string(value));
        }
        return true;
    }

    // The host, the length and the type of the body the head announces. False when it has answered
    // the error.
    bool CheckHead(Connection& c, const httplib::Request& req, const RequestHead& h) {
        if (h.hosts > 1 || (h.hosts == 0 && req.version == "HTTP/1.1")) {
            AnswerAndClose(c, 400, ErrorCodes::kInvalidRequest, "a request needs exactly one Host header");
            return false;
        }
        const bool sendsBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
        if (h.chunked || (sendsBody && !h.contentLength)) {
            AnswerAndClose(c, 411, ErrorCodes::kLengthRequired, "send the body with a Content-Length");
            return false;
        }
        const size_t bodyLength = h.contentLength.value_or(0);
        if (bodyLength > options.maxBodyBytes) {
            AnswerAndClose(c, 413, ErrorCodes::kPayloadTooLarge, "the request body is too large");
            return false;
        }
        if (bodyLength > 0) {
            // Every body the service reads is JSON; a form or an upload is refused before it is read.
            const std::string type = req.get_header_value("Content-Type");
            const std::string_view media = Trim(std::string_view(type).substr(0, type.find(';')));
            if (!EqualsNoCase(media, "application/json")) {
                AnswerAndClose(c, 415, ErrorCodes::kUnsupportedMediaType, "the body must be application/json");
                return false;
            }
        }
        return true;
    }

    // Hands a whole request to the request threads (or answers 503 when too many wait).
    void Enqueue(Connection& c, httplib::Request req, bool keepAlive) {
        const size_t question = req.target.find('?');
        req.path = Decode(std::string_view(req.target).substr(0, question), false);
        if (question != std::string::npos) req.params = ParseQuery(std::string_view(req.target).substr(question + 1));
        req.remote_addr = c.trustedPeer ? ForwardedClient(c, req) : c.address;
        req.remote_port = c.port;
        const bool sayKeepAlive = keepAlive && req.version == "HTTP/1.0";

        {
            std::lock_guard lock(jobMutex);
            if (jobs.size() >= options.maxQueuedRequests) {
                httplib::Response res;
                writeError(res, 503, ErrorCodes::kStoreUnavailable, "the service is busy; try again later");
                Send(c, Serialize(res, !keepAlive, sayKeepAlive), !keepAlive);
                return;
            }
            jobs.push_back(Job{c.fd, c.serial, std::move(req), keepAlive, sayKeepAlive});
        }
        jobReady.notify_one();
        c.state = State::Answering;
        ++answering;
        Watch(c, 0);
    }

    void Parse(Connection& c) {
        if (c.state != State::Reading || c.in.empty()) return;
        const size_t headerEnd = c.in.find("\r\n\r\n");
        if (headerEnd == std::string::npos) {
            if (c.in.size() > options.maxHeaderBytes)
                AnswerAndClose(c, 431, ErrorCodes::kInvalidRequest, "the request head is too large");
            return;
        }
        if (headerEnd > options.maxHeaderBytes) {
            AnswerAndClose(c, 431, ErrorCodes::kInvalidRequest, "the request head is too large");
            return;
        }
        const std::string_view head(c.in.data(), headerEnd);
        httplib::Request req;
        const size_t lineEnd = head.find("\r\n");
        if (!ParseRequestLine(c, head.substr(0, lineEnd), req)) return;
        RequestHead h;
        h.keepAlive = req.version == "HTTP/1.1";
        const bool clientDone = c.peerDone;
        if (!ParseHeaderLines(c, head, lineEnd, req, h) || !CheckHead(c, req, h)) return;
        const bool keepAlive = h.keepAlive && !clientDone;
        const size_t bodyLength = h.contentLength.value_or(0);
        const size_t total = headerEnd + 4 + bodyLength;
        if (c.in.size() < total) {
            if (h.expectContinue && !c.continueSent) {
                c.continueSent = true;
                const char* cont = "HTTP/1.1 100 Continue\r\n\r\n";
                SendSome(c, cont, std::strlen(cont));
            }
            return;
        }
        req.body = c.in.substr(headerEnd + 4, bodyLength);
        c.in.erase(0, total);
        c.continueSent = false;
        Enqueue(c, std::move(req), keepAlive);
    }

    // The client address a trusted proxy forwards: the last one in the chain that is not itself a
    // trusted proxy (the ones before it came from the client and may be made up). Forwarded is read
    // when present, X-Forwarded-For otherwise; without a usable address the request is the proxy's.
    std::string ForwardedClient(const Connection& c, const httplib::Request& req) const {
        const bool standard = req.has_header("Forwarded");
        std::vector<std::string_view> nodes;
        for (auto [it, end] = req.headers.equal_range(standard ? "Forwarded" : "X-Forwarded-For"); it != end; ++it) {
            std::string_view list = it->second;
            while (!list.empty()) {
                const size_t comma = list.find(',');
                std::string_view element = list.substr(0, comma);
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
                if (!standard) {
                    nodes.push_back(element);
                    continue;
                }
                std::string_view forNode;
                while (!element.empty()) {
                    const size_t semi = element.find(';');
                    const std::string_view pair = Trim(element.substr(0, semi));
                    element = semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1);
                    if (pair.size() > 4 && EqualsNoCase(pair.substr(0, 4), "for=")) forNode = pair.substr(4);
                }
                nodes.push_back(forNode);
            }
        }
        for (auto node = nodes.rbegin(); node != nodes.rend(); ++node) {
            const auto ip = ParseNode(*node);
            if (!ip) return c.address;
            if (std::none_of(trustedProxies.begin(), trustedProxies.end(), [&](const Cidr& r) { return r.Contains(*ip); }))
                return IpText(*ip);
        }
        return c.address;
    }

    void Send(Connection& c, std::string bytes, bool close) {
        bufferedOut -= Unsent(c);
        c.out = std::move(bytes);
        c.sent = 0;
        bufferedOut += c.out.size();
        c.lastProgress = SteadyClock::now();
        c.closeAfterWrite = close;
        c.state = State::Writing;
        c.deadline = SteadyClock::now() + options.requestTimeout;
        WriteTo(c);
    }

    void WriteTo(Connection& c) {
        while (c.sent < c.out.size()) {
            c.tlsWant = 0;
            const ssize_t n = SendSome(c, c.out.data() + c.sent, c.out.size() - c.sent);
            if (n > 0) {
                c.sent += size_t(n);
                bufferedOut -= size_t(n);
                c.lastProgress = SteadyClock::now();
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // Only room to write wakes it (errors always do): a client that closed its sending side
                // would otherwise wake the thread again and again. TLS may have to read first.
                Watch(c, c.tlsWant == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
                return;
            }
            Close(c.fd);
            return;
        }
        if (c.closeAfterWrite || stopping) {
            if (c.ssl) SSL_shutdown(c.ssl); // says close_notify; nothing waits for the client's
            ERR_clear_error();
            ::shutdown(c.fd, SHUT_WR);
            if (c.drainAfterWrite && !stopping) {
                c.state = State::Draining;
                c.in.clear();
                c.deadline = SteadyClock::now() + std::chrono::seconds(2);
                Watch(c, EPOLLIN | EPOLLRDHUP);
                DrainFrom(c);
                return;
            }
            Close(c.fd);
            return;
        }
        c.out.clear();
        c.out.shrink_to_fit();
        c.sent = 0;
        c.state = State::Reading;
        c.deadline = SteadyClock::now() + (c.in.empty() ? options.idleTimeout : options.requestTimeout);
        Watch(c, EPOLLIN | EPOLLRDHUP);
        // A request that came right behind the last one; with TLS it may wait decrypted in the TLS layer.
        if (c.ssl && SSL_pending(c.ssl) > 0) ReadFrom(c);
        else Parse(c);
    }

    // Over the cap on answers waiting for their clients, the connections holding more than their own
    // share whose clients have taken nothing for longest are closed (never `keep`, just answered).
    void ShedStalledWriters(int keep) {
        while (bufferedOut > options.maxOutputBytes) {
            Connection* victim = nullptr;
            for (auto& [fd, c] : connections)
                if (fd != keep && c->state == State::Writing && Unsent(*c) > options.maxOutputBytesPerConnection &&
                    (!victim || c->lastProgress < victim->lastProgress))
                    victim = c.get();
            if (!victim) return;
            WarnThrottled(outputFull, "over {} bytes of answers wait for slow clients; the slowest are closed",
                          options.maxOutputBytes);
            Close(victim->fd, true);
        }
    }

    void CollectDone() {
        std::vector<Done> finished;
        {
            std::lock_guard lock(doneMutex);
            finished.swap(done);
        }
        for (Done& d : finished) {
            auto it = connections.find(d.fd);
            if (it == connections.end() || it->second->serial != d.serial) continue;
            Connection& c = *it->second;
            --answering;
            Send(c, std::move(d.bytes), d.close);
            ShedStalledWriters(d.fd);
        }
    }

    void ExpireDeadlines() {
        const auto now = SteadyClock::now();
        std::vector<int> expired;
        for (auto& [fd, c] : connections)
            if (c->state != State::Answering && now > c->deadline) expired.push_back(fd);
        for (int fd : expired) {
            Connection& c = *connections.at(fd);
            if (c.state == State::Reading && !c.in.empty()) {
                // Best effort: the client may not read it, and nothing waits for it.
                httplib::Response res;
                writeError(res, 408, ErrorCodes::kRequestTimeout, "the request did not arrive in time");
                const std::string bytes = Serialize(res, true);
                SendSome(c, bytes.data(), bytes.size());
            }
            Close(fd, c.state == State::Writing);
        }
    }

    void Loop() {
        std::vector<epoll_event> events(256);
        auto lastSweep = SteadyClock::now();
        SteadyClock::time_point stopDeadline{};
        for (;;) {
            const int n = ::epoll_wait(epollFd, events.data(), int(events.size()), 100);
            for (int i = 0; i < n; ++i) {
                const int fd = events[size_t(i)].data.fd;
                const uint32_t ev = events[size_t(i)].events;
                if (fd == wakeFd) {
                    uint64_t count;
                    [[maybe_unused]] ssize_t r = ::read(wakeFd, &count, sizeof count);
                    continue;
                }
                if (fd == listenFd) {
                    Accept();
                    continue;
                }
                auto it = connections.find(fd);
                if (it == connections.end()) continue;
                Connection& c = *it->second;
                if (c.state == State::Writing && (ev & (EPOLLOUT | EPOLLIN))) WriteTo(c);
                else if (c.state == State::Reading && (ev & (EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLHUP | EPOLLERR)))
                    ReadFrom(c);
                else if (c.state == State::Draining) DrainFrom(c);
                else if ((ev & (EPOLLHUP | EPOLLERR)) && c.state != State::Answering) Close(fd);
            }
            CollectDone();
            const auto now = SteadyClock::now();
            if (now - lastSweep > std::chrono::milliseconds(100)) {
                ExpireDeadlines();
                lastSweep = now;
            }
            if (listenerPaused && listenFd >= 0 && now >= listenerResume) {
                epoll_event ev{};
                ev.events = EPOLLIN;
                ev.data.fd = listenFd;
                ::epoll_ctl(epollFd, EPOLL_CTL_ADD, listenFd, &ev);
                listenerPaused = false;
            }
            if (stopping) {
                if (listenFd >= 0) {
                    ::epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                    ::close(listenFd);
                    listenFd = -1;
                    stopDeadline = now + std::chrono::seconds(5);
                    std::vector<int> idle;
                    for (auto& [cfd, c] : connections)
                        if (c->state == State::Reading) idle.push_back(cfd);
                    for (int cfd : idle) Close(cfd);
                }
                bool writing = false;
                for (auto& [cfd, c] : connections) writing = writing || c->state == State::Writing;
                if ((answering == 0 && !writing) || now > stopDeadline) break;
            }
        }
        std::vector<int> all;
        for (auto& [fd, c] : connections) all.push_back(fd);
        for (int fd : all) Close(fd);
    }

    // ---- request threads --------------------------------------------------------------------

    void Work() {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(jobMutex);
                jobReady.wait(lock, [&] { return workersStop || !jobs.empty(); });
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            const auto start = SteadyClock::now();
            httplib::Response res;
            Answer(job.request, res);
            const double ms = std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
            if (logger) logger(job.request, res, ms);
            std::string bytes = Serialize(res, !job.keepAlive, job.sayKeepAlive);
            {
                std::lock_guard lock(doneMutex);
                done.push_back(Done{job.fd, job.serial, std::move(bytes), !job.keepAlive});
            }
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t w = ::write(wakeFd, &one, sizeof one);
        }
    }

    void Answer(httplib::Request& req, httplib::Response& res) {
        try {
            if (preRouting && preRouting(req, res)) return;
            for (const Route& r : routes) {
                if (r.method != req.method) continue;
                if (!std::regex_match(req.path, req.matches, r.pattern)) continue;
                r.handler(req, res);
                if (res.status <= 0) res.status = 200;
                return;
            }
            writeError(res, 404, ErrorCodes::kNotFound, "no such endpoint");
        } catch (const std::exception& e) {
            spdlog::error("{} {}: {}", LogText(req.method), LogText(req.path), LogText(e.what()));
            res = httplib::Response();
            writeError(res, 500, ErrorCodes::kInternal, "internal error");
        }
    }

    static std::string Serialize(const httplib::Response& res, bool close, bool sayKeepAlive = false) {
        const int status = res.status <= 0 ? 500 : res.status;
        std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, ReasonPhrase(status));
        for (const auto& [name, value] : res.headers) {
            if (EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Connection")) continue;
            out += name;
            out += ": ";
            out += value;
            out += "\r\n";
        }
        out += fmt::format("Content-Length: {}\r\n", res.body.size());
        if (close) out += "Connection: close\r\n";
        else if (sayKeepAlive) out += "Connection: keep-alive\r\n";
        out += "\r\n";
        out += res.body;
        return out;
    }
};

std::string LogText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b >= 0x7f || b == '\\') out += fmt::format("\\x{:02x}", b);
        else out += ch;
    }
    return out;
}

bool IsCidr(const std::string& text) {
    return ParseCidr(text).has_value();
}

std::string AddressRange(const std::string& address) {
    const auto ip = ParseIp(address);
    return ip ? RangeOf(*ip) : std::string();
}

HttpServer::HttpServer(ErrorWriter writeError) : _impl(std::make_unique<Impl>(std::move(writeError))) {}

// Stop does nothing harmful on a server that is not running, so this also fits one never started
// or already stopped.
HttpServer::~HttpServer() {
    Stop();
}

// The pattern is matched against the decoded path without its query. An invalid one throws
// std::regex_error here, at registration.
void HttpServer::Get(const std::string& pattern, Handler handler) {
    _impl->routes.push_back({"GET", std::regex(pattern), std::move(handler)});
}

void HttpServer::Post(const std::string& pattern, Handler handler) {
    _impl->routes.push_back({"POST", std::regex(pattern), std::move(handler)});
}

void HttpServer::Put(const std::string& pattern, Handler handler) {
    _impl->routes.push_back({"PUT", std::regex(pattern), std::move(handler)});
}

// The check runs on the request threads, possibly several at once, so state it shares needs its
// own protection.
void HttpServer::SetPreRouting(std::function<bool(const httplib::Request&, httplib::Response&)> check) {
    _impl->preRouting = std::move(check);
}

// Called on the request threads with the handling time in milliseconds, before the answer is sent.
// Requests refused by the event thread never reach it.
void HttpServer::SetLogger(std::function<void(const httplib::Request&, const httplib::Response&, double)> log) {
    _impl->logger = std::move(log);
}

int HttpServer::Start(const HttpServerOptions& options) {
    Impl& s = *_impl;
    if (s.loop.joinable()) throw std::logic_error("the HTTP server is already running");
    s.options = options;
    s.options.threads = std::max(1, options.threads);
    s.options.maxConnectionsPerAddress = std::max<size_t>(1, options.maxConnectionsPerAddress);
    s.stopping = false;
    s.workersStop = false;
    s.trustedProxies.clear();
    for (const auto& text : options.trustedProxies) {
        auto range = ParseCidr(text);
        if (!range) throw std::runtime_error(fmt::format("not an address or CIDR range: \"{}\"", text));
        s.trustedProxies.push_back(*range);
    }
    s.SetUpTls();
    s.DeriveConnectionCap();
    s.spareFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    s.Listen();
    s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    s.wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (s.epollFd < 0 || s.wakeFd < 0) {
        const std::string why = std::strerror(errno);
        Stop();
        throw std::runtime_error("cannot set up the HTTP event loop: " + why);
    }
    for (int fd : {s.listenFd, s.wakeFd}) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, fd, &ev);
    }
    const int port = s.BoundPort();
    for (int i = 0; i < s.options.threads; ++i) s.workers.emplace_back([&s] { s.Work(); });
    s.loop = std::thread([&s] { s.Loop(); });
    return port;
}

void HttpServer::Stop() {
    Impl& s = *_impl;
    if (s.loop.joinable()) {
        s.stopping = true;
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(s.wakeFd, &one, sizeof one);
        s.loop.join();
    }
    {
        std::lock_guard lock(s.jobMutex);
        s.workersStop = true;
        s.jobs.clear();
    }
    s.jobReady.notify_all();
    for (auto& t : s.workers) t.join();
    s.workers.clear();
    s.done.clear();
    for (int* fd : {&s.listenFd, &s.epollFd, &s.wakeFd, &s.spareFd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    s.openConnections = 0;
    s.listenerPaused = false;
    if (s.tls) SSL_CTX_free(s.tls);
    s.tls = nullptr;
}

// Reads the atomic copy, since the map itself may be used only by the event thread; this can be
// called from any thread.
size_t HttpServer::OpenConnections() const {
    return _impl->openConnections.load();
}


} // namespace Tolvan::Cloud
