/*
 * Runs coroutines as game routines: each runs until it awaits something, and Tick resumes it once
 * that wait is over. An await only notes the kind of wait in the promise; Resume, which knows the
 * clock, turns it into a wake time and starts an awaited child as an entry of its own. Ending or
 * stopping a routine only marks it, and Sweep destroys marked frames when no routine is executing.
 * Frame memory is recycled per thread through a small stock.
 */
#include "platform/routine.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "platform/log.h"
#include "platform/time.h"

namespace Tolvan::Platform {

namespace {

// Freed routine frames by size class (64-byte steps), per thread. Sanitized builds skip the reuse
// so that a frame used after its routine ended is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kRecycleFrames = false;
#else
constexpr bool kRecycleFrames = true;
#endif
constexpr std::size_t kFrameStep = 64;
constexpr std::size_t kFrameClasses = 16;   // frames up to 1 KiB are kept
constexpr std::size_t kFramesPerClass = 64; // at most this many of each size wait for reuse

struct FrameStock {
    std::vector<void*> free[kFrameClasses];
    bool alive = true;
    ~FrameStock() {
        alive = false;
        for (auto& list : free)
            for (void* p : list) ::operator delete(p);
    }
};
thread_local FrameStock t_frames;

// Rounds up to 64-byte steps: 1 to 64 bytes is class 0, 130 is class 2, 1024 is class 15, the last
// one kept.
std::size_t FrameClass(std::size_t size) { return (size + kFrameStep - 1) / kFrameStep - 1; }

} // namespace

void* Routine::promise_type::operator new(std::size_t size) {
    const std::size_t c = FrameClass(size);
    if (kRecycleFrames && c < kFrameClasses) {
        auto& list = t_frames.free[c];
        if (!list.empty()) {
            void* p = list.back();
            list.pop_back();
            return p;
        }
        if (list.capacity() == 0) list.reserve(kFramesPerClass);
        // Allocated at the full size of the class, not `size`, so that any later frame of the
        // class fits in it.
        return ::operator new((c + 1) * kFrameStep);
    }
    return ::operator new(size);
}

void Routine::promise_type::operator delete(void* frame, std::size_t size) noexcept {
    const std::size_t c = FrameClass(size);
    if (kRecycleFrames && c < kFrameClasses && t_frames.alive) {
        auto& list = t_frames.free[c];
        // Capacity is the limit here. push_back therefore never grows the list and cannot throw in
        // this noexcept function, and a thread that never allocated this class frees the frame
        // directly.
        if (list.size() < list.capacity()) {
            list.push_back(frame);
            return;
        }
    }
    ::operator delete(frame);
}

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        Log::Errorf("A routine stopped on an unhandled exception: {}", e.what());
    } catch (...) {
        Log::Error("A routine stopped on an unhandled exception of an unknown kind");
    }
    // Marked done, the routine is swept like one that ended normally, and a waiting parent goes
    // on.
    done = true;
}

std::suspend_always Routine::promise_type::await_transform(NextFrame) {
    kind = WaitKind::Frame;
    timed = false;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitSeconds w) {
    kind = WaitKind::Scaled;
    // Still a duration here; Resume adds the clock's present time to it because `timed` is false.
    wakeAt = w.seconds;
    timed = false;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUnscaledSeconds w) {
    kind = WaitKind::Unscaled;
    wakeAt = w.seconds;
    timed = false;
    return {};
}
std::suspend_always Routine::promise_type::await_transform(WaitUntil w) {
    kind = WaitKind::Until;
    until = std::move(w.condition);
    return {};
}
std::suspend_always Routine::promise_type::await_transform(Routine&& c) {
    kind = WaitKind::Child;
    child = c.Release();
    return {};
}

// Waits are not honoured: the routine is resumed again straight away, whatever it awaited.
void RunToEnd(Routine r) {
    Routine::Handle h = r.Release();
    if (!h) return;
    while (!h.promise().done) h.resume();
    h.destroy();
}

RoutineScheduler::~RoutineScheduler() { Clear(); }

RoutineHandle RoutineScheduler::Start(Component* owner, Routine r) {
    Entry e{r.Release(), owner, ++nextId_, 0, false};
    if (!e.h) return {};
    entries_.push_back(e);
    // A routine runs up to its first wait at once, like a call.
    Resume(e);
    Sweep();
    return RoutineHandle(e.id);
}

bool RoutineScheduler::Ready(Routine::promise_type& p) const {
    switch (p.kind) {
    case Routine::WaitKind::None: return true;
    case Routine::WaitKind::Frame: return clock_.FrameCount() > p.frame;
    case Routine::WaitKind::Scaled: return clock_.TimeSinceStart() >= p.wakeAt - 1e-9;
    case Routine::WaitKind::Unscaled: return clock_.UnscaledTime() >= p.wakeAt - 1e-9;
    // The condition is asked at each Tick while the routine waits; an empty one never wakes it.
    case Routine::WaitKind::Until: return p.until && p.until();
    case Routine::WaitKind::Child: return false; // woken when its child ends
    }
    return true;
}

// Takes the entry by value, since the routine may start others and so move the storage of
// `entries_`.
void RoutineScheduler::Resume(Entry e) {
    auto& p = e.h.promise();
    p.kind = Routine::WaitKind::None;
    p.until = nullptr;
    // A count, not a flag, because a routine can call Start and so nest another Resume inside its
    // own.
    ++busy_;
    e.h.resume();
    --busy_;
    if (!p.done && !p.timed) {
        // The wait just begun counts from now on this scheduler's clock.
        p.timed = true;
        if (p.kind == Routine::WaitKind::Frame) p.frame = clock_.FrameCount();
        if (p.kind == Routine::WaitKind::Scaled) p.wakeAt += clock_.TimeSinceStart();
        if (p.kind == Routine::WaitKind::Unscaled) p.wakeAt += clock_.UnscaledTime();
    }
    // Child entries are added after their parent, so a parent woken here goes on at the next Tick,
    // not in this pass.
    if (p.done) {
        // Wake a parent that waited for this routine.
        if (e.parentId)
            for (auto& q : entries_)
                if (q.id == e.parentId && !q.stopped) q.h.promise().kind = Routine::WaitKind::None;
        return;
    }
    if (p.kind == Routine::WaitKind::Child && p.child) {
        Entry c{p.child, e.owner, ++nextId_, e.id, false};
        p.child = {};
        entries_.push_back(c);
        Resume(c);
    }
}

void RoutineScheduler::Tick() {
    // Routines started during this pass run their first step at Start and wait for the next frame.
    const size_t n = entries_.size();
    for (size_t i = 0; i < n; ++i) {
        Entry e = entries_[i];
        if (e.stopped) continue;
        auto& p = e.h.promise();
        if (p.done || !Ready(p)) continue;
        Resume(e);
    }
    Sweep();
}

void RoutineScheduler::MarkStopped(uint64_t id) {
    for (auto& e : entries_) {
        if (e.id == id && !e.stopped) {
            e.stopped = true;
            // A child dies with its parent.
            for (auto& c : entries_)
                if (c.parentId == id) MarkStopped(c.id);
        }
    }
}

void RoutineScheduler::Sweep() {
    // A routine may stop itself, and its frame must outlive the code still running in it; the
    // outermost Tick or Start sweeps later.
    if (busy_ > 0) return;
    size_t out = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        Entry& e = entries_[i];
        if (e.stopped || e.h.promise().done) {
            e.h.destroy();
            continue;
        }
        // Survivors move down in order, which keeps parents before their children.
        entries_[out++] = e;
    }
    entries_.resize(out);
}

void RoutineScheduler::Stop(uint64_t id) {
    MarkStopped(id);
    Sweep();
}

void RoutineScheduler::StopAll(Component* owner) {
    // Children carry their parent's owner, so they match here as well.
    for (auto& e : entries_)
        if (e.owner == owner) MarkStopped(e.id);
    Sweep();
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& e) { return e.id == id && !e.stopped && !e.h.promise().done; });
}

size_t RoutineScheduler::Count() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return !e.stopped && !e.h.promise().done; }));
}

void RoutineScheduler::Clear() {
    for (auto& e : entries_) e.h.destroy();
    entries_.clear();
}

} // namespace Tolvan::Platform
