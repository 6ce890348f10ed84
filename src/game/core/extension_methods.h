#pragma once
// Text helpers of every screen: numbers with thousands separators ("1,234,567") and words from
// compound names ("HeadStart" -> "Head Start").
#include <cstdint>
#include <string>
#include <string_view>

namespace Tolvan::ExtensionMethods {

// A comma between every group of three digits counted from the right; a leading minus sign stays
// in front ("-1,234").
std::string SeparateNumberWithComma(int32_t value);
// Rounded to a whole number first (halves away from zero), then separated: 1234.4 -> "1,234".
std::string SeparateNumberWithComma(double value);
// A string of digits, optionally after a minus sign.
std::string SeparateNumberWithComma(std::string_view digits);

// A space before every upper-case letter except the first character, then the first character
// upper-cased: "coinMagnet" -> "Coin Magnet". An empty text stays empty.
std::string SeparateTextByUpperCase(std::string_view text);

} // namespace Tolvan::ExtensionMethods
