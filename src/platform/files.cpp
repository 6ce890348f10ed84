/*
 * Replaces small files so that a crash leaves either the old or the new text, and reads them back.
 * A write goes to a temporary file, then to the disk, then over the target by rename, and last the
 * folder is flushed. The write check runs the same first steps on the same temporary name without
 * the rename. Reading first flushes the shared DurableWriter, so a text still waiting there is not
 * missed.
 */
#include "platform/files.h"

#include "platform/durable_writer.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace Tolvan::Platform {

bool WriteFileAtomically(const std::filesystem::path& file, std::string_view text) {
    return TryWriteFileAtomically(file, text) == AtomicWriteFailure::None;
}

AtomicWriteFailure TryWriteFileAtomically(const std::filesystem::path& file, std::string_view text) {
    // The temporary file sits in the target's own folder because rename cannot cross filesystems.
    const std::string temp = file.string() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return AtomicWriteFailure::TemporaryFile;
    size_t done = 0;
    bool ok = true;
    // A write may take only part of the text, so each round continues at `done`; an empty text
    // skips the loop and still replaces the file.
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<size_t>(n);
        else ok = false;
    }
    ok = ok && ::fsync(fd) == 0;
    // The close comes first in the condition so that the descriptor is released even after a
    // failed write.
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        return AtomicWriteFailure::Replacing;
    }
    // The rename itself reaches the disk with the folder.
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // The new text is already in place here, so a folder that cannot be opened or flushed does not
    // change the result.
    if (int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return AtomicWriteFailure::None;
}

bool CanWriteFile(const std::filesystem::path& file) {
    const std::string temp = file.string() + ".tmp";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // About what a small file of the game takes: a full disk refuses it.
    const std::string probe(512, ' ');
    const bool ok = ::write(fd, probe.data(), probe.size()) == static_cast<ssize_t>(probe.size()) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    std::remove(temp.c_str());
    return ok && closed;
}

bool ReadSmallFile(const std::filesystem::path& file, size_t limit, std::string& text) {
    DurableWriter::Shared().Flush(file);
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // With a limit of 10, up to 11 bytes are asked for; a 4-byte file ends early and is cut to 4.
    // Reaching the end sets no bad bit, so that still succeeds.
    text.assign(limit + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return !in.bad();
}

} // namespace Tolvan::Platform
