#pragma once
// The service's notion of "now" (injectable so tests can move time) and the time formats it uses.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Tolvan::Cloud {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// The system clock; what a Clock defaults to.
Clock SystemClock();

int64_t ToMillis(std::chrono::system_clock::time_point t);

// Start (Monday 00:00 UTC) of the week that holds the given instant, in milliseconds since the epoch.
int64_t WeekStartMillis(int64_t millis);
constexpr int64_t kMillisPerDay = 24LL * 3600 * 1000;
constexpr int64_t kMillisPerWeek = 7 * kMillisPerDay;

// "2024-05-06T10:00:00.123Z".
std::string FormatIsoTime(int64_t millis);
// "2024-05-06".
std::string FormatIsoDate(int64_t millis);
// A "YYYY-MM-DD" date as milliseconds at 00:00 UTC; absent when the text is not a valid date.
std::optional<int64_t> ParseIsoDate(std::string_view text);

} // namespace Tolvan::Cloud
