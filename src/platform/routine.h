#pragma once
// Timed routines on C++20 coroutines. A routine runs on a component and stops when that component's
// object is deactivated or destroyed, or through its handle. It can wait one frame, scaled seconds,
// unscaled seconds, until a condition, or for another routine.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Tolvan::Platform {

class Component;
class Time;

struct NextFrame {};
struct WaitSeconds {
    float seconds;
};
struct WaitUnscaledSeconds {
    float seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};

// The result of an asynchronous call, filled in later on the main thread. `co_await` it in a routine.
template <class T>
class Future {
public:
    Future() : state_(std::make_shared<State>()) {}
    void Set(T value) {
        state_->value = std::move(value);
    }
    bool Ready() const { return state_->value.has_value(); }
    const T& Get() const { return *state_->value; }

private:
    struct State {
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

class Routine {
public:
    enum class WaitKind : uint8_t { None, Frame, Scaled, Unscaled, Until, Child };
    struct promise_type {
        WaitKind kind = WaitKind::None;
        double wakeAt = 0; // seconds to wait until the scheduler reads its clock, then the clock's time
        bool timed = false; // wakeAt and frame are set from the scheduler's clock
        uint64_t frame = 0;
        std::function<bool()> until;
        std::coroutine_handle<promise_type> child;
        bool done = false;

        // Frames are recycled: a routine started again and again (a sound's wait for its end) costs no
        // heap allocation once a frame of its size has been freed.
        static void* operator new(std::size_t size);
        static void operator delete(void* frame, std::size_t size) noexcept;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept {
            done = true;
            return {};
        }
        void return_void() {}
        void unhandled_exception();

        std::suspend_always await_transform(NextFrame);
        std::suspend_always await_transform(WaitSeconds w);
        std::suspend_always await_transform(WaitUnscaledSeconds w);
        std::suspend_always await_transform(WaitUntil w);
        std::suspend_always await_transform(Routine&& child);
        template <class T>
        auto await_transform(Future<T> f) {
            struct Awaiter {
                Future<T> f;
                bool await_ready() const { return f.Ready(); }
                void await_suspend(std::coroutine_handle<>) {}
                const T& await_resume() const { return f.Get(); }
            };
            kind = WaitKind::Until;
            until = [f] { return f.Ready(); };
            return Awaiter{f};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() {
        auto h = h_;
        h_ = {};
        return h;
    }

private:
    Handle h_;
};

// Runs a routine that waits only for frames through to its end at once, its waits passed over (a
// build in steps, done whole).
void RunToEnd(Routine r);

// Refers to one started routine; stopping through a handle of a finished routine does nothing.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(uint64_t id) : id_(id) {}
    bool Valid() const { return id_ != 0; }
    uint64_t Id() const { return id_; }
    void Reset() { id_ = 0; }

private:
    uint64_t id_ = 0;
};

// Runs the routines once a frame, after the per-frame updates.
class RoutineScheduler {
public:
    // Waits are measured on `clock` (its world's).
    explicit RoutineScheduler(const Time& clock) : clock_(clock) {}
    ~RoutineScheduler();
    RoutineHandle Start(Component* owner, Routine r);
    void Stop(uint64_t id);
    void StopAll(Component* owner);
    bool IsRunning(uint64_t id) const;
    void Tick();
    size_t Count() const;
    void Clear();

private:
    struct Entry {
        Routine::Handle h;
        Component* owner;
        uint64_t id;
        uint64_t parentId; // a parent waits for this child
        bool stopped;
    };
    bool Ready(Routine::promise_type& p) const;
    void Resume(Entry e);
    void MarkStopped(uint64_t id);
    void Sweep();
    const Time& clock_;
    std::vector<Entry> entries_;
    uint64_t nextId_ = 0;
    int busy_ = 0; // >0 while routine code runs: frames are destroyed only after it returns
};

} // namespace Tolvan::Platform
