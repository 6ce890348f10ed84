#pragma once
// Replaying a recorded session headless to learn what it reached: the verifier's work, in one call.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app.h"

namespace Tolvan::App {

struct VerifyLimits {
    uint64_t maxFrames = Platform::Replay::kMostFrames;
    size_t maxBytes = 8u << 20; // of the replay as stored
};

struct VerifyOutcome {
    bool ok = false;
    std::string reason; // why not
    std::string build;
    uint64_t seed = 0;
    RunResult result;
    uint64_t frames = 0;
    // The one JSON line the verifier prints.
    std::string JsonLine() const;
};

// Reads `bytes` as a replay of this build and plays it headless, offline, with no window and no
// sound device. Refused (ok false) when it is not a replay, is cut short or corrupted, is over the
// limits or comes from another build.
VerifyOutcome VerifyReplay(std::string_view bytes, const VerifyLimits& limits = {});

} // namespace Tolvan::App
