#pragma once
// Token buckets per client address: `burst` at once, then `perSecond` on average. Addresses whose
// bucket has filled up again are forgotten, so the table stays as small as the set of busy clients.
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Tolvan::Cloud {

class RateLimiter {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    // perSecond <= 0: no limit. `now` tells the time (injectable so that tests can let time pass).
    RateLimiter(double perSecond, double burst, Now now = std::chrono::steady_clock::now);

    // Addresses with a bucket now (for tests and monitoring).
    size_t Tracked();

    // Takes one token of `key`; false when none is left, with the seconds until the next in `retryAfter`.
    bool Take(const std::string& key, double* retryAfter = nullptr);

private:
    struct Bucket {
        double tokens;
        std::chrono::steady_clock::time_point updated;
    };
    void Forget(std::chrono::steady_clock::time_point now);

    double _perSecond, _burst;
    Now _now;
    std::mutex _mutex;
    std::unordered_map<std::string, Bucket> _buckets;
    std::chrono::steady_clock::time_point _lastForget{};
};

// The network an address belongs to, as a key: "a.b.c.0/24" for IPv4 (IPv4-mapped IPv6 too), the
// first 64 bits and "/64" for IPv6; the address itself when it is neither.
std::string NetworkOf(const std::string& address);

} // namespace Tolvan::Cloud
