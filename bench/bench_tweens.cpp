// Cost of one tween update over many running tweens, per tween, and proof that it allocates nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

// Every heap allocation of the process is counted while `g_counting` is set. Kept out of line so
// that the compiler does not pair an inlined replacement delete with the built-in new.
static std::atomic<uint64_t> g_allocations{0};
static thread_local bool g_counting = false;
[[gnu::noinline]] void* operator new(std::size_t n) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

enum Kind { kFieldOwnOwner, kFieldSharedOwner, kFloatWithUpdate, kLocalMove };

// range(0): running tweens; range(1): what they tween.
void BM_TweenUpdate(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const Kind kind = static_cast<Kind>(state.range(1));
    World world;
    Tweens::Install(world);
    std::vector<float> values(n);
    std::vector<GameObject*> objects;
    GameObject* shared = GameObject::Create("owner", world);
    float sink = 0;
    int updates = 0;
    for (int i = 0; i < n; ++i) {
        GameObject* owner = kind == kFieldSharedOwner ? shared : GameObject::Create("tweened", world);
        switch (kind) {
        case kFieldOwnOwner:
        case kFieldSharedOwner:
            Tweens::Field(*owner, values[i], 1.0f, 1000.0f).SetLoops(-1, LoopType::Yoyo);
            break;
        case kFloatWithUpdate:
            Tweens::Float(*owner, 0.0f, 1.0f, 1000.0f, [&sink](float v) { sink = v; })
                .OnUpdate([&updates] { ++updates; })
                .SetLoops(-1, LoopType::Yoyo);
            break;
        case kLocalMove:
            Tweens::LocalMove(owner->transform(), glm::vec3(1, 2, 3), 1000.0f).SetLoops(-1, LoopType::Yoyo);
            break;
        }
    }
    world.Frame(1.0f / 60.0f); // sets the frame time and starts every tween
    g_allocations = 0;
    g_counting = true;
    for (auto _ : state) {
        Tweens::Update();
        benchmark::DoNotOptimize(values.data());
        benchmark::DoNotOptimize(sink);
        benchmark::ClobberMemory();
    }
    g_counting = false;
    state.SetItemsProcessed(state.iterations() * n);
    // Seconds per tween (printed with an SI prefix, e.g. "17n" = 17 ns).
    state.counters["time_per_tween"] =
        benchmark::Counter(n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_update"] =
        static_cast<double>(g_allocations.load()) / static_cast<double>(state.iterations());
    Tweens::KillAll();
}

} // namespace

BENCHMARK(BM_TweenUpdate)
    ->ArgNames({"tweens", "kind"})
    ->Args({10000, kFieldOwnOwner})
    ->Args({10000, kFieldSharedOwner})
    ->Args({10000, kFloatWithUpdate})
    ->Args({10000, kLocalMove})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
