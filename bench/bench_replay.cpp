// Replays: the size of a session's replay per minute of play, and what verifying a five-minute run
// costs (the verifier's CPU seconds: the game's simulation, headless, from the replay). Each
// benchmark is one recorded session and its replay.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/prefs.h"
#include "platform/replay/replay.h"
#include "app/app.h"
#include "app/replay_verifier.h"

using namespace Tolvan;
using namespace Tolvan::App;

namespace {

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A headless, offline autopilot session of `seconds` with its own preferences and data folder.
RunReport Record(const char* skill, double seconds, unsigned seed) {
    const auto dir = std::filesystem::temp_directory_path() / ("bench-replay-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Platform::Prefs::Open(dir / "prefs.json");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    RunOptions o;
    o.headless = true;
    o.offline = true;
    o.autopilot = true;
    o.autopilotSkill = skill;
    o.seconds = seconds;
    o.seed = seed;
    o.logLevel = "error";
    RunReport r;
    RunGame(o, &r);
    std::filesystem::remove_all(dir);
    return r;
}

// Records a five-minute session, then verifies it: bytes per minute of play, and the CPU seconds
// of the verification (which must reach the recorded score).
void BM_FiveMinuteReplay(benchmark::State& state, const char* skill) {
    constexpr double kSeconds = 300;
    for (auto _ : state) {
        const RunReport r = Record(skill, kSeconds, 2027);
        const std::string bytes = Platform::EncodeReplay(r.replay);
        const double cpu0 = ProcessCpuSeconds();
        const VerifyOutcome v = VerifyReplay(bytes);
        const double cpu = ProcessCpuSeconds() - cpu0;
        state.counters["replay_bytes"] = static_cast<double>(bytes.size());
        state.counters["bytes_per_minute"] = static_cast<double>(bytes.size()) / (kSeconds / 60.0);
        state.counters["verify_cpu_s"] = cpu;
        state.counters["frames"] = static_cast<double>(r.frames);
        state.counters["same_result"] = v.ok && v.result == r.lastRun ? 1 : 0;
    }
}

} // namespace

BENCHMARK_CAPTURE(BM_FiveMinuteReplay, expert, "expert")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_FiveMinuteReplay, novice, "novice")->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
