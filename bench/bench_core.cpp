// The engine core's per-frame costs: update dispatch, waiting routines, pool reuse.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "game/core/pool_initializer.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render/cpu_clock.h"
#include "platform/render/frame_pacer.h"
#include "platform/routine.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

// Every heap allocation of the process is counted, so a benchmark can show that a loop makes none.
// Only allocations made while `g_counting` is set are counted (not the benchmark library's own).
static std::atomic<uint64_t> g_allocations{0};
// Thread-local, so allocations made by other threads meanwhile stay out of the count.
static thread_local bool g_counting = false;
// Array new ends up here too, since its default version calls this one. malloc may return null for
// zero bytes, where operator new must not, hence the request for at least one.
void* operator new(std::size_t n) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// Has to pair with the malloc above, as does the sized form below.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Spinner : public Component {
public:
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

class Waiter : public Component {
public:
    // Doesn't finish by itself: each wait of 1000 s is followed by another, so a tick mostly finds
    // that the routine isn't due yet.
    Routine Wait() {
        for (;;) co_await WaitSeconds{1000.0f};
    }
};

void BM_UpdateDispatch(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) GameObject::Create("s", world)->AddComponent<Spinner>();
    world.Frame(1.0f / 60.0f);
    for (auto _ : state) world.Frame(1.0f / 60.0f);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateDispatch)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_WaitingRoutines(benchmark::State& state) {
    World world;
    const int n = static_cast<int>(state.range(0));
    auto* w = GameObject::Create("w", world)->AddComponent<Waiter>();
    for (int i = 0; i < n; ++i) w->StartRoutine(w->Wait());
    for (auto _ : state) world.Routines().Tick();
    state.counters["ns_per_routine"] =
        benchmark::Counter(static_cast<double>(n) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WaitingRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_PoolGetRelease(benchmark::State& state) {
    World world;
    GameObject* tpl = GameObject::Create("Coin", world);
    tpl->SetActive(false);
    tpl->AddComponent<Spinner>();
    PoolInitializer pool(tpl, false, 20);
    GameObject* warm[12];
    for (auto& w : warm) w = pool.GetObject();
    for (auto& w : warm) pool.ReleaseObject(w);
    world.Frame(1.0f / 60.0f);
    uint64_t before = g_allocations.load();
    for (auto _ : state) {
        g_counting = true;
        GameObject* got[12];
        for (auto& g : got) g = pool.GetObject();
        for (auto& g : got) pool.ReleaseObject(g);
        g_counting = false;
    }
    uint64_t allocations = g_allocations.load() - before;
    state.counters["heap_allocations"] = static_cast<double>(allocations);
    state.counters["allocs_per_cycle"] = static_cast<double>(allocations) / (12.0 * state.iterations());
}
BENCHMARK(BM_PoolGetRelease);

} // namespace

// The frame pacer's wait at 60 frames per second with frames that do no work: the waiting thread's
// CPU time per frame (a pacer that sleeps costs next to none; one that spins pays for its precision)
// and the mean frame time it gives.
static void BM_FramePacerWait(benchmark::State& state) {
    double cpuPerFrameMs = 0, meanFrameMs = 0;
    for (auto _ : state) {
        FramePacer pacer;
        pacer.Tick(60);
        const int frames = 120;
        const double cpuBegin = ThreadCpuMilliseconds();
        double total = 0;
        for (int i = 0; i < frames; ++i) total += pacer.Tick(60);
        cpuPerFrameMs = (ThreadCpuMilliseconds() - cpuBegin) / frames;
        meanFrameMs = total * 1000.0 / frames;
    }
    state.counters["cpu_ms_per_frame"] = cpuPerFrameMs;
    state.counters["mean_frame_ms"] = meanFrameMs;
}
BENCHMARK(BM_FramePacerWait)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Log::SetLevel("warning");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
