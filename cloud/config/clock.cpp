/*
 * Converts between epoch milliseconds and UTC calendar text, and finds the Monday on which a week
 * starts. Day numbers are rounded down through FloorDiv, so instants before 1970 land on the right
 * day as well.
 */
#include "cloud/config/clock.h"

#include <charconv>
#include <fmt/format.h>

namespace Tolvan::Cloud {

using namespace std::chrono;

Clock SystemClock() {
    return [] { return system_clock::now(); };
}

int64_t ToMillis(system_clock::time_point t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// C++ division cuts toward zero, so -1 / 86400000 is 0; stepping down when the signs differ and a
// remainder is left gives -1, the day before the epoch.
static int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t WeekStartMillis(int64_t millis) {
    // 1970-01-01 was a Thursday; the first Monday after it is day 4.
    const int64_t day = FloorDiv(millis, kMillisPerDay);
    // The epoch itself is day 0: FloorDiv(-4, 7) is -1, and -1 * 7 + 4 gives day -3, Monday
    // 1969-12-29.
    const int64_t mondayDay = FloorDiv(day - 4, 7) * 7 + 4;
    return mondayDay * kMillisPerDay;
}

std::string FormatIsoTime(int64_t millis) {
    const int64_t day = FloorDiv(millis, kMillisPerDay);
    // Rounding down keeps this within 0 to 86399999, even for negative input.
    const int64_t inDay = millis - day * kMillisPerDay;
    const year_month_day ymd{sys_days{days{day}}};
    const int64_t h = inDay / 3'600'000, m = inDay / 60'000 % 60, s = inDay / 1000 % 60, ms = inDay % 1000;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", int(ymd.year()), unsigned(ymd.month()),
                       unsigned(ymd.day()), h, m, s, ms);
}

std::string FormatIsoDate(int64_t millis) {
    const year_month_day ymd{sys_days{days{FloorDiv(millis, kMillisPerDay)}}};
    return fmt::format("{:04}-{:02}-{:02}", int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()));
}

std::optional<int64_t> ParseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto num = [&](size_t pos, size_t len) -> std::optional<int> {
        int v = 0;
        auto [p, ec] = std::from_chars(text.data() + pos, text.data() + pos + len, v);
        // The number has to fill its field: "5x" stops early and is refused.
        if (ec != std::errc{} || p != text.data() + pos + len) return std::nullopt;
        return v;
    };
    auto y = num(0, 4), mo = num(5, 2), d = num(8, 2);
    if (!y || !mo || !d) return std::nullopt;
    const year_month_day ymd{year{*y}, month{unsigned(*mo)}, day{unsigned(*d)}};
    // Refuses dates the calendar lacks, such as 2023-02-29.
    if (!ymd.ok()) return std::nullopt;
    return int64_t(sys_days{ymd}.time_since_epoch().count()) * kMillisPerDay;
}

} // namespace Tolvan::Cloud
