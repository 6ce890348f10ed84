/*
 * Runs the cover's opacity as a small state machine: covering, held, revealing, then none. Cover
 * starts it, Update makes at most one phase change a frame, and Alpha works out the opacity on
 * demand from the phase and the time since it began. Both rest on Progress, so since_ and
 * duration_ must change together with phase_.
 */
#include "platform/render/screen_fade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {
// An infinite length would leave Progress at 0 and the fade would never end.
float FadeLength(float seconds) { return std::isfinite(seconds) ? std::max(seconds, 0.0f) : 0.0f; }
} // namespace

ScreenFade::ScreenFade(World& world) : clock_(world.Get<Time>()) {}

float ScreenFade::Progress() const {
    // Also avoids dividing by zero: a fade without length is complete at once.
    if (duration_ <= 0) return 1.0f;
    return std::clamp(static_cast<float>((clock_.UnscaledTime() - since_) / duration_), 0.0f, 1.0f);
}

void ScreenFade::Cover(float seconds, std::function<void()> whenCovered, std::function<bool()> ready) {
    ready_ = std::move(ready);
    // Must come before the phase, start time and duration change, as Alpha reads all three.
    fromAlpha_ = Alpha();
    phase_ = Phase::Covering;
    since_ = clock_.UnscaledTime();
    duration_ = std::max(seconds, 0.0f);
    updatedFrame_ = UINT64_MAX;
    // A cover asked for while one is pending runs both callbacks, in order; the later check decides.
    if (whenCovered_ && whenCovered) {
        whenCovered_ = [first = std::move(whenCovered_), second = std::move(whenCovered)] {
            first();
            second();
        };
    } else if (whenCovered) {
        whenCovered_ = std::move(whenCovered);
    }
    // With 0 seconds this already reaches Held, so whenCovered runs before Cover returns.
    Update();
}

void ScreenFade::Update() {
    if (updatedFrame_ == clock_.FrameCount()) return;
    updatedFrame_ = clock_.FrameCount();
    const double now = clock_.UnscaledTime();
    if (phase_ == Phase::Covering && Progress() >= 1.0f) {
        phase_ = Phase::Held;
        since_ = now;
        // Moved out first, so that a callback that calls Cover again does not have its new
        // callback wiped.
        auto covered = std::move(whenCovered_);
        whenCovered_ = nullptr;
        if (covered) covered();
        return; // what the callback starts gets at least this frame to begin
    }
    if (phase_ == Phase::Held) {
        const bool timedOut = now - since_ >= kMaxHoldSeconds;
        if (timedOut) Log::Warning("The world was not complete after 3 seconds; it is shown as it is");
        if (timedOut || !ready_ || ready_()) {
            phase_ = Phase::Revealing;
            since_ = now;
            duration_ = reveal_;
        }
        return;
    }
    if (phase_ == Phase::Revealing && Progress() >= 1.0f) phase_ = Phase::None;
}

float ScreenFade::Alpha() const {
    switch (phase_) {
    // Starts from the opacity already reached, so there is no jump: from 0.4, halfway gives 0.4 +
    // 0.6 * 0.5 = 0.7.
    case Phase::Covering: return fromAlpha_ + (1.0f - fromAlpha_) * Progress();
    case Phase::Held: return 1.0f;
    case Phase::Revealing: return 1.0f - Progress();
    default: return 0.0f;
    }
}

void ScreenFade::SetTimings(float coverSeconds, float revealSeconds) {
    cover_ = FadeLength(coverSeconds);
    reveal_ = FadeLength(revealSeconds);
}

void ScreenFade::Reset() {
    phase_ = Phase::None;
    since_ = 0;
    duration_ = 0;
    fromAlpha_ = 0;
    // A pending callback is dropped without being called.
    whenCovered_ = nullptr;
    ready_ = nullptr;
    caption_.clear();
    updatedFrame_ = UINT64_MAX;
}

} // namespace Tolvan::Platform
