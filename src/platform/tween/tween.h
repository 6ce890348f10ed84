#pragma once
// Tweens: timed changes of values (floats, vectors, colours, rotations) written through setter
// callables, with easings, delays, loops, sequences and callbacks, advanced once per frame.
//
// Hooking into the frame loop: call `Tweens::Install(world)` once per World (the app does at start-up,
// tests in their fixture). It adds the manager to the world's `afterUpdate` phase and drops every tween
// left over from an earlier world. Tweens created without it are never advanced.
//
// Ownership: every value tween is bound to an owner Object. When the owner is destroyed the tween
// dies before it writes or calls anything, so setters may capture raw pointers into their owner.
//
// Timing: a tween starts advancing in the tween phase of the frame it is created in (one created by
// a tween callback, in the next frame). Its start value is read when it actually starts (after its
// delay; inside a sequence, when the sequence reaches it) and kept for loops and restarts. Scaled
// tweens use the installed world's DeltaTime(), tweens that ignore the time scale its
// UnscaledDeltaTime(), and keep running while the game is paused. Main thread only.
//
// Example:
//   Tweens::To(image, [&] { return image.color; }, [&](glm::vec4 c) { image.color = c; }, target, 0.2f);
//   Tweens::Field(cam, cam.lens.fieldOfView, 80.0f, 1.0f).From(60.0f);
//   Tweens::LocalMove(t, p + glm::vec3(0, 10, 0), 1.5f).OnComplete([&] { ... });
#include <cstdint>
#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/object.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

class World;

// Easing curves: progress in [0, 1] → eased progress (the Back curves overshoot).
enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
};

// The eased value of progress `t` (clamped to [0, 1]); 0 at t = 0 and 1 at t = 1 for every curve.
float EaseValue(Ease ease, float t);

// Restart: every loop runs start → end. Yoyo: every other loop runs backwards (end → start, the
// easing played in reverse). Incremental: every loop starts where the previous one ended (for
// sequences Incremental behaves as Restart).
enum class LoopType : uint8_t { Restart, Yoyo, Incremental };

// Fast: the shortest way to the target orientation. FastBeyond360: the Euler angles themselves are
// tweened, so (0, 0, 360) from identity is one full turn.
enum class RotateMode : uint8_t { Fast, FastBeyond360 };

// A small copyable handle to a tween or sequence. It stays safe after the tween died: IsActive() is
// then false and every call does nothing. The option setters return the handle for chaining.
// Control calls (Play, Pause, Restart, Kill, Complete) on a tween placed in a sequence do nothing:
// the sequence drives it.
class Tween {
public:
    Tween() = default;

    bool IsActive() const;   // exists (not killed, not auto-killed after completion)
    bool IsPlaying() const;  // active, not paused, not complete
    bool IsComplete() const; // active and complete (kept with SetAutoKill(false))
    int CompletedLoops() const;
    // One loop, or all loops (infinity for endless loops); the delay is not included.
    float Duration(bool includeLoops = true) const;

    // Options. Timing options (delay, loops) of a tween placed in a sequence no longer change.
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetLoops(int count, LoopType type = LoopType::Restart); // -1 (any negative) = endless
    Tween& SetIgnoreTimeScale(bool ignore = true);
    Tween& SetAutoKill(bool autoKill); // false: kept after completion, can be restarted
    Tween& OnUpdate(std::function<void()> fn);   // after every write
    Tween& OnComplete(std::function<void()> fn); // once all loops have played (or on Complete)
    // Start from the given end value and go to the value the target has now; applied at once.
    Tween& From();
    // Start from `value` instead of the target's current value; applied at once.
    Tween& From(float value);
    Tween& From(glm::vec2 value);
    Tween& From(glm::vec3 value);
    Tween& From(glm::vec4 value);
    Tween& From(glm::quat value);

    void Play();
    void Pause();
    // Back to the start values and play again from the beginning, delay included. Works on a kept,
    // completed tween.
    void Restart();
    // Stops the tween. complete = false: no more writes and no completion callback. complete = true:
    // Complete() first, then stop.
    void Kill(bool complete = false);
    // Jumps to the end values (for endless loops: the end of the current loop) and runs the
    // completion callback. For a sequence, every step is set to its end values in order; the steps'
    // own callbacks and inserted callables that had not run yet run only when `withStepCallbacks`.
    void Complete(bool withStepCallbacks = false);

    friend bool operator==(const Tween& a, const Tween& b) { return a.index_ == b.index_ && a.gen_ == b.gen_; }

protected:
    friend class Tweens;
    friend class Sequence;
    Tween(uint32_t index, uint32_t gen) : index_(index), gen_(gen) {}
    Tween& SetStart(const glm::vec4& v, int type);
    uint32_t index_ = 0;
    uint32_t gen_ = 0; // 0 never names a live tween
};

// A timeline of tweens, pauses and callables. Steps are added before the sequence starts playing
// (in the frame it is created); a tween added to a sequence is driven by it from then on.
// A step's delay moves it later in the timeline; an endless step, or a sequence placed inside
// another, plays once. Steps that start at the same time run in the order they were added; a later
// step's writes win over an earlier one's. The timeline itself runs linearly (SetEase on a sequence
// has no effect); callables run only when the timeline moves forward past them.
class Sequence : public Tween {
public:
    Sequence() = default;

    Sequence& Append(Tween t);              // at the current end
    Sequence& Join(Tween t);                // at the start of the last appended or inserted step
    Sequence& Insert(float at, Tween t);    // at a time
    Sequence& AppendInterval(float seconds);
    Sequence& PrependInterval(float seconds); // moves every step later
    Sequence& AppendCallback(std::function<void()> fn); // at the current end
    Sequence& InsertCallback(float at, std::function<void()> fn);

private:
    friend class Tweens;
    Sequence(uint32_t index, uint32_t gen) : Tween(index, gen) {}
    bool Place(float at, Tween t, bool moveInsertPoint);
};

// The tween manager.
class Tweens {
public:
    // Adds the manager to `world`'s afterUpdate phase (once; a second call on the same world does
    // nothing) and kills every tween left from an earlier world without completing it.
    static void Install(World& world);
    // Advances every playing tween by this frame's time. Called by the frame loop (benchmarks call it
    // directly).
    static void Update();

    // Generic tween of float, glm::vec2, glm::vec3, glm::vec4 (colours) or glm::quat (slerp):
    // `get()` returns the current value, `set(value)` writes one.
    template <class T, class Get, class Set>
    static Tween To(const Object& owner, Get&& get, Set&& set, T end, float duration);
    // Tween of a field that lives inside `owner` (or dies no later than it).
    template <class T>
    static Tween Field(const Object& owner, T& field, std::type_identity_t<T> end, float duration);
    // A float from `from` to `to`, handed to `onValue` on every step.
    static Tween Float(const Object& owner, float from, float to, float duration, std::function<void(float)> onValue);
    // A 2-D or 3-D position moving to `end` along `jumps` hops of `height` (along y).
    template <class Get, class Set>
    static Tween Jump(const Object& owner, Get&& get, Set&& set, glm::vec2 end, float height, int jumps, float duration);
    template <class Get, class Set>
    static Tween Jump(const Object& owner, Get&& get, Set&& set, glm::vec3 end, float height, int jumps, float duration);
    // A rotation property (getter/setter of a quaternion) turned to Euler angles `eulerDegrees`.
    template <class Get, class Set>
    static Tween RotateEuler(const Object& owner, Get&& get, Set&& set, glm::vec3 eulerDegrees, float duration,
                             RotateMode mode = RotateMode::Fast);
    // Calls `fn` after `seconds` (bound to `owner` when given: it is not called once the owner died).
    static Tween DelayedCall(const Object* owner, float seconds, std::function<void()> fn);
    // An empty sequence (bound to `owner` when given).
    static Sequence NewSequence(const Object* owner = nullptr);

    // Transform tweens, bound to the transform's scene object.
    static Tween Move(Transform& t, glm::vec3 end, float duration);
    static Tween LocalMove(Transform& t, glm::vec3 end, float duration);
    static Tween Scale(Transform& t, glm::vec3 end, float duration); // local scale
    static Tween Scale(Transform& t, float end, float duration);     // uniform local scale
    static Tween Rotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
    static Tween LocalRotate(Transform& t, glm::vec3 eulerDegrees, float duration, RotateMode mode = RotateMode::Fast);
    static Tween Rotate(Transform& t, glm::quat end, float duration);
    static Tween LocalRotate(Transform& t, glm::quat end, float duration);

    // Stops every tween at once: no end values, no completion callbacks.
    static void KillAll();
    // Stops the tweens bound to `owner` (completing them first when `complete`); returns how many.
    // Such steps inside a sequence of another owner stop writing; that sequence keeps its timing.
    static int Kill(const Object& owner, bool complete = false);
    // Stops, without completing, the tweens bound to any of `owners` in one pass; returns how many.
    static int Kill(std::span<const Object* const> owners);
    static bool IsTweening(const Object& owner); // a live, not completed tween is bound to it
    static int ActiveCount();                    // live tweens and sequences, steps not counted

    // The easing of new tweens (OutQuad unless set).
    static void SetDefaultEase(Ease ease);
    static Ease DefaultEase();

private:
    template <class T>
    struct Kind;
    using Getter = std::function<glm::vec4()>;
    using Setter = std::function<void(const glm::vec4&)>;
    static Tween Create(const Object* owner, int type, Getter get, Setter set, const glm::vec4& end, float duration);
    static Tween CreateJump(const Object& owner, int type, Getter get, Setter set, const glm::vec4& end, float height,
                            int jumps, float duration);
};

// ---- implementation of the templates ----

enum TweenValueType : int { kTweenNone = 0, kTweenFloat, kTweenVec2, kTweenVec3, kTweenVec4, kTweenQuat };

template <> struct Tweens::Kind<float> {
    static constexpr int type = kTweenFloat;
    static glm::vec4 Pack(float v) { return {v, 0, 0, 0}; }
    static float Unpack(const glm::vec4& v) { return v.x; }
};
template <> struct Tweens::Kind<glm::vec2> {
    static constexpr int type = kTweenVec2;
    static glm::vec4 Pack(glm::vec2 v) { return {v, 0, 0}; }
    static glm::vec2 Unpack(const glm::vec4& v) { return {v.x, v.y}; }
};
template <> struct Tweens::Kind<glm::vec3> {
    static constexpr int type = kTweenVec3;
    static glm::vec4 Pack(glm::vec3 v) { return {v, 0}; }
    static glm::vec3 Unpack(const glm::vec4& v) { return {v.x, v.y, v.z}; }
};
template <> struct Tweens::Kind<glm::vec4> {
    static constexpr int type = kTweenVec4;
    static glm::vec4 Pack(glm::vec4 v) { return v; }
    static glm::vec4 Unpack(const glm::vec4& v) { return v; }
};
template <> struct Tweens::Kind<glm::quat> {
    static constexpr int type = kTweenQuat;
    static glm::vec4 Pack(glm::quat q) { return {q.x, q.y, q.z, q.w}; }
    static glm::quat Unpack(const glm::vec4& v) { return glm::quat(v.w, v.x, v.y, v.z); }
};

template <class T, class Get, class Set>
Tween Tweens::To(const Object& owner, Get&& get, Set&& set, T end, float duration) {
    using K = Kind<T>;
    return Create(
        &owner, K::type, [g = std::forward<Get>(get)]() mutable { return K::Pack(static_cast<T>(g())); },
        [s = std::forward<Set>(set)](const glm::vec4& v) mutable { s(K::Unpack(v)); }, K::Pack(end), duration);
}

template <class T>
Tween Tweens::Field(const Object& owner, T& field, std::type_identity_t<T> end, float duration) {
    T* p = &field;
    return To<T>(owner, [p] { return *p; }, [p](T v) { *p = v; }, end, duration);
}

template <class Get, class Set>
Tween Tweens::Jump(const Object& owner, Get&& get, Set&& set, glm::vec2 end, float height, int jumps, float duration) {
    using K = Kind<glm::vec2>;
    return CreateJump(
        owner, K::type, [g = std::forward<Get>(get)]() mutable { return K::Pack(static_cast<glm::vec2>(g())); },
        [s = std::forward<Set>(set)](const glm::vec4& v) mutable { s(K::Unpack(v)); }, K::Pack(end), height, jumps,
        duration);
}

template <class Get, class Set>
Tween Tweens::Jump(const Object& owner, Get&& get, Set&& set, glm::vec3 end, float height, int jumps, float duration) {
    using K = Kind<glm::vec3>;
    return CreateJump(
        owner, K::type, [g = std::forward<Get>(get)]() mutable { return K::Pack(static_cast<glm::vec3>(g())); },
        [s = std::forward<Set>(set)](const glm::vec4& v) mutable { s(K::Unpack(v)); }, K::Pack(end), height, jumps,
        duration);
}

template <class Get, class Set>
Tween Tweens::RotateEuler(const Object& owner, Get&& get, Set&& set, glm::vec3 eulerDegrees, float duration,
                          RotateMode mode) {
    if (mode == RotateMode::Fast)
        return To<glm::quat>(owner, std::forward<Get>(get), std::forward<Set>(set), EulerToQuat(eulerDegrees), duration);
    return To<glm::vec3>(
        owner, [g = std::forward<Get>(get)]() mutable { return QuatToEuler(static_cast<glm::quat>(g())); },
        [s = std::forward<Set>(set)](glm::vec3 e) mutable { s(EulerToQuat(e)); }, eulerDegrees, duration);
}

} // namespace Tolvan::Platform
