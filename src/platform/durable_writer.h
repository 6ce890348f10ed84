#pragma once
// Durable files written away from the caller's thread: the caller hands over the whole new text of a
// file and goes on at once; a thread of the writer's own writes it atomically (see
// WriteFileAtomically), so a frame never waits for the disk. Writes of one file land in the order
// given; when several wait for the same file only the newest is written, so an older text never
// follows a newer one. Nothing handed over is dropped: Flush waits for it, and the destructor drains
// the queue before it ends the thread.
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/files.h"

// The browser build has no threads: there a write is done at once, in memory, and handed on to the
// browser's persistent storage.
#ifndef __EMSCRIPTEN__
#define TOLVAN_DURABLE_WRITER_THREAD
#endif

namespace Tolvan::Platform {

class DurableWriter {
public:
    // Told on the writer's thread which step of a write failed (to log it as the file's owner would).
    using FailureReport = std::function<void(AtomicWriteFailure)>;

    DurableWriter() = default;
    ~DurableWriter();
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    // The process's writer, drained at the end of the game and when the process exits.
    static DurableWriter& Shared();

    // Hands `text` over as the next whole content of `file` and returns at once. With
    // `createFolders` the file's missing folders are made first. A failure is reported through
    // `onFailure`; the next write of the file tries again.
    void Write(const std::filesystem::path& file, std::string text, FailureReport onFailure = {},
               bool createFolders = false);

    // Waits until nothing handed over for `file` is left to write; true when its newest text is on
    // disk (or nothing was ever handed over for it).
    bool Flush(const std::filesystem::path& file);
    // Waits until everything handed over is written; true when the newest text of every file
    // handed over so far is on disk.
    bool Flush();

    // Without waiting: absent while a text handed over for `file` is still to be written; otherwise
    // whether its newest text is on disk (true when nothing was ever handed over for it).
    std::optional<bool> Landed(const std::filesystem::path& file) const;

    // Files written so far (texts replaced by a newer one while they waited are not counted).
    uint64_t WritesDone() const;

private:
    struct Job {
        std::string text;
        FailureReport onFailure;
        bool createFolders = false;
    };
    void Run();
    void WriteNext(std::unique_lock<std::mutex>& lock); // the first waiting file, with `lock` held on entry and exit
    bool Idle(const std::string& key) const { return !_pending.count(key) && !(_busy && _writing == key); }

    mutable std::mutex _mutex;
    std::condition_variable _wake, _done;
    std::deque<std::string> _order;                 // files waiting, first handed over first
    std::unordered_map<std::string, Job> _pending;  // the newest text of each waiting file
    std::unordered_set<std::string> _failed;        // files whose newest written text did not land
    std::string _writing;                           // the file being written now, while _busy
    bool _busy = false;
    uint64_t _writes = 0;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace Tolvan::Platform
