#pragma once
// The service's HTTP/1.1 front for the open internet. One event thread owns every socket: it reads
// requests without blocking, and only a request that has arrived whole goes to a request thread. A
// client that takes too long to send its request is dropped, idle sockets hold no thread, each
// client address has a bounded share of the connections, and answers waiting for clients that do not
// read them are bounded. It serves plain HTTP or TLS, and takes the client address from a trusted
// proxy's forwarding header.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>

namespace Tolvan::Cloud {

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;           // 0: any free port
    bool sharePort = false; // let other processes listen on the same port (the kernel spreads connections)
    int backlog = 1024;
    int threads = 16; // request threads
    size_t maxBodyBytes = 512 * 1024;
    size_t maxHeaderBytes = 16 * 1024;
    // From the first byte of a request to its last; a client slower than this is dropped.
    std::chrono::milliseconds requestTimeout{10'000};
    // A connection with no request under way is closed after this long.
    std::chrono::milliseconds idleTimeout{30'000};
    size_t maxConnections = 10'000;
    // At this many, a new connection from the address closes the address's oldest one that has no
    // request being answered.
    size_t maxConnectionsPerAddress = 64;
    size_t maxQueuedRequests = 4096; // whole requests waiting for a request thread; beyond, 503
    // Answers not yet taken by their clients, in all; beyond, the connections holding more than
    // maxOutputBytesPerConnection whose clients have taken nothing for longest are closed. The
    // kernel's send buffer of a connection is held to maxOutputBytesPerConnection too (0: the
    // kernel's own sizing).
    size_t maxOutputBytes = 64 * 1024 * 1024;
    size_t maxOutputBytesPerConnection = 128 * 1024;
    // Serves TLS with this PEM certificate chain and key when both are given.
    std::string tlsCertFile, tlsKeyFile;
    // Peers whose Forwarded / X-Forwarded-For header gives the client address (Request::remote_addr).
    std::vector<std::string> trustedProxies;
};

// `text` fit for one log line: every byte outside printable ASCII, and the backslash, as \xHH.
std::string LogText(std::string_view text);

// "192.0.2.0/24", "2001:db8::/32" or a single address.
bool IsCidr(const std::string& text);

// The range a client address is counted in besides itself when the connection table is full: its
// /24 for IPv4 (an IPv4-mapped IPv6 address too), its /64 for IPv6; empty for text that is no address.
std::string AddressRange(const std::string& address);

class HttpServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // Writes an error answer of the service's form.
    using ErrorWriter = std::function<void(httplib::Response&, int status, const char* code, const std::string& message)>;

    explicit HttpServer(ErrorWriter writeError);
    ~HttpServer(); // stops
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // `pattern` is a regular expression matched against the whole decoded path; its groups are in
    // Request::matches. Routes are registered before Start.
    void Get(const std::string& pattern, Handler handler);
    void Post(const std::string& pattern, Handler handler);
    void Put(const std::string& pattern, Handler handler);
    // Runs on the request thread before routing; answers true when it has written the answer itself.
    void SetPreRouting(std::function<bool(const httplib::Request&, httplib::Response&)> check);
    // Called after every answer a request thread made, with the time taken.
    void SetLogger(std::function<void(const httplib::Request&, const httplib::Response&, double ms)> log);

    // Binds and starts serving; answers the bound port. Throws std::runtime_error when it cannot
    // listen (a port in use is refused unless sharePort is set).
    int Start(const HttpServerOptions& options);
    // Stops accepting, lets the requests being answered finish (a few seconds at most), closes all.
    void Stop();

    // Connections open now (for monitoring and tests).
    size_t OpenConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace Tolvan::Cloud
