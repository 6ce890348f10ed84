/*
 * Keeps posted callables in one queue under a mutex until the main thread takes them.
 */
#include "platform/main_thread.h"

namespace Tolvan::Platform {
namespace {
std::mutex g_mutex;
std::vector<std::function<void()>> g_pending;
}

void MainThread::Post(std::function<void()> work) {
    std::lock_guard lock(g_mutex);
    g_pending.push_back(std::move(work));
}

void MainThread::RunPending() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(g_mutex);
        // Taking the whole batch lets the work run unlocked: a callable may Post again, and that
        // work waits for the next call.
        batch.swap(g_pending);
    }
    for (auto& w : batch) w();
}

void MainThread::Clear() {
    std::lock_guard lock(g_mutex);
    g_pending.clear();
}

size_t MainThread::PendingCount() {
    std::lock_guard lock(g_mutex);
    return g_pending.size();
}

} // namespace Tolvan::Platform
