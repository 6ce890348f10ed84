// Whole runs of the game with the autopilot riding: every frame's CPU time after the warm-up, the
// slowest frames (laying level pieces, the embedded service's work), and the renderer's own share of
// a drawn frame with the real HUD, traffic and effects. Each benchmark is one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <sys/resource.h>

#include "game/server/save_load/local_record.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "scenes/online_services.h"

using namespace Tolvan;
using namespace Tolvan::Scenes;
using namespace Tolvan::App;

namespace {

// The process's peak resident memory so far.
double PeakRssMb() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Frame figures after the warm-up: wall time (what the player waits, preemption by the machine's
// other work included) and the main thread's CPU time (the work the frame did).
void Report(benchmark::State& state, const RunReport& r) {
    auto figures = [&](const Tolvan::Platform::FrameTimeHistogram& ms, const std::string& prefix) {
        state.counters[prefix + "p99_ms"] = ms.Percentile(0.99);
        state.counters[prefix + "p999_ms"] = ms.Percentile(0.999);
        state.counters[prefix + "worst_ms"] = ms.Worst();
        state.counters[prefix + "over_2ms"] = static_cast<double>(ms.CountAtLeast(2.0));
    };
    state.counters["frames"] = static_cast<double>(r.warmFrameMs.Count());
    state.counters["mean_ms"] = r.meanFrameMs;
    figures(r.warmFrameMs, "");
    figures(r.warmFrameCpuMs, "cpu_");
    state.counters["errors"] = r.errorLines;
}

// A fresh start whose saves go to a folder of its own (the player's are left alone); the folder.
std::filesystem::path FreshStart(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Tolvan::Platform::Prefs::Open(dir / "prefs.json");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    AutopilotStats::Get() = {};
    return dir;
}

void RunOnce(const RunOptions& o, RunReport& r) {
    const auto dir = FreshStart("tolvan-bench-run");
    RunGame(o, &r);
    std::filesystem::remove_all(dir);
}

RunOptions Ride(double seconds) {
    RunOptions o;
    o.headless = true;
    o.autopilot = true;
    o.seconds = seconds;
    o.seed = 7;
    o.logLevel = "error";
    return o;
}

// Headless: three minutes of game time, the first one left out as warm-up.
void BM_HeadlessRun(benchmark::State& state) {
    RunOptions o = Ride(180);
    o.offline = state.range(0) == 0;
    RunReport r;
    for (auto _ : state) RunOnce(o, r);
    Report(state, r);
}
BENCHMARK(BM_HeadlessRun)->ArgName("embedded_service")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

// An hour of game time with the embedded service, after a ten-minute ride in the same process: the
// process's peak memory after each (flat when the hour needs no more than ten minutes did), and the
// coins the hour's rides earned against those the device's copy of the record says reached the
// service.
void BM_HeadlessHour(benchmark::State& state) {
    RunReport r;
    double tenMinutesMb = 0, hourMb = 0, earned = 0, stored = 0, undelivered = 0;
    for (auto _ : state) {
        RunOnce(Ride(600), r);
        tenMinutesMb = PeakRssMb();
        const auto dir = FreshStart("tolvan-bench-hour");
        RunGame(Ride(3600), &r);
        hourMb = PeakRssMb();
        earned = AutopilotStats::Get().Coins();
        Tolvan::Server::SaveLoad::LocalRecord copy(dir / "tolvan-rider" / OnlineServices::kLocalRecordFile);
        if (copy.Read()) {
            stored = copy.Delivered()->coinCount;
            undelivered = copy.Record()->coinCount - stored;
        }
        std::filesystem::remove_all(dir);
    }
    Report(state, r);
    state.counters["peak_rss_10min_mb"] = tenMinutesMb;
    state.counters["peak_rss_hour_mb"] = hourMb;
    state.counters["coins_earned"] = earned;
    state.counters["coins_stored"] = stored;
    state.counters["coins_undelivered"] = undelivered;
}
BENCHMARK(BM_HeadlessHour)->Iterations(1)->Unit(benchmark::kSecond);

// Drawn into a hidden 1280x720 window: the renderer's own CPU time per frame (culling, sorting,
// instance data, particles, the HUD's draw list and text) beside the main thread's whole drawing.
void BM_DrawnRun(benchmark::State& state) {
    RunOptions o = Ride(30);
    o.screenshot = (std::filesystem::temp_directory_path() / "tolvan-bench-run.png").string();
    RunReport r;
    for (auto _ : state) RunOnce(o, r);
    Report(state, r);
    state.counters["renderer_cpu_ms"] = r.meanRendererCpuMs;
    state.counters["renderer_own_cpu_ms"] = r.meanRendererOwnCpuMs;
    state.counters["renderer_own_cpu_worst_ms"] = r.worstRendererOwnCpuMs;
}
BENCHMARK(BM_DrawnRun)->Iterations(1)->Unit(benchmark::kSecond);

// The main thread's time to keep the device's copy of the record at the end of a run: the whole
// atomic write (temporary file, flush, rename, flush of the folder) before the call returns
// (in_background:0), against the record's text handed to the background writer (in_background:1).
// Every change of a run's end is a new record; worst_us is the slowest single save.
void BM_KeepPlayerRecord(benchmark::State& state) {
    using Tolvan::Server::SaveLoad::LocalRecord;
    const auto dir = std::filesystem::temp_directory_path() / ("tolvan-bench-record-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    LocalRecord copy(dir / OnlineServices::kLocalRecordFile,
                     state.range(0) ? LocalRecord::Writes::InBackground : LocalRecord::Writes::Now);
    Tolvan::Server::SaveLoad::PlayerData live;
    for (const char* bike : {"lead_normal", "street_viper", "golden_comet", "chopper"}) live.bikes[bike] = 2;
    for (int i = 0; i < 24; ++i) live.nonConsumableItems["item_" + std::to_string(i)] = true;
    double worstUs = 0;
    for (auto _ : state) {
        live.coinCount += 25;
        const auto begin = std::chrono::steady_clock::now();
        copy.Update(live);
        worstUs = std::max(worstUs, std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count());
    }
    copy.Flush(); // after the timed loop: the writes themselves are not the main thread's
    state.counters["worst_us"] = worstUs;
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_KeepPlayerRecord)->ArgName("in_background")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
