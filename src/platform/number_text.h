#pragma once
// Floating-point numbers to and from text in the form std::to_chars / std::from_chars use (no locale,
// no leading blanks or '+', shortest text that reads back the same), also where the standard
// library lacks their floating-point overloads (libc++ 14, the browser build's).
#include <charconv>
#include <string>
#include <string_view>

namespace Tolvan::Platform {

// The whole of `text` as a number; false when it is not one (or only begins with one).
bool ParseNumber(std::string_view text, double& out);
// The shortest text of `value` that reads back as the same float.
std::string NumberText(float value);

} // namespace Tolvan::Platform
