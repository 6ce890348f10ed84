/*
 * Queues whole-file writes and carries them out one at a time. `_order` holds the waiting file
 * names and `_pending` their newest texts; WriteNext takes a file out of both, writes it with the
 * mutex released, and records the result in `_failed`. The Flush calls sleep on `_done` until the
 * files they ask about are neither waiting nor being written. Where there is no writer thread,
 * Write runs the queue itself before it returns.
 */
#include "platform/durable_writer.h"

#include "platform/browser_storage.h"

#include <system_error>

namespace Tolvan::Platform {

DurableWriter::~DurableWriter() {
    {
        // Set under the mutex, so the thread cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) _thread.join();
}

DurableWriter& DurableWriter::Shared() {
    static DurableWriter writer;
    return writer;
}

void DurableWriter::Write(const std::filesystem::path& file, std::string text, FailureReport onFailure,
                          bool createFolders) {
    std::string key = file.string();
    {
        std::lock_guard lock(_mutex);
        // A replaced text keeps its file's place in the queue: A, B, then A again writes the new A
        // first, then B. Files are told apart by the path as spelled, so two spellings of one path
        // queue separately.
        auto [it, added] = _pending.try_emplace(key);
        // A text still waiting is replaced: only the newest needs to reach the disk.
        it->second = Job{std::move(text), std::move(onFailure), createFolders};
        if (added) _order.push_back(std::move(key));
#ifdef TOLVAN_DURABLE_WRITER_THREAD
        if (!_thread.joinable()) _thread = std::thread([this] { Run(); });
#endif
    }
#ifdef TOLVAN_DURABLE_WRITER_THREAD
    _wake.notify_one();
#else
    // No thread of its own: the file is written now, then the device's storage is brought up to date.
    {
        std::unique_lock lock(_mutex);
        while (!_order.empty()) WriteNext(lock);
    }
    BrowserStorage::Persist();
#endif
}

bool DurableWriter::Flush(const std::filesystem::path& file) {
    const std::string key = file.string();
    std::unique_lock lock(_mutex);
    _done.wait(lock, [&] { return Idle(key); });
    return !_failed.count(key);
}

bool DurableWriter::Flush() {
    std::unique_lock lock(_mutex);
    // `_busy` is needed because WriteNext takes the file off the queue before it writes it.
    _done.wait(lock, [&] { return _order.empty() && !_busy; });
    return _failed.empty();
}

std::optional<bool> DurableWriter::Landed(const std::filesystem::path& file) const {
    const std::string key = file.string();
    std::lock_guard lock(_mutex);
    if (!Idle(key)) return std::nullopt;
    return !_failed.count(key);
}

uint64_t DurableWriter::WritesDone() const {
    std::lock_guard lock(_mutex);
    return _writes;
}

void DurableWriter::Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [&] { return _stopping || !_order.empty(); });
        // Stopping drains the queue first: nothing handed over is dropped.
        if (_order.empty()) return;
        WriteNext(lock);
    }
}

// Needs a file waiting in `_order`. While the lock is released, a newer text for the same file can
// be queued; it is a new entry and is written after this one.
void DurableWriter::WriteNext(std::unique_lock<std::mutex>& lock) {
    _writing = std::move(_order.front());
    _order.pop_front();
    auto node = _pending.extract(_writing);
    Job job = std::move(node.mapped());
    _busy = true;
    const std::filesystem::path file = _writing;
    lock.unlock();

    if (job.createFolders && file.has_parent_path()) {
        std::error_code ec;
        // An error here is not reported by itself; the write below still runs and its result
        // decides.
        std::filesystem::create_directories(file.parent_path(), ec);
    }
    const AtomicWriteFailure failure = TryWriteFileAtomically(file, job.text);
    if (failure != AtomicWriteFailure::None && job.onFailure) {
        try {
            job.onFailure(failure);
        } catch (...) {
            // A report that fails must not end the writer; the result below still tells.
        }
    }

    // The result is recorded before `_busy` clears, under one lock, so a woken Flush reads the
    // outcome of this write.
    lock.lock();
    if (failure == AtomicWriteFailure::None) _failed.erase(_writing);
    else _failed.insert(_writing);
    ++_writes;
    _busy = false;
    _done.notify_all();
}

} // namespace Tolvan::Platform
