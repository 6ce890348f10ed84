/*
 * Animates values over time through handles that hold a slot index and a generation, while the
 * slots themselves live in one pool. Once installed in a world, a hook in its afterUpdate list
 * runs the update pass: it takes the frame time from that world's clock, uses up delays, reads
 * start values, then advances plain tweens directly and sequences by sweeping a playhead over
 * their sorted steps. User callables may kill, restart or create tweens, so the code around them
 * keeps a Busy open and compares the slot's generation afterwards. A tween added to a sequence
 * leaves the free-standing list and is driven by that sequence alone. The pool has no lock, so
 * calls must come from one thread.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;
constexpr float kBackInOut = kBack * 1.525f;
constexpr int kMaxLoopsPerFrame = 1000; // loops of a very short sequence beyond this are dropped
constexpr uint32_t kChunkShift = 8;
// 256 slots to a chunk: the low 8 bits of an index pick the slot, the bits above pick the chunk.
constexpr uint32_t kChunk = 1u << kChunkShift;
constexpr double kBeforeStart = -1.0; // a playhead before every step: rewinds all of them
constexpr double kAfterEnd = std::numeric_limits<double>::max(); // past every step: ends all of them

enum class SlotKind : uint8_t { Value, Sequence };

// One entry of a sequence's timeline: a tween (gen != 0) or a callable (gen == 0).
struct Step {
    uint32_t index = 0;
    // The child's generation when it was added. If the child is killed on its own, the lookup
    // fails and the step is passed over while the sequence goes on.
    uint32_t gen = 0;
    float start = 0;
    float span = 0;
    float end = 0; // start + span, the one value every comparison with the end uses
    uint8_t state = 0; // 0 not reached (or rewound before its start), 1 under way, 2 at its end
    std::function<void()> call;
};

struct Slot {
    // Raised by each kill, so handles, live entries and steps that remember the old number stop
    // matching. It is never 0, which marks an empty handle or a callable step.
    uint32_t gen = 1;
    bool alive = false;
    bool playing = false;
    // Once set, the start value, the steps and membership in a sequence are fixed. A restart does
    // not clear it.
    bool started = false; // start value read
    bool complete = false;
    bool autoKill = true;
    bool ignoreTimeScale = false;
    // Set by Place and not undone. The handle's own Play, Pause, Restart, Kill and Complete then
    // do nothing, because the parent's playhead decides.
    bool inSequence = false;
    // Needed beside the weak pointer: an empty weak pointer also reports expired, so an ownerless
    // tween would otherwise look dead.
    bool hasOwner = false;
    bool hasStart = false; // start value given, not read from the target
    SlotKind kind = SlotKind::Value;
    int type = kTweenNone;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::Restart;
    int loops = 1; // negative: endless
    int cycle = 0; // current loop
    double pos = 0; // seconds into the current loop (double: sums of frame times reach whole durations)
    float duration = 0;
    float delay = 0;
    // Counts down from delay before the tween starts; it is refilled on a restart and emptied when
    // the tween is completed by hand.
    double delayLeft = 0;
    float jumpHeight = 0;
    int jumps = 0;
    glm::vec4 start{0};
    glm::vec4 end{0};
    std::weak_ptr<const void> owner;
    // Lets the owner's tweens be found by number; the weak pointer only answers whether the owner
    // still lives.
    uint64_t ownerId = 0;
    std::function<void(const glm::vec4&)> set;
    std::function<glm::vec4()> get;
    std::function<void()> onUpdate;
    std::function<void()> onComplete;
    std::vector<Step> steps; // sequences: sorted by start, insertion order among equal starts
    float insertAt = 0;      // sequences: where Join places the next step
};

// An entry of the update list. The index alone is not enough, because a slot may be killed and
// reused before the list is next cleaned.
struct LiveRef {
    uint32_t index;
    uint32_t gen;
};

// Negative, NaN and infinite times all become 0, so durations, delays and step starts can be
// compared and added without further checks.
float CleanTime(float t) { return (t > 0 && std::isfinite(t)) ? t : 0.0f; }

// The glm constructor takes w first while the vec4 keeps x, y, z, w, so the order has to be
// swapped here and back in FromQuat.
glm::quat ToQuat(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
glm::vec4 FromQuat(const glm::quat& q) { return {q.x, q.y, q.z, q.w}; }

// The slots live in fixed-size chunks that never move, so a slot stays where it is while user
// callables run (they may create tweens). Killed slots keep their callables until no user code is
// running, so a callable that kills its own tween is not destroyed under its feet.
class Pool {
public:
    // Index 700, for example, is slot 188 of chunk 2 (700 = 2 * 256 + 188). There is no range
    // check; Get does that for handles.
    Slot& At(uint32_t i) { return chunks_[i >> kChunkShift][i & (kChunk - 1)]; }
    uint32_t Count() const { return count_; }

    Slot* Get(uint32_t i, uint32_t gen) {
        if (gen == 0 || i >= count_) return nullptr;
        Slot& s = At(i);
        return (s.alive && s.gen == gen) ? &s : nullptr;
    }

    // Takes the most recently freed slot, or grows by one chunk when all are full. Neither moves
    // an existing slot, so references held by callers further up the stack stay valid. The slot
    // keeps the generation it was freed with.
    uint32_t Alloc() {
        uint32_t i;
        if (!free_.empty()) {
            i = free_.back();
            free_.pop_back();
        } else {
            if (count_ == chunks_.size() * kChunk) chunks_.push_back(std::make_unique<Slot[]>(kChunk));
            i = count_++;
        }
        At(i).alive = true;
        return i;
    }

    void Kill(uint32_t i);
    void Flush();

    int depth = 0; // user code or a pass over the tweens is running
    // Stops a callable from starting a second pass inside the first, and keeps KillAll from
    // emptying the list being walked.
    bool updating = false;
    // The live list holds entries that were killed or moved into a sequence; the pass removes them
    // in one go at its end.
    bool liveDirty = false;
    Ease defaultEase = Ease::OutQuad;
    World* world = nullptr; // the world installed in: its clock advances the tweens
    std::weak_ptr<const void> worldLife;
    std::vector<LiveRef> live; // free-standing tweens and sequences, in creation order

private:
    std::vector<std::unique_ptr<Slot[]>> chunks_;
    uint32_t count_ = 0;
    std::vector<uint32_t> free_;
    // Slots that are dead but not yet emptied. They cannot be handed out again until Flush has
    // moved them to free_.
    std::vector<uint32_t> pendingFree_;
    // The batch Flush is working through, kept as a member so that its memory is reused.
    std::vector<uint32_t> flushing_;
    bool inFlush_ = false;
};

// Never destroyed: tweens may outlive every world, and their callables must not be torn down
// after the objects they capture at program exit.
Pool& P() {
    static Pool* pool = new Pool;
    return *pool;
}

// Marks a stretch where user code may run; leaving the outermost one frees killed slots.
struct Busy {
    Busy() { ++P().depth; }
    ~Busy() {
        Pool& p = P();
        if (--p.depth == 0) p.Flush();
    }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
};

// Ends a tween for all handles at once but leaves its callables in place until the outermost Busy
// closes. No completion callback runs here. Killing a dead slot does nothing.
void Pool::Kill(uint32_t i) {
    Busy busy;
    Slot& s = At(i);
    if (!s.alive) return;
    s.alive = false;
    s.playing = false;
    // Wraps past 0, since generation 0 must never match a slot.
    if (++s.gen == 0) s.gen = 1;
    // A sequence takes its remaining steps with it. The new generation is already set, and each
    // child is looked up first, so those killed earlier are skipped.
    for (const Step& st : s.steps)
        if (st.gen && Get(st.index, st.gen)) Kill(st.index);
    pendingFree_.push_back(i);
    liveDirty = true;
}

void Pool::Flush() {
    if (inFlush_) return;
    inFlush_ = true;
    ++depth; // kills from destructors of captured objects wait for the next round
    // Destroying a captured object may kill further tweens; they gather in pendingFree_ and the
    // loop takes them as the next batch.
    while (!pendingFree_.empty()) {
        std::swap(pendingFree_, flushing_);
        for (uint32_t i : flushing_) {
            Slot& s = At(i);
            const uint32_t gen = s.gen;
            Slot old = std::move(s); // the callables die at the end of this scope, with the slot clean
            s = Slot{};
            // The raised generation must survive the reset, or an old handle could match the next
            // tween in this slot.
            s.gen = gen;
            // Freed before old is destroyed: a destructor that creates a tween may get this very
            // slot, which is already blank.
            free_.push_back(i);
        }
        flushing_.clear();
    }
    --depth;
    inFlush_ = false;
}

bool OwnerDead(const Slot& s) { return s.hasOwner && s.owner.expired(); }

// The value of a tween at raw progress `u` of loop `cycle`.
glm::vec4 ValueAt(const Slot& s, int cycle, float u) {
    // Flipped before easing, so a backward loop retraces the forward curve exactly instead of
    // easing afresh from the far end.
    if (s.loopType == LoopType::Yoyo && (cycle & 1)) u = 1.0f - u;
    const float e = EaseValue(s.ease, u);
    const bool incremental = s.loopType == LoopType::Incremental && cycle > 0;
    if (s.type == kTweenQuat) {
        glm::quat a = ToQuat(s.start), b = ToQuat(s.end);
        // The turn from start to end is applied once more for each finished loop, as an axis and
        // an angle: a 90 degree tween in loop 2 runs from 180 to 270 degrees beyond its start.
        if (incremental) {
            const glm::quat d = b * glm::inverse(a);
            const float angle = glm::angle(d);
            // A turn of almost nothing has no usable axis, so the ends are left as they are.
            if (angle > 1e-6f) {
                const glm::quat dk = glm::angleAxis(angle * static_cast<float>(cycle), glm::axis(d));
                a = dk * a;
                b = dk * b;
            }
        }
        return FromQuat(glm::normalize(glm::slerp(a, b, e)));
    }
    glm::vec4 a = s.start, b = s.end;
    if (incremental) {
        // Both ends move on by the whole distance per finished loop: from 0 to 10 in loop 2 gives
        // 20 to 30.
        const glm::vec4 d = (b - a) * static_cast<float>(cycle);
        a += d;
        b += d;
    }
    glm::vec4 v = a + (b - a) * e;
    if (s.jumps > 0) {
        // The eased progress is spread over the jumps and each fraction f follows the arc 4f(1 -
        // f), which is 0 at both ends and 1 in the middle. With 2 jumps, e = 0.25 gives phase 0.5
        // and adds the full height. The clamp is for eases that overshoot 0..1.
        const float phase = std::clamp(e, 0.0f, 1.0f) * static_cast<float>(s.jumps);
        float f = phase - std::floor(phase);
        if (phase >= static_cast<float>(s.jumps)) f = 0;
        v.y += 4.0f * s.jumpHeight * f * (1.0f - f);
    }
    return v;
}

// A tween without duration has no middle: it stands at its end unless it is being rewound, when it
// shows its start.
float Progress(const Slot& s, double pos, bool rewound) {
    if (s.duration > 0) return static_cast<float>(std::clamp(pos / s.duration, 0.0, 1.0));
    return rewound ? 0.0f : 1.0f;
}

// Writes the tween's value; false when the tween died or its owner did meanwhile.
bool Write(uint32_t i, Slot& s, bool rewound) {
    if (s.type == kTweenNone || !s.set) return true;
    const uint32_t gen = s.gen;
    s.set(ValueAt(s, s.cycle, Progress(s, s.pos, rewound)));
    // The setter is user code and may have killed this tween. The slot's memory is still there
    // because of the open Busy, but callers must stop touching its state.
    if (s.gen != gen) return false;
    // The setter may also have destroyed the owner; the tween is killed before another callable
    // can use it.
    if (OwnerDead(s)) {
        P().Kill(i);
        return false;
    }
    return true;
}

bool CallUpdate(uint32_t i, Slot& s) {
    if (!s.onUpdate) return true;
    const uint32_t gen = s.gen;
    s.onUpdate();
    if (s.gen != gen) return false;
    if (OwnerDead(s)) {
        P().Kill(i);
        return false;
    }
    return true;
}

// Reads the start value when the tween first plays.
bool Startup(uint32_t i, Slot& s) {
    // Set before the getter runs, so calls made from inside it already see the tween as started.
    s.started = true;
    // Nothing to read for sequences, for pure timers, when the start was given, or without a
    // getter; the start then stays as stored.
    if (s.kind != SlotKind::Value || s.type == kTweenNone || s.hasStart || !s.get) return true;
    const uint32_t gen = s.gen;
    const glm::vec4 v = s.get();
    if (s.gen != gen) return false;
    if (OwnerDead(s)) {
        P().Kill(i);
        return false;
    }
    s.start = v;
    return true;
}

// Marks the tween done before telling the user, so the callback sees it complete and may restart
// or kill it.
void Finish(uint32_t i, Slot& s) {
    const uint32_t gen = s.gen;
    s.complete = true;
    s.playing = false;
    if (s.onComplete) {
        if (OwnerDead(s)) {
            P().Kill(i);
            return;
        }
        s.onComplete();
        if (s.gen != gen) return;
    }
    // A callback that restarted the tween has cleared complete, and so keeps it from being killed
    // here. Without autoKill it stays in its slot, finished, until it is killed or restarted.
    if (s.autoKill && s.complete) P().Kill(i);
}

// Declared ahead because MoveStep and Sweep call each other for nested sequences.
bool Sweep(uint32_t i, Slot& s, double q0, double q1, bool calls);

// Puts a sequence step at `local` seconds into its span.
void MoveStep(const Step& st, double local, bool rewound, bool calls) {
    Pool& p = P();
    Slot* c = p.Get(st.index, st.gen);
    if (!c) return;
    const uint32_t ci = st.index;
    Slot& s = *c;
    const uint32_t gen = s.gen;
    // A step whose owner died is removed alone; the rest of the sequence plays on.
    if (OwnerDead(s)) {
        p.Kill(ci);
        return;
    }
    if (!s.started && !Startup(ci, s)) return;
    if (s.kind == SlotKind::Sequence) {
        // A nested sequence keeps its last position in pos and is swept from there, with a target
        // beyond either end so that steps lying exactly on the edge are included.
        const double q0 = s.pos;
        s.pos = local;
        const double q1 = rewound ? kBeforeStart : (local >= st.span ? kAfterEnd : local);
        if (!Sweep(ci, s, q0, q1, calls)) return;
    } else {
        // At its end a looping step stands at the end of its last loop, not at the start of one
        // more, which the division below would give.
        if (local >= st.span && !rewound) {
            s.cycle = std::max(0, s.loops - 1);
            s.pos = s.duration;
        } else if (s.duration > 0) {
            // Finds the loop by division: duration 2 with 3 loops at local 5 gives loop 2 and
            // position 1.
            const int c0 = static_cast<int>(std::floor(local / s.duration));
            s.cycle = std::clamp(c0, 0, std::max(0, s.loops - 1));
            s.pos = std::clamp(local - static_cast<double>(s.cycle) * s.duration, 0.0, static_cast<double>(s.duration));
        } else {
            s.cycle = rewound ? 0 : std::max(0, s.loops - 1);
            s.pos = 0;
        }
        if (!Write(ci, s, rewound)) return;
        if (calls && !CallUpdate(ci, s)) return;
    }
    if (local >= st.span && !rewound) {
        if (!s.complete) {
            s.complete = true;
            if (calls && s.onComplete) {
                s.onComplete();
                if (s.gen != gen) return;
            }
        }
    } else {
        // Cleared whenever the playhead is short of the end, so a looping or restarted sequence
        // reports this step's completion again.
        s.complete = false;
    }
}

// Moves a sequence's playhead from q0 to q1 within one loop, forwards or backwards. Backwards moves
// run no callables. False when the sequence died meanwhile.
bool Sweep(uint32_t i, Slot& s, double q0, double q1, bool calls) {
    const uint32_t gen = s.gen;
    // Asked after each user callable. Once it is true, the references to s and its steps must not
    // be used any more.
    auto gone = [&] {
        if (s.gen != gen) return true;
        if (OwnerDead(s)) {
            P().Kill(i);
            return true;
        }
        return false;
    };
    // q0 only decides the direction. Which steps still need work is read from their state, so no
    // step is missed however far the playhead jumps.
    if (q1 >= q0) {
        for (size_t k = 0; k < s.steps.size(); ++k) {
            Step& st = s.steps[k];
            // Steps are sorted by start, so none after this one has been reached either.
            if (st.start > q1) break;
            if (st.state == 2) continue;
            if (st.gen == 0) {
                // Marked before the call, so a callable runs once per forward pass even if it
                // calls back into the sequence.
                st.state = 2;
                if (calls && st.call) {
                    st.call();
                    if (gone()) return false;
                }
                continue;
            }
            // A step passed in one jump is put exactly at its end: for a step from 1 to 3, the
            // playhead at 2.5 gives local 1.5 and at 10 gives 2.
            const double local = q1 >= st.end ? st.span : q1 - st.start;
            st.state = q1 >= st.end ? 2 : 1;
            MoveStep(st, local, false, calls);
            if (gone()) return false;
        }
    } else {
        // Walked from last to first, so where several steps move the same target, the earliest one
        // has the final word when rewinding.
        for (size_t k = s.steps.size(); k-- > 0;) {
            Step& st = s.steps[k];
            if (st.state == 0) continue;
            if (st.gen == 0) {
                // Only re-arms the callable for the next forward pass; it does not run.
                if (q1 <= st.start) st.state = 0;
                continue;
            }
            if (st.state == 2 && st.end <= q1) continue; // still at its end
            // For a step from 1 to 3, going back to 2 gives local 1 and state 1; going back to 1
            // or less puts it at its start with state 0.
            const bool before = q1 <= st.start;
            const bool atEnd = !before && q1 >= st.end;
            const double local = before ? 0.0 : (atEnd ? st.span : q1 - st.start);
            st.state = before ? 0 : (atEnd ? 2 : 1);
            MoveStep(st, local, before, false);
            if (gone()) return false;
        }
    }
    return true;
}

// The timeline position of a sequence at `pos` seconds into loop `cycle` (yoyo loops run backwards
// every other time).
double Q(const Slot& s, int cycle, double pos) {
    return (s.loopType == LoopType::Yoyo && (cycle & 1)) ? s.duration - pos : pos;
}

// Where loop `cycle` of a sequence ends: past every step, or before them for a backward loop.
double EndQ(const Slot& s, int cycle) { return (s.loopType == LoopType::Yoyo && (cycle & 1)) ? 0.0 : kAfterEnd; }

void AdvanceLeaf(uint32_t i, Slot& s, double dt) {
    bool final = false;
    const double d = s.duration;
    // Without duration all loops end in the same frame; an endless one stays alive and writes its
    // end value on every pass.
    if (!(d > 0)) {
        if (s.loops >= 0) {
            s.cycle = s.loops - 1;
            final = true;
        }
        s.pos = 0;
    } else {
        s.pos += dt;
        if (s.pos >= d) {
            // One long frame may cross several loops. With duration 0.5, 3 loops and pos 0.4, a
            // step of 0.7 gives 1.1: loop 2 at about 0.1, not finished. A step of 1.2 gives 1.6
            // and ends the tween at pos 0.5.
            const double k = std::floor(s.pos / d);
            if (s.loops >= 0) {
                const int left = s.loops - 1 - s.cycle;
                // The remaining loops are used up; what is left over decides between being inside
                // the last loop and being past its end.
                if (k >= static_cast<double>(left)) {
                    s.cycle += left;
                    s.pos -= static_cast<double>(left) * d;
                    if (s.pos >= d) {
                        s.pos = d;
                        final = true;
                    }
                } else {
                    s.cycle += static_cast<int>(k);
                    s.pos -= k * d;
                }
            } else {
                // Capped so that the cast to int stays in range when the duration is tiny against
                // the frame time.
                s.cycle += static_cast<int>(std::min(k, 1e6));
                s.pos = std::fmod(s.pos, d);
            }
            // Subtracting whole loops may round to slightly below zero.
            s.pos = std::max(s.pos, 0.0);
        }
    }
    // Value first, then onUpdate, then completion, so each callback finds the target already
    // moved. Any of them may end the tween, which stops the rest.
    if (!Write(i, s, false)) return;
    if (!CallUpdate(i, s)) return;
    if (final) Finish(i, s);
}

void AdvanceSequence(uint32_t i, Slot& s, double dt) {
    bool final = false;
    const double d = s.duration;
    if (!(d > 0)) {
        if (!Sweep(i, s, 0, kAfterEnd, true)) return;
        if (s.loops >= 0) {
            s.cycle = s.loops - 1;
            final = true;
        }
    } else {
        double p0 = s.pos;
        double p = s.pos + dt;
        int guard = 0;
        // Each loop is played to its end before the next begins, so callables of loops that fit
        // inside one frame still run in order. The last loop of a finite sequence is left to the
        // code below.
        while (p >= d && (s.loops < 0 || s.cycle < s.loops - 1)) {
            if (!Sweep(i, s, Q(s, s.cycle, p0), EndQ(s, s.cycle), true)) return;
            p -= d;
            p0 = 0;
            ++s.cycle;
            s.pos = 0;
            // Other loop types start again from the beginning, so the steps are silently rewound.
            // A yoyo leaves them where they are and runs back over them.
            if (s.loopType != LoopType::Yoyo && !Sweep(i, s, d, kBeforeStart, false)) return;
            // Cuts the remaining time to less than one loop, which ends the while.
            if (++guard >= kMaxLoopsPerFrame) p = std::fmod(p, d);
        }
        if (s.loops >= 0 && s.cycle >= s.loops - 1 && p >= d) {
            p = d;
            final = true;
        }
        s.pos = p;
        // The last sweep goes to EndQ rather than to the duration itself, so rounding cannot leave
        // a final step unfinished.
        if (!Sweep(i, s, Q(s, s.cycle, p0), final ? EndQ(s, s.cycle) : Q(s, s.cycle, p), true)) return;
    }
    if (!CallUpdate(i, s)) return;
    if (final) Finish(i, s);
}

// Jumps to the final state without playing the time between. calls governs only the callables of
// the steps; the tween's own onComplete runs through Finish in either case.
void CompleteSlot(uint32_t i, bool calls) {
    Busy busy;
    Pool& p = P();
    Slot& s = p.At(i);
    if (OwnerDead(s)) {
        p.Kill(i);
        return;
    }
    s.delayLeft = 0;
    if (!s.started && !Startup(i, s)) return;
    const bool finite = s.loops >= 0;
    if (s.kind == SlotKind::Value) {
        // An endless tween keeps its current loop and finishes at the end of that one.
        if (finite) s.cycle = s.loops - 1;
        s.pos = s.duration;
        if (!Write(i, s, false)) return;
    } else {
        const double d = s.duration;
        // Only the rest of the current loop is swept; callables of the loops skipped after it do
        // not run.
        if (!Sweep(i, s, Q(s, s.cycle, s.pos), EndQ(s, s.cycle), calls)) return;
        // A yoyo that ends in the other direction finishes at the other end of the timeline.
        if (finite && s.loopType == LoopType::Yoyo && ((s.loops - 1 - s.cycle) & 1))
            if (!Sweep(i, s, Q(s, s.cycle, d), EndQ(s, s.cycle + 1), calls)) return;
        if (finite) s.cycle = s.loops - 1;
        s.pos = d;
    }
    Finish(i, s);
}

// Goes back to the beginning and plays, delay included. The start value read the first time is
// kept, not read again, and a tween that never started has nothing to rewind.
void RestartSlot(uint32_t i) {
    Busy busy;
    Pool& p = P();
    Slot& s = p.At(i);
    if (OwnerDead(s)) {
        p.Kill(i);
        return;
    }
    s.complete = false;
    s.playing = true;
    s.delayLeft = s.delay;
    if (s.started) {
        if (s.kind == SlotKind::Sequence) {
            // Rewinds all steps that were reached, without callables, and leaves their state ready
            // for the next pass.
            if (!Sweep(i, s, kAfterEnd, kBeforeStart, false)) return;
            s.cycle = 0;
            s.pos = 0;
        } else {
            s.cycle = 0;
            s.pos = 0;
            Write(i, s, true);
        }
    } else {
        s.cycle = 0;
        s.pos = 0;
    }
}

// A plain function, so that Install can recognise its address among a world's hooks.
void RunTweens() { Tweens::Update(); }

} // namespace

// ---- easing ----

float EaseValue(Ease ease, float t) {
    // Also keeps the square roots of the circular eases from going negative. The result may still
    // leave 0..1: OutBack at t = 0.5 gives about 1.088.
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kPi * 0.5f);
    case Ease::OutSine: return std::sin(t * kPi * 0.5f);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return t * (2.0f - t);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: { const float u = 1.0f - t; return 1.0f - u * u * u; }
    case Ease::InOutCubic: { const float u = 1.0f - t; return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u; }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: { const float u = 1.0f - t; return 1.0f - u * u * u * u; }
    case Ease::InOutQuart: { const float u = 1.0f - t; return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * u * u * u * u; }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: { const float u = 1.0f - t; return 1.0f - u * u * u * u * u; }
    case Ease::InOutQuint: {
        const float u = 1.0f - t;
        return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - 16.0f * u * u * u * u * u;
    }
    // The formula alone gives 1/1024 at t = 0, so the exact end is returned separately; the other
    // two exponential eases do the same.
    case Ease::InExpo: return t <= 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f));
    case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t);
    case Ease::InOutExpo:
        if (t <= 0.0f) return 0.0f;
        if (t >= 1.0f) return 1.0f;
        return t < 0.5f ? 0.5f * std::exp2(20.0f * t - 10.0f) : 1.0f - 0.5f * std::exp2(-20.0f * t + 10.0f);
    case Ease::InCirc: return 1.0f - std::sqrt(1.0f - t * t);
    case Ease::OutCirc: { const float u = t - 1.0f; return std::sqrt(1.0f - u * u); }
    case Ease::InOutCirc: {
        const float u = 2.0f * t, w = 2.0f - 2.0f * t;
        return t < 0.5f ? 0.5f * (1.0f - std::sqrt(1.0f - u * u)) : 0.5f * (std::sqrt(1.0f - w * w) + 1.0f);
    }
    case Ease::InBack: return t * t * ((kBack + 1.0f) * t - kBack);
    case Ease::OutBack: { const float u = t - 1.0f; return u * u * ((kBack + 1.0f) * u + kBack) + 1.0f; }
    case Ease::InOutBack: {
        if (t < 0.5f) {
            const float u = 2.0f * t;
            return 0.5f * (u * u * ((kBackInOut + 1.0f) * u - kBackInOut));
        }
        const float u = 2.0f * t - 2.0f;
        return 0.5f * (u * u * ((kBackInOut + 1.0f) * u + kBackInOut) + 2.0f);
    }
    }
    return t;
}

// ---- handle ----

bool Tween::IsActive() const { return P().Get(index_, gen_) != nullptr; }

bool Tween::IsPlaying() const {
    const Slot* s = P().Get(index_, gen_);
    return s && s->playing && !s->complete;
}

bool Tween::IsComplete() const {
    const Slot* s = P().Get(index_, gen_);
    return s && s->complete;
}

int Tween::CompletedLoops() const {
    const Slot* s = P().Get(index_, gen_);
    if (!s) return 0;
    // cycle stops at the last loop's number, so a finished tween of 3 loops has cycle 2 and
    // answers 3.
    return (s->complete && s->loops >= 0) ? s->loops : s->cycle;
}

// Leaves out the delay. A dead handle gives 0, an endless tween infinity.
float Tween::Duration(bool includeLoops) const {
    const Slot* s = P().Get(index_, gen_);
    if (!s) return 0;
    if (!includeLoops) return s->duration;
    if (s->loops < 0) return std::numeric_limits<float>::infinity();
    return s->duration * static_cast<float>(s->loops);
}

Tween& Tween::SetEase(Ease ease) {
    if (Slot* s = P().Get(index_, gen_)) s->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    Slot* s = P().Get(index_, gen_);
    if (!s || s->inSequence) return *this;
    s->delay = CleanTime(seconds);
    // After the start a new delay counts only for the next Restart.
    if (!s->started) s->delayLeft = s->delay;
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    Slot* s = P().Get(index_, gen_);
    // Inside a sequence the step's span was worked out from the loop count when it was added, so
    // the count may no longer change.
    if (!s || s->inSequence) return *this;
    // Any negative count is stored as -1, and 0 becomes 1.
    s->loops = count < 0 ? -1 : std::max(count, 1);
    s->loopType = type;
    return *this;
}

Tween& Tween::SetIgnoreTimeScale(bool ignore) {
    // Read only for free-standing tweens; a step follows the time of its sequence.
    if (Slot* s = P().Get(index_, gen_)) s->ignoreTimeScale = ignore;
    return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
    if (Slot* s = P().Get(index_, gen_)) s->autoKill = autoKill;
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (Slot* s = P().Get(index_, gen_)) s->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (Slot* s = P().Get(index_, gen_)) s->onComplete = std::move(fn);
    return *this;
}

// Swaps the ends: with the target at 3 and a tween to 10, the target jumps to 10 at once and then
// moves to 3. Only possible before the tween has started.
Tween& Tween::From() {
    Pool& p = P();
    Slot* s = p.Get(index_, gen_);
    if (!s || s->kind != SlotKind::Value || s->type == kTweenNone || s->started) return *this;
    Busy busy;
    if (OwnerDead(*s)) {
        p.Kill(index_);
        return *this;
    }
    glm::vec4 current = s->start;
    if (!s->hasStart && s->get) {
        current = s->get();
        if (!p.Get(index_, gen_)) return *this;
    }
    s->start = s->end;
    s->end = current;
    s->hasStart = true;
    // Written now rather than on the first pass, so the old value does not show during a delay.
    Write(index_, *s, true);
    return *this;
}

Tween& Tween::SetStart(const glm::vec4& v, int type) {
    Pool& p = P();
    Slot* s = p.Get(index_, gen_);
    if (!s || s->kind != SlotKind::Value || s->started) return *this;
    // All types share one vec4, so a wrong type would go unnoticed and fill the wrong components.
    if (s->type != type) {
        Log::Warning("Tween: a start value of another type than the tween's is ignored");
        return *this;
    }
    Busy busy;
    if (OwnerDead(*s)) {
        p.Kill(index_);
        return *this;
    }
    s->start = v;
    s->hasStart = true;
    Write(index_, *s, true);
    return *this;
}

Tween& Tween::From(float value) { return SetStart({value, 0, 0, 0}, kTweenFloat); }
Tween& Tween::From(glm::vec2 value) { return SetStart({value, 0, 0}, kTweenVec2); }
Tween& Tween::From(glm::vec3 value) { return SetStart({value, 0}, kTweenVec3); }
Tween& Tween::From(glm::vec4 value) { return SetStart(value, kTweenVec4); }
Tween& Tween::From(glm::quat value) { return SetStart(FromQuat(value), kTweenQuat); }

void Tween::Play() {
    Slot* s = P().Get(index_, gen_);
    // A finished tween needs Restart; playing it would finish it a second time.
    if (s && !s->inSequence && !s->complete) s->playing = true;
}

void Tween::Pause() {
    Slot* s = P().Get(index_, gen_);
    if (s && !s->inSequence) s->playing = false;
}

void Tween::Restart() {
    Slot* s = P().Get(index_, gen_);
    if (s && !s->inSequence) RestartSlot(index_);
}

void Tween::Kill(bool complete) {
    Pool& p = P();
    Slot* s = p.Get(index_, gen_);
    if (!s || s->inSequence) return;
    Busy busy;
    if (complete && !s->complete) CompleteSlot(index_, false);
    // Completing may already have killed the tween through autoKill, so it is looked up again. One
    // that its callback restarted is killed all the same.
    if (p.Get(index_, gen_)) p.Kill(index_);
}

void Tween::Complete(bool withStepCallbacks) {
    Slot* s = P().Get(index_, gen_);
    if (!s || s->inSequence || s->complete) return;
    CompleteSlot(index_, withStepCallbacks);
}

// ---- sequence ----

bool Sequence::Place(float at, Tween t, bool moveInsertPoint) {
    Pool& p = P();
    Slot* s = p.Get(index_, gen_);
    if (!s || s->kind != SlotKind::Sequence) return false;
    if (s->started || s->inSequence) {
        Log::Warning("Tween: steps cannot be added to a sequence that has started or is inside another one");
        return false;
    }
    Slot* c = p.Get(t.index_, t.gen_);
    if (!c) return false;
    if (c == s || c->inSequence || c->started) {
        Log::Warning("Tween: only a tween that has not started and is in no sequence can be added to a sequence");
        return false;
    }
    if (c->loops < 0) {
        Log::Warning("Tween: an endless tween inside a sequence plays once");
        c->loops = 1;
    }
    if (c->kind == SlotKind::Sequence && c->loops > 1) {
        Log::Warning("Tween: a sequence inside a sequence plays once");
        c->loops = 1;
    }
    at = CleanTime(at);
    Step st;
    st.index = t.index_;
    st.gen = t.gen_;
    // The child's delay becomes part of its place: at 1 with delay 0.5, duration 2 and 3 loops it
    // starts at 1.5, spans 6 and ends at 7.5.
    st.start = at + c->delay;
    st.span = c->duration * static_cast<float>(c->loops);
    st.end = st.start + st.span;
    // Already counted in the start, so it must not be waited for again.
    c->delay = 0;
    c->delayLeft = 0;
    c->inSequence = true;
    c->playing = false;
    p.liveDirty = true;
    // upper_bound puts the step after others with the same start, which keeps the order of adding.
    auto pos = std::upper_bound(s->steps.begin(), s->steps.end(), st.start,
                                [](float v, const Step& e) { return v < e.start; });
    const float end = st.end;
    s->steps.insert(pos, std::move(st));
    // Stored without the child's delay, so a tween joined next lines up with the requested time
    // and adds only its own delay.
    if (moveInsertPoint) s->insertAt = at;
    s->duration = std::max(s->duration, end);
    return true;
}

Sequence& Sequence::Append(Tween t) {
    if (Slot* s = P().Get(index_, gen_)) Place(s->duration, t, true);
    return *this;
}

Sequence& Sequence::Join(Tween t) {
    if (Slot* s = P().Get(index_, gen_)) Place(s->insertAt, t, false);
    return *this;
}

Sequence& Sequence::Insert(float at, Tween t) {
    Place(at, t, true);
    return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
    Slot* s = P().Get(index_, gen_);
    if (!s || s->kind != SlotKind::Sequence || s->started || s->inSequence) return *this;
    // Join after an interval starts together with it, Append after it: with duration 2 and an
    // interval of 1, Join places at 2 and Append at 3.
    s->insertAt = s->duration;
    s->duration += CleanTime(seconds);
    return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
    Slot* s = P().Get(index_, gen_);
    if (!s || s->kind != SlotKind::Sequence || s->started || s->inSequence) return *this;
    const float d = CleanTime(seconds);
    s->insertAt += d;
    s->duration += d;
    for (Step& st : s->steps) {
        st.start += d;
        st.end = st.start + st.span;
        // The sums are rounded separately, so the duration is raised again to the latest end.
        s->duration = std::max(s->duration, st.end);
    }
    return *this;
}

Sequence& Sequence::AppendCallback(std::function<void()> fn) {
    if (Slot* s = P().Get(index_, gen_)) InsertCallback(s->duration, std::move(fn));
    return *this;
}

Sequence& Sequence::InsertCallback(float at, std::function<void()> fn) {
    Slot* s = P().Get(index_, gen_);
    if (!s || s->kind != SlotKind::Sequence) return *this;
    if (s->started || s->inSequence) {
        Log::Warning("Tween: steps cannot be added to a sequence that has started or is inside another one");
        return *this;
    }
    Step st;
    // A callable has no length and keeps gen 0. The insert point stays put, so a Join after it
    // still lines up with the last tween or interval placed.
    st.start = st.end = CleanTime(at);
    st.call = std::move(fn);
    auto pos = std::upper_bound(s->steps.begin(), s->steps.end(), st.start,
                                [](float v, const Step& e) { return v < e.start; });
    const float start = st.start;
    s->steps.insert(pos, std::move(st));
    s->duration = std::max(s->duration, start);
    return *this;
}

// ---- manager ----

void Tweens::Install(World& world) {
    for (auto& f : world.afterUpdate)
        if (auto* target = f.target<void (*)()>(); target && *target == &RunTweens) return;
    KillAll();
    P().world = &world;
    P().worldLife = world.LifeToken();
    world.afterUpdate.push_back(&RunTweens);
}

void Tweens::Update() {
    Pool& p = P();
    if (p.updating) return;
    p.updating = true;
    {
        Busy busy;
        // With the world gone both times are 0, so nothing advances.
        const Time* clock = p.worldLife.expired() ? nullptr : &p.world->Get<Time>();
        const float scaled = clock ? clock->DeltaTime() : 0.0f, unscaled = clock ? clock->UnscaledDeltaTime() : 0.0f;
        const size_t n = p.live.size(); // tweens made during the pass start next frame
        for (size_t k = 0; k < n; ++k) {
            // Copied, because callables may create tweens and the list may move in memory; the
            // slot reference below stays valid.
            const LiveRef r = p.live[k];
            Slot& s = p.At(r.index);
            if (s.gen != r.gen || s.inSequence) {
                p.liveDirty = true;
                continue;
            }
            if (OwnerDead(s)) {
                p.Kill(r.index);
                continue;
            }
            if (!s.playing) continue;
            double dt = s.ignoreTimeScale ? unscaled : scaled;
            // A frozen clock stops delays as well, and a tween of zero length still waits for a
            // frame with time in it.
            if (!(dt > 0)) continue;
            if (s.delayLeft > 0) {
                s.delayLeft -= dt;
                if (s.delayLeft > 0) continue;
                // The part of the frame beyond the delay goes to the tween: 0.1 left and a frame
                // of 0.25 advance it by 0.15.
                dt = -s.delayLeft;
                s.delayLeft = 0;
            }
            if (!s.started && !Startup(r.index, s)) continue;
            if (s.kind == SlotKind::Value)
                AdvanceLeaf(r.index, s, dt);
            else
                AdvanceSequence(r.index, s, dt);
        }
        if (p.liveDirty) {
            auto stale = [&p](const LiveRef& r) {
                const Slot& s = p.At(r.index);
                return s.gen != r.gen || s.inSequence;
            };
            p.live.erase(std::remove_if(p.live.begin(), p.live.end(), stale), p.live.end());
            p.liveDirty = false;
        }
    }
    // Reset only after the Busy has closed, so callables destroyed by its flush cannot start
    // another pass.
    p.updating = false;
}

// Returns an empty handle when the owner is already gone. The tween plays by itself from the next
// pass on, and its start is read then, not here.
Tween Tweens::Create(const Object* owner, int type, Getter get, Setter set, const glm::vec4& end, float duration) {
    if (owner && !Alive(owner->LifeToken())) return {};
    Pool& p = P();
    const uint32_t i = p.Alloc();
    Slot& s = p.At(i);
    s.kind = SlotKind::Value;
    s.type = type;
    s.get = std::move(get);
    s.set = std::move(set);
    s.end = end;
    s.duration = CleanTime(duration);
    // Copied now; changing the default later does not touch existing tweens.
    s.ease = p.defaultEase;
    s.playing = true;
    if (owner) {
        s.hasOwner = true;
        s.owner = owner->LifeToken();
        s.ownerId = owner->InstanceId();
    }
    p.live.push_back({i, s.gen});
    return Tween(i, s.gen);
}

Tween Tweens::CreateJump(const Object& owner, int type, Getter get, Setter set, const glm::vec4& end, float height,
                         int jumps, float duration) {
    Tween t = Create(&owner, type, std::move(get), std::move(set), end, duration);
    if (Slot* s = P().Get(t.index_, t.gen_)) {
        s->jumpHeight = std::isfinite(height) ? height : 0.0f;
        // At least one jump, since 0 would turn the arc off in ValueAt.
        s->jumps = std::max(jumps, 1);
    }
    return t;
}

Tween Tweens::Float(const Object& owner, float from, float to, float duration, std::function<void(float)> onValue) {
    Setter set;
    if (onValue) set = [f = std::move(onValue)](const glm::vec4& v) { f(v.x); };
    Tween t = Create(&owner, kTweenFloat, nullptr, std::move(set), {to, 0, 0, 0}, duration);
    if (Slot* s = P().Get(t.index_, t.gen_)) {
        s->start = {from, 0, 0, 0};
        s->hasStart = true;
    }
    return t;
}

Tween Tweens::DelayedCall(const Object* owner, float seconds, std::function<void()> fn) {
    // A tween without a value whose duration is the wait. In a sequence it therefore takes up time
    // like any other step.
    Tween t = Create(owner, kTweenNone, nullptr, nullptr, glm::vec4(0), seconds);
    if (Slot* s = P().Get(t.index_, t.gen_)) {
        s->ease = Ease::Linear;
        s->onComplete = std::move(fn);
    }
    return t;
}

Sequence Tweens::NewSequence(const Object* owner) {
    if (owner && !Alive(owner->LifeToken())) return {};
    Pool& p = P();
    const uint32_t i = p.Alloc();
    Slot& s = p.At(i);
    s.kind = SlotKind::Sequence;
    s.ease = Ease::Linear;
    s.playing = true;
    if (owner) {
        s.hasOwner = true;
        s.owner = owner->LifeToken();
        s.ownerId = owner->InstanceId();
    }
    p.live.push_back({i, s.gen});
    return Sequence(i, s.gen);
}

Tween Tweens::Move(Transform& t, glm::vec3 end, float duration) {
    // The closures keep a bare pointer, so the game object is named as owner: its life is checked
    // before they are called. The other Transform tweens below work the same way.
    Transform* p = &t;
    return To<glm::vec3>(t.gameObject(), [p] { return p->Position(); }, [p](glm::vec3 v) { p->SetPosition(v); }, end,
                         duration);
}

Tween Tweens::LocalMove(Transform& t, glm::vec3 end, float duration) {
    Transform* p = &t;
    return To<glm::vec3>(t.gameObject(), [p] { return p->LocalPosition(); },
                         [p](glm::vec3 v) { p->SetLocalPosition(v); }, end, duration);
}

Tween Tweens::Scale(Transform& t, glm::vec3 end, float duration) {
    Transform* p = &t;
    return To<glm::vec3>(t.gameObject(), [p] { return p->LocalScale(); }, [p](glm::vec3 v) { p->SetLocalScale(v); },
                         end, duration);
}

Tween Tweens::Scale(Transform& t, float end, float duration) { return Scale(t, glm::vec3(end), duration); }

Tween Tweens::Rotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode) {
    Transform* p = &t;
    return RotateEuler(t.gameObject(), [p] { return p->Rotation(); }, [p](glm::quat q) { p->SetRotation(q); },
                       eulerDegrees, duration, mode);
}

Tween Tweens::LocalRotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode) {
    Transform* p = &t;
    return RotateEuler(t.gameObject(), [p] { return p->LocalRotation(); },
                       [p](glm::quat q) { p->SetLocalRotation(q); }, eulerDegrees, duration, mode);
}

Tween Tweens::Rotate(Transform& t, glm::quat end, float duration) {
    Transform* p = &t;
    return To<glm::quat>(t.gameObject(), [p] { return p->Rotation(); }, [p](glm::quat q) { p->SetRotation(q); }, end,
                         duration);
}

Tween Tweens::LocalRotate(Transform& t, glm::quat end, float duration) {
    Transform* p = &t;
    return To<glm::quat>(t.gameObject(), [p] { return p->LocalRotation(); },
                         [p](glm::quat q) { p->SetLocalRotation(q); }, end, duration);
}

void Tweens::KillAll() {
    Pool& p = P();
    {
        Busy busy;
        for (uint32_t i = 0; i < p.Count(); ++i)
            if (p.At(i).alive) p.Kill(i);
    }
    // During a pass the list is still being indexed, so it is left for the pass to clean.
    if (!p.updating) {
        p.live.clear();
        p.liveDirty = false;
    }
}

int Tweens::Kill(const Object& owner, bool complete) {
    Pool& p = P();
    Busy busy;
    const uint64_t id = owner.InstanceId();
    // Gathered first, because completing runs user code that may create or kill tweens. Each entry
    // is checked again by generation before use.
    std::vector<LiveRef> mine;
    for (uint32_t i = 0; i < p.Count(); ++i) {
        const Slot& s = p.At(i);
        if (s.alive && s.hasOwner && s.ownerId == id) mine.push_back({i, s.gen});
    }
    int killed = 0;
    for (const LiveRef& r : mine) {
        Slot* s = p.Get(r.index, r.gen);
        if (!s) continue;
        // Steps are only killed, not completed, as their sequence drives them.
        if (complete && !s->inSequence && !s->complete) CompleteSlot(r.index, false);
        if (p.Get(r.index, r.gen)) p.Kill(r.index);
        ++killed;
    }
    return killed;
}

int Tweens::Kill(std::span<const Object* const> owners) {
    if (owners.empty()) return 0;
    // Kept between calls (filled before anything can call back in): no allocation once warm.
    static thread_local std::vector<uint64_t> ids;
    ids.clear();
    ids.reserve(owners.size());
    for (const Object* o : owners)
        if (o) ids.push_back(o->InstanceId());
    // Sorted for the binary search, so many owners cost one walk over the slots. Nothing is
    // completed here.
    std::sort(ids.begin(), ids.end());
    Pool& p = P();
    Busy busy;
    int killed = 0;
    for (uint32_t i = 0; i < p.Count(); ++i) {
        const Slot& s = p.At(i);
        if (s.alive && s.hasOwner && std::binary_search(ids.begin(), ids.end(), s.ownerId)) {
            p.Kill(i);
            ++killed;
        }
    }
    return killed;
}

bool Tweens::IsTweening(const Object& owner) {
    Pool& p = P();
    const uint64_t id = owner.InstanceId();
    for (uint32_t i = 0; i < p.Count(); ++i) {
        const Slot& s = p.At(i);
        // Paused and waiting tweens count, and so do steps inside sequences; finished ones that
        // were kept do not.
        if (s.alive && s.hasOwner && s.ownerId == id && !s.complete && !s.owner.expired()) return true;
    }
    return false;
}

// Counts free-standing tweens and whole sequences, including paused and finished ones that were
// not killed; steps are not counted separately.
int Tweens::ActiveCount() {
    Pool& p = P();
    int n = 0;
    for (const LiveRef& r : p.live) {
        const Slot& s = p.At(r.index);
        if (s.gen == r.gen && s.alive && !s.inSequence) ++n;
    }
    return n;
}

void Tweens::SetDefaultEase(Ease ease) { P().defaultEase = ease; }
Ease Tweens::DefaultEase() { return P().defaultEase; }

} // namespace Tolvan::Platform
