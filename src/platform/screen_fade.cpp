#include "platform/screen_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/log.h"
#include "platform/time.h"

namespace Tolvan::Platform {

namespace {

enum class Phase { None, Covering, Held, Revealing };

struct FadeState {
    Phase phase = Phase::None;
    double since = 0;    // unscaled time the phase began
    float duration = 0;  // of the covering or revealing phase
    float fromAlpha = 0; // opacity when the covering began
    std::function<void()> whenCovered;
    std::function<bool()> ready;
    std::string caption;
    uint64_t updatedFrame = UINT64_MAX; // once a frame, whoever calls first
};

FadeState& S() {
    static FadeState s;
    return s;
}

struct Timings {
    float cover = ScreenFade::kDefaultCoverSeconds;
    float reveal = ScreenFade::kDefaultRevealSeconds;
};

Timings& T() {
    static Timings t;
    return t;
}

float FadeLength(float seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f; }

float Progress(const FadeState& s) {
    if (s.duration <= 0) return 1.0f;
    return std::clamp(static_cast<float>((Time::UnscaledTime() - s.since) / s.duration), 0.0f, 1.0f);
}

} // namespace

void ScreenFade::Cover(float seconds, std::function<void()> whenCovered, std::function<bool()> ready) {
    FadeState& s = S();
    s.ready = std::move(ready);
    s.fromAlpha = Alpha();
    s.phase = Phase::Covering;
    s.since = Time::UnscaledTime();
    s.duration = std::max(seconds, 0.0f);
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
    Update();
}

void ScreenFade::Update() {
    FadeState& s = S();
    if (s.updatedFrame == Time::FrameCount()) return;
    s.updatedFrame = Time::FrameCount();
    const double now = Time::UnscaledTime();
    if (s.phase == Phase::Covering && Progress(s) >= 1.0f) {
        s.phase = Phase::Held;
        s.since = now;
        auto covered = std::move(s.whenCovered);
        s.whenCovered = nullptr;
        if (covered) covered();
        return; // what the callback starts gets at least this frame to begin
    }
    if (s.phase == Phase::Held) {
        const bool timedOut = now - s.since >= kMaxHoldSeconds;
        if (timedOut) Log::Warning("The world was not complete after 3 seconds; it is shown as it is");
        if (timedOut || !s.ready || s.ready()) {
            s.phase = Phase::Revealing;
            s.since = now;
            s.duration = T().reveal;
        }
        return;
    }
    if (s.phase == Phase::Revealing && Progress(s) >= 1.0f) s.phase = Phase::None;
}

float ScreenFade::Alpha() {
    const FadeState& s = S();
    switch (s.phase) {
    case Phase::Covering: return s.fromAlpha + (1.0f - s.fromAlpha) * Progress(s);
    case Phase::Held: return 1.0f;
    case Phase::Revealing: return 1.0f - Progress(s);
    default: return 0.0f;
    }
}

bool ScreenFade::Held() { return S().phase == Phase::Held; }

void ScreenFade::SetTimings(float coverSeconds, float revealSeconds) {
    T().cover = FadeLength(coverSeconds);
    T().reveal = FadeLength(revealSeconds);
}

float ScreenFade::CoverSeconds() { return T().cover; }

float ScreenFade::RevealSeconds() { return T().reveal; }

void ScreenFade::SetCaption(std::string caption) { S().caption = std::move(caption); }

const std::string& ScreenFade::Caption() { return S().caption; }

void ScreenFade::Reset() { S() = FadeState(); }

} // namespace Tolvan::Platform
