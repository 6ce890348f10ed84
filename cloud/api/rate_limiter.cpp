#include "cloud/api/rate_limiter.h"

#include <algorithm>

namespace Tolvan::Cloud {

using SteadyClock = std::chrono::steady_clock;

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
    b.tokens = std::min(_burst, b.tokens + std::chrono::duration<double>(now - b.updated).count() * _perSecond);
    b.updated = now;
    if (b.tokens >= 1) {
        b.tokens -= 1;
        return true;
    }
    if (retryAfter) *retryAfter = (1 - b.tokens) / _perSecond;
    return false;
}

void RateLimiter::Forget(SteadyClock::time_point now) {
    _lastForget = now;
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        const double refilled = it->second.tokens + std::chrono::duration<double>(now - it->second.updated).count() * _perSecond;
        it = refilled >= _burst ? _buckets.erase(it) : std::next(it);
    }
}

} // namespace Tolvan::Cloud
