#pragma once
// UTF-8 helpers for text drawing and text entry: code points out of a string and back.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvan::Platform::UI {

// Decodes UTF-8; malformed bytes become U+FFFD so that bad input never stops a label from drawing.
std::vector<char32_t> DecodeUtf8(std::string_view s);
std::string EncodeUtf8(const std::vector<char32_t>& cps);
void AppendUtf8(std::string& out, char32_t cp);
// Number of code points.
size_t Utf8Length(std::string_view s);
// Removes the last code point (a backspace).
void PopUtf8(std::string& s);

} // namespace Tolvan::Platform::UI
