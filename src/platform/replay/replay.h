#pragma once
// A recorded session of the game: what it was built from (build id, content revision), the seed of
// its random numbers, the player record it started with, and per frame the time step, the changes
// of the input actions in the order they came and the events from outside the simulation (a revive
// by video, a head start used, a pause). Playing the same replay with the same build gives the same
// run. Stored delta-coded and compressed; reading it back checks every byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tolvan::Platform {

// One change of one input action (its index in the world's action set).
struct ReplayInput {
    // Clear lets go of everything without callbacks (focus loss).
    enum class Op : uint8_t { Press = 0, Release = 1, Value = 2, Clear = 3 };
    static constexpr uint8_t kAgain = 0x80; // in `source`: a press once more of a control still held
    uint8_t action = 0;
    Op op = Op::Press;
    uint8_t source = 0; // the control that pressed or released (presses and releases), with kAgain
    float x = 0, y = 0; // the new value (value changes)
    bool operator==(const ReplayInput&) const = default;
};

// Something from outside the simulation that changes the run.
enum class ReplayEvent : uint8_t { ReviveByVideo = 1, HeadStart = 2, Pause = 3, Resume = 4 };

struct ReplayFrame {
    float dt = 0; // unscaled seconds of this frame
    std::vector<ReplayInput> inputs;
    std::vector<ReplayEvent> events;
    bool operator==(const ReplayFrame&) const = default;
};

struct Replay {
    static constexpr uint8_t kFormatVersion = 1;
    // Bounds of what a reader accepts (a run of more than a day, a header string of 1 MB).
    static constexpr uint64_t kMostFrames = 60ull * 60 * 60 * 24;
    static constexpr size_t kMostHeaderText = 1 << 20;
    static constexpr size_t kMostInputsPerFrame = 256;

    std::string buildId;
    std::string contentRevision;
    uint64_t seed = 0;
    bool startsRunAtOnce = false; // the run starts as soon as the menu is reached (no start pressed)
    bool retriesByItself = false; // after a crash the next run starts by itself (no end screen's retry)
    std::string playerRecord; // the stored JSON form of the record the session started with
    std::string settings;     // a JSON object of the preferences the simulation reads (selections, steering)
    std::vector<ReplayFrame> frames;
    bool operator==(const Replay&) const = default;
};

// The stored bytes: "TVRP", the format version, the header, then the frames zlib-compressed.
std::string EncodeReplay(const Replay& replay);

struct ReplayReadLimits {
    uint64_t maxFrames = Replay::kMostFrames;
    size_t maxBytes = 64u << 20; // of the stored bytes and of the inflated frames each
};

// The replay in `bytes`, or nothing with the reason in `error` (not a replay, another format
// version, truncated, corrupted, over the limits).
std::optional<Replay> DecodeReplay(std::string_view bytes, std::string& error, const ReplayReadLimits& limits = {});

// The build id compiled into this program (commit and content revision), and the content revision.
const char* ThisBuildId();
const char* ThisContentRevision();

} // namespace Tolvan::Platform
