/*
 * Runs each world's cover through a fade in, a hold and a fade back, as a small state machine kept
 * in the world. Cover starts or restarts the cycle, Update moves it on once the current phase has
 * run its time or the world is ready, and Alpha works out the opacity from the phase and the
 * clock. Readers of a const world without a Fade get shared defaults. Update must be called every
 * frame for the cycle to finish.
 */
#include "platform/screen_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {

enum class CoverPhase { None, Covering, Held, Revealing };

struct FadeState {
    CoverPhase phase = CoverPhase::None;
    double since = 0;    // unscaled time the phase began
    float duration = 0;  // of the covering or revealing phase
    float fromAlpha = 0; // opacity when the covering began
    std::function<void()> whenCovered;
    std::function<bool()> ready;
    std::string caption;
    uint64_t updatedFrame = UINT64_MAX; // once a frame, whoever calls first
};

struct Timings {
    float cover = ScreenFade::kDefaultCoverSeconds;
    float reveal = ScreenFade::kDefaultRevealSeconds;
};

// A world's cover and the lengths of its fades.
struct Fade {
    FadeState state;
    Timings timings;
};

const Fade& Defaults() {
    static const Fade none; // a world that never covered: never written
    return none;
}

const Fade& Of(const World& world) {
    const Fade* f = world.TryGetSubsystem<Fade>();
    return f ? *f : Defaults();
}

// Infinity has to be caught apart from max, which would let it through and give a fade that never
// ends.
float FadeLength(float seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f; }

// The world's unscaled clock: a cover fades while the game is paused.
double Now(const World& world) { return world.TryGetSubsystem<Time>()->UnscaledTime(); }

float Progress(const FadeState& s, double now) {
    // A zero length counts as finished, which also avoids a division by zero. Otherwise 0.05 s
    // into a 0.2 s fade gives 0.25.
    if (s.duration <= 0) return 1.0f;
    return std::clamp(static_cast<float>((now - s.since) / s.duration), 0.0f, 1.0f);
}

} // namespace

void ScreenFade::Cover(World& world, float seconds, std::function<void()> whenCovered, std::function<bool()> ready) {
    FadeState& s = world.Get<Fade>().state;
    s.ready = std::move(ready);
    // Read before the phase, start and length are overwritten, so the new fade begins at the
    // opacity now shown. A 0.2 s reveal interrupted after 0.05 s stands at 0.75, and the new cover
    // reaches 0.875 halfway through.
    s.fromAlpha = Alpha(world);
    s.phase = CoverPhase::Covering;
    s.since = Now(world);
    s.duration = std::max(seconds, 0.0f);
    // Lets the Update below run even if this frame was already counted; with a length of 0 it runs
    // the callback before Cover returns.
    s.updatedFrame = UINT64_MAX;
    // A cover asked for while one is pending runs both callbacks, in order; the later check decides.
    if (s.whenCovered && whenCovered) {
        s.whenCovered = [first = std::move(s.whenCovered), second = std::move(whenCovered)] {
            first();
            second();
        };
    } else if (whenCovered) {
        s.whenCovered = std::move(whenCovered);
    }
    Update(world);
}

void ScreenFade::Update(World& world) {
    Fade& fade = world.Get<Fade>();
    FadeState& s = fade.state;
    const uint64_t frame = world.Get<Time>().FrameCount();
    if (s.updatedFrame == frame) return;
    s.updatedFrame = frame;
    const double now = Now(world);
    if (s.phase == CoverPhase::Covering && Progress(s, now) >= 1.0f) {
        s.phase = CoverPhase::Held;
        s.since = now;
        // Taken out before the call, so a callback that itself calls Cover registers a fresh one
        // instead of being chained behind itself.
        auto covered = std::move(s.whenCovered);
        s.whenCovered = nullptr;
        if (covered) covered();
        return; // what the callback starts gets at least this frame to begin
    }
    if (s.phase == CoverPhase::Held) {
        // Timed from the moment the cover became whole; after the limit, ready is no longer asked.
        const bool timedOut = now - s.since >= kMaxHoldSeconds;
        if (timedOut) Log::Warning("The world was not complete after 3 seconds; it is shown as it is");
        if (timedOut || !s.ready || s.ready()) {
            s.phase = CoverPhase::Revealing;
            s.since = now;
            // Copied as the reveal starts, so SetTimings during a reveal affects only the next
            // one.
            s.duration = fade.timings.reveal;
        }
        return;
    }
    if (s.phase == CoverPhase::Revealing && Progress(s, now) >= 1.0f) s.phase = CoverPhase::None;
}

float ScreenFade::Alpha(const World& world) {
    const FadeState& s = Of(world).state;
    switch (s.phase) {
    case CoverPhase::Covering: return s.fromAlpha + (1.0f - s.fromAlpha) * Progress(s, Now(world));
    case CoverPhase::Held: return 1.0f;
    case CoverPhase::Revealing: return 1.0f - Progress(s, Now(world));
    default: return 0.0f;
    }
}

bool ScreenFade::Held(const World& world) { return Of(world).state.phase == CoverPhase::Held; }

void ScreenFade::SetTimings(World& world, float coverSeconds, float revealSeconds) {
    Timings& t = world.Get<Fade>().timings;
    t.cover = FadeLength(coverSeconds);
    t.reveal = FadeLength(revealSeconds);
}

float ScreenFade::CoverSeconds(const World& world) { return Of(world).timings.cover; }

float ScreenFade::RevealSeconds(const World& world) { return Of(world).timings.reveal; }

void ScreenFade::SetCaption(World& world, std::string caption) { world.Get<Fade>().state.caption = std::move(caption); }

const std::string& ScreenFade::Caption(const World& world) { return Of(world).state.caption; }

void ScreenFade::Reset(World& world) { world.Get<Fade>().state = FadeState(); }

} // namespace Tolvan::Platform
