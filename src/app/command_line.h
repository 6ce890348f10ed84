#pragma once
// The game's command line: flags into RunOptions. Numbers are read strictly: a count is decimal
// digits only, a time in seconds a finite number above 0.
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"

namespace Tolvan::App {

// Fills `options` from the arguments. Returns an exit code when the program should end at once
// (0 after --help, non-zero on a bad flag, with the reason on stderr), nothing when it should run.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, RunOptions& options);

// "12" -> 12; anything but decimal digits (a sign, spaces, hex, an exponent) or a value that does
// not fit: nothing.
std::optional<uint64_t> ParseUnsigned(std::string_view text);
// A finite number above 0; "nan", "inf", "0" and "-1" give nothing.
std::optional<double> ParsePositiveSeconds(std::string_view text);

} // namespace Tolvan::App
