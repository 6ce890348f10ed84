#pragma once
// Small local files that must survive a crash or a power cut: written beside and renamed over, with
// the data flushed to the disk first, so a reader finds either the old or the new text, never half.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Tolvan::Platform {

// Which step of an atomic write failed: the temporary file could not be made, or it could not be
// written, flushed or renamed over the file.
enum class AtomicWriteFailure { None, TemporaryFile, Replacing };

// Writes `text` to "<file>.tmp", flushes it, renames it over `file` and flushes the folder. The file
// is readable by its owner only. False (nothing changed) when any step fails.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text);
// The same, telling which step failed.
AtomicWriteFailure TryWriteFileAtomically(const std::filesystem::path& file, std::string_view text);

// Whether `file` could be written now by WriteFileAtomically: its temporary file can be made,
// written and flushed (it is removed again; `file` itself is not touched).
bool CanWriteFile(const std::filesystem::path& file);

// Reads at most `limit` + 1 bytes (so that an oversized file shows as longer than `limit`); false
// when the file cannot be opened. A text handed to the shared DurableWriter for this file is
// written first, so the newest text is what is read.
bool ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& text);

} // namespace Tolvan::Platform
