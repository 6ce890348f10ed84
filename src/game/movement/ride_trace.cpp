/*
 * Samples the kart controller on a fixed game-time schedule and hands each sample on as JSON text.
 * Start sets the time origin and the first due time, which Update compares with the clock, so the
 * first line comes one interval after the start.
 */
#include "game/movement/ride_trace.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "game/movement/kart_controller.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"

namespace Tolvan::Movement {

using namespace Platform;

namespace {
double Rounded(double v) { return std::round(v * 1000.0) / 1000.0; }
} // namespace

void RideTrace::Start() {
    if (!kartController) kartController = gameObject().GetComponent<KartController>();
    if (!kartController) Log::Warningf("RideTrace on '{}' has no KartController to trace", gameObject().Name());
    // Written this way the test also catches NaN. A zero interval would keep the catch-up loop in
    // Update from ever ending.
    if (!(interval > 0)) interval = 1.0f;
    _start = Clock().TimeSinceStart();
    _next = interval;
}

std::string RideTrace::Line(double t) const {
    // The ordered type keeps the keys in the order they are inserted.
    nlohmann::ordered_json j;
    j["t"] = Rounded(t);
    if (kartController) {
        const float threshold = kartController->driftPowerThreshold;
        j["z"] = Rounded(kartController->transform().Position().z);
        j["speed"] = Rounded(kartController->CurrentSpeed());
        j["measuredSpeed"] = Rounded(kartController->MeasuredSpeed());
        j["drift"] = Rounded(threshold > 0 ? kartController->CurrentDriftPower() / threshold : 0.0);
    } else {
        // Without a controller the keys stay, with null values, so each line has the same shape.
        j["z"] = nullptr;
        j["speed"] = nullptr;
        j["measuredSpeed"] = nullptr;
        j["drift"] = nullptr;
    }
    return j.dump();
}

void RideTrace::Update() {
    const double t = Clock().TimeSinceStart() - _start;
    // The small tolerance keeps floating-point error from delaying a due line by a frame. After a
    // long frame only one line is written: with interval 1, a jump to t = 3.4 moves the next due
    // time to 4.
    if (t + 1e-9 < _next) return;
    const std::string line = Line(t);
    if (sink) {
        sink(line);
    } else {
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    while (_next <= t + 1e-9) _next += interval;
}

} // namespace Tolvan::Movement
