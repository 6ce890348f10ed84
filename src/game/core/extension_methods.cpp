#include "game/core/extension_methods.h"

#include <cctype>
#include <cmath>
#include <fmt/format.h>

namespace Tolvan::ExtensionMethods {

std::string SeparateNumberWithComma(std::string_view digits) {
    std::string_view sign;
    if (!digits.empty() && digits.front() == '-') {
        sign = digits.substr(0, 1);
        digits.remove_prefix(1);
    }
    std::string out(digits);
    // Walk from the last character to the first; a comma goes in front of every third one that
    // is not the first.
    int c = 0;
    for (size_t i = out.size(); i-- > 0;) {
        if (i != 0 && c == 2) {
            out.insert(i, 1, ',');
            c = 0;
        } else {
            ++c;
        }
    }
    return std::string(sign) + out;
}

std::string SeparateNumberWithComma(int32_t value) { return SeparateNumberWithComma(std::string_view(std::to_string(value))); }

std::string SeparateNumberWithComma(double value) {
    double whole = std::round(value);
    if (whole == 0) whole = 0; // no "-0" for small negative values
    return SeparateNumberWithComma(std::string_view(fmt::format("{:.0f}", whole)));
}

std::string SeparateTextByUpperCase(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (i != 0 && std::isupper(ch)) out.push_back(' ');
        out.push_back(text[i]);
    }
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

} // namespace Tolvan::ExtensionMethods
