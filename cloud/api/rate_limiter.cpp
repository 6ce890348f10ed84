/*
 * Decides whether a key may act now, and names the network behind an address for use as such a
 * key. Buckets are refilled by arithmetic when they are asked, so no timer runs. One mutex guards
 * the table.
 */
#include "cloud/api/rate_limiter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cstring>
#include <fmt/format.h>

namespace Tolvan::Cloud {

using SteadyClock = std::chrono::steady_clock;

// A burst below 1 could never hold a whole token and would refuse everything.
RateLimiter::RateLimiter(double perSecond, double burst, Now now)
    : _perSecond(perSecond), _burst(std::max(1.0, burst)), _now(now ? std::move(now) : Now(SteadyClock::now)) {}

size_t RateLimiter::Tracked() {
    std::lock_guard lock(_mutex);
    return _buckets.size();
}

bool RateLimiter::Take(const std::string& key, double* retryAfter) {
    if (_perSecond <= 0) return true;
    const auto now = _now();
    std::lock_guard lock(_mutex);
    if (_buckets.size() > 1024 && now - _lastForget > std::chrono::seconds(10)) Forget(now);
    auto [it, added] = _buckets.try_emplace(key, Bucket{_burst, now});
    Bucket& b = it->second;
    // At 2 per second with a burst of 5, 0.4 tokens after 1.5 seconds become 3.4.
    b.tokens = std::min(_burst, b.tokens + std::chrono::duration<double>(now - b.updated).count() * _perSecond);
    b.updated = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    if (retryAfter) *retryAfter = (1 - b.tokens) / _perSecond;
    return false;
}

// Call with the mutex held. Dropping a full bucket loses nothing, since a new one starts full.
void RateLimiter::Forget(SteadyClock::time_point now) {
    _lastForget = now;
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        const double refilled = it->second.tokens + std::chrono::duration<double>(now - it->second.updated).count() * _perSecond;
        it = refilled >= _burst ? _buckets.erase(it) : std::next(it);
    }
}

std::string NetworkOf(const std::string& address) {
    in_addr v4{};
    if (::inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        // The address is in network order, so b[0] is the first octet on every machine.
        const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return fmt::format("{}.{}.{}.0/24", b[0], b[1], b[2]);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
    const unsigned char* b = v6.s6_addr;
    static const unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(b, kMapped, sizeof kMapped) == 0) return fmt::format("{}.{}.{}.0/24", b[12], b[13], b[14]);
    return fmt::format("{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}:{:02x}{:02x}::/64", b[0], b[1], b[2], b[3], b[4], b[5],
                       b[6], b[7]);
}

} // namespace Tolvan::Cloud
