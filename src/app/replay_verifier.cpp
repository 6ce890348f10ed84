/*
 * Decodes a recorded session under size and frame limits, refuses one from another build, then
 * runs the game on it with logging off. The first check that fails fills only the reason, and
 * JsonLine prints either that reason or the full result.
 */
#include "app/replay_verifier.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace Tolvan::App {

std::string VerifyOutcome::JsonLine() const {
    nlohmann::ordered_json j;
    j["ok"] = ok;
    if (!ok) {
        j["reason"] = reason;
        return j.dump();
    }
    j["build"] = build;
    j["seed"] = seed;
    j["score"] = result.score;
    j["distance"] = result.distance;
    j["coins"] = result.coins;
    j["frames"] = frames;
    return j.dump();
}

VerifyOutcome VerifyReplay(std::string_view bytes, const VerifyLimits& limits) {
    VerifyOutcome out;
    std::string error;
    Platform::ReplayReadLimits read;
    read.maxBytes = limits.maxBytes;
    read.maxFrames = limits.maxFrames;
    auto replay = Platform::DecodeReplay(bytes, error, read);
    if (!replay) {
        out.reason = error;
        return out;
    }
    // The id comes from the input, so at most 64 characters of it go into the reason.
    if (replay->buildId != Platform::ThisBuildId()) {
        out.reason = "another build: " + replay->buildId.substr(0, 64);
        return out;
    }
    RunOptions o;
    o.headless = true;
    o.logLevel = "off";
    // The replay is moved out here; the build and seed below must be read through `o.replay`.
    o.replay = std::make_shared<Platform::Replay>(std::move(*replay));
    RunReport report;
    if (RunGame(o, &report) != 0) {
        out.reason = "the replay could not be played";
        return out;
    }
    out.ok = true;
    out.build = o.replay->buildId;
    out.seed = o.replay->seed;
    out.result = report.lastRun;
    out.frames = report.frames;
    return out;
}

} // namespace Tolvan::App
