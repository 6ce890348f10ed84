#pragma once
// Work handed back to the main thread: other threads post callables, the frame loop runs them
// at its fixed point (after the asset completions), in the order they were posted.
#include <functional>
#include <mutex>
#include <vector>

namespace Tolvan::Platform {

class MainThread {
public:
    // Safe from any thread.
    static void Post(std::function<void()> work);
    // Runs everything posted so far; called by the frame loop on the main thread.
    static void RunPending();
    // Drops everything not yet run (engine shutdown).
    static void Clear();
    static size_t PendingCount();
};

} // namespace Tolvan::Platform
