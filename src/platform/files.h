#pragma once
// Small local files that must survive a crash or a power cut: written beside and renamed over, with
// the data flushed to the disk first, so a reader finds either the old or the new text, never half.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Tolvan::Platform {

// Writes `text` to "<file>.tmp", flushes it, renames it over `file` and flushes the folder. The file
// is readable by its owner only. False (nothing changed) when any step fails.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text);

// Reads at most `limit` + 1 bytes (so that an oversized file shows as longer than `limit`); false
// when the file cannot be opened.
bool ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& text);

} // namespace Tolvan::Platform
