/*
 * Reads and writes floating-point text through charconv where the library's feature macro is set,
 * and through strtod and fmt elsewhere.
 */
#include "platform/number_text.h"

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

namespace Tolvan::Platform {

bool ParseNumber(std::string_view text, double& out) {
#if defined(__cpp_lib_to_chars)
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
#else
    // strtod also takes blanks, a '+' and hexadecimal: refuse those as from_chars does.
    if (text.empty() || text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '+')
        return false;
    // Hexadecimal is refused by its x: strtod would read 0x10 as 16.
    if (text.find_first_of("xX") != std::string_view::npos) return false;
    const std::string copy(text);
    char* end = nullptr;
    // strtod does not clear errno on success, so an older value must go first.
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // Text such as 12abc stops short of the end and fails, leaving out unchanged.
    if (end != copy.c_str() + copy.size() || errno == ERANGE) return false;
    out = value;
    return true;
#endif
}

std::string NumberText(float value) {
#if defined(__cpp_lib_to_chars)
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc{} ? std::string(buf, end) : std::string();
#else
    return fmt::format("{}", value);
#endif
}

} // namespace Tolvan::Platform
