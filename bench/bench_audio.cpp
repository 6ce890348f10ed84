// The audio manager's cost: a frame with 20 overlapping cues, heap allocations per play once the
// emitter pool and the registers have warmed up, and the start of a streamed track in its middle.
// Runs on OpenAL Soft's null device.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>

#include "game/audio/audio_configuration_so.h"
#include "game/audio/audio_cue_event_channel_so.h"
#include "game/audio/audio_cue_so.h"
#include "game/audio/audio_manager.h"
#include "game/audio/sound_emitter.h"
#include "platform/assets/asset_registry.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_system.h"
#include "platform/log.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Audio;
using namespace Tolvan::Platform;

// Every heap allocation made while `g_counting` is set is counted (not the benchmark library's own).
static std::atomic<uint64_t> g_allocations{0};
static thread_local bool g_counting = false;
void* operator new(std::size_t n) {
    if (g_counting) g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr float kFrame = 1.0f / 60.0f;

Clip Tone(const char* name, float seconds) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * 22050));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(6000 * std::sin(0.07 * static_cast<double>(i)));
    return AudioClip::FromSamples(name, std::move(s), 1, 22050);
}

std::shared_ptr<AudioCueSO> Cue(Clip clip, bool looping) {
    auto cue = std::make_shared<AudioCueSO>();
    cue->looping = looping;
    AudioClipsGroup g;
    g.audioClips = {std::move(clip)};
    cue->_audioClipGroups.push_back(std::move(g));
    return cue;
}

// A world holding only the audio: the manager with its pool, a listener, the mixer.
struct AudioBench {
    World world;
    std::shared_ptr<AudioCueEventChannelSO> sfx = std::make_shared<AudioCueEventChannelSO>();
    std::shared_ptr<AudioConfigurationSO> config = std::make_shared<AudioConfigurationSO>();
    std::shared_ptr<AudioMixer> mixer = std::make_shared<AudioMixer>();
    AudioManager* manager = nullptr;
    AudioBench() {
        Tweens::Install(world);
        AudioSystem::Install(world);
        auto master = std::make_shared<AudioMixerGroup>();
        auto effects = std::make_shared<AudioMixerGroup>();
        effects->parent = master;
        mixer->Expose("MasterVolume", master);
        mixer->Expose("MusicVolume", std::make_shared<AudioMixerGroup>());
        mixer->Expose("SFXVolume", effects);
        config->outputAudioMixerGroup = effects;
        GameObject::Create("Camera", world)->AddComponent<AudioListener>();
        GameObject* obj = GameObject::Create("AudioManager", world);
        obj->SetActive(false);
        GameObject* tpl = GameObject::Create("SoundEmitter", obj->transform());
        tpl->SetActive(false);
        tpl->AddComponent<AudioSource>();
        tpl->AddComponent<SoundEmitter>();
        manager = obj->AddComponent<AudioManager>();
        manager->soundEmitterTemplate = tpl;
        manager->sfxEventChannel = sfx;
        manager->audioMixer = mixer;
        obj->SetActive(true);
        world.Frame(kFrame);
    }
};

void BM_AudioFrameWith20Cues(benchmark::State& state) {
    AudioBench b;
    std::vector<std::shared_ptr<AudioCueSO>> cues;
    for (int i = 0; i < 20; ++i) {
        cues.push_back(Cue(Tone("loop", 1.0f + 0.05f * static_cast<float>(i)), true));
        b.sfx->RaisePlayEvent(cues.back().get(), b.config.get(), glm::vec3(static_cast<float>(i), 0, 10));
    }
    for (int i = 0; i < 10; ++i) b.world.Frame(kFrame);
    for (auto _ : state) b.world.Frame(kFrame);
    state.counters["voices"] = AudioSystem::VoicesInUse(b.world);
}
BENCHMARK(BM_AudioFrameWith20Cues)->Unit(benchmark::kMillisecond);

// Plays and stops cues after the pool, the register and the voices have seen a round of them.
void PlayAllocations(benchmark::State& state, bool looping) {
    AudioBench b;
    auto cue = Cue(Tone("shot", 0.5f), looping);
    AudioCueKey keys[20];
    auto round = [&] {
        for (auto& k : keys) k = b.sfx->RaisePlayEvent(cue.get(), b.config.get(), glm::vec3(0));
        for (auto& k : keys) b.sfx->RaiseStopEvent(k, cue.get());
    };
    for (int i = 0; i < 4; ++i) {
        round();
        b.world.Frame(kFrame);
    }
    const uint64_t before = g_allocations.load();
    for (auto _ : state) {
        g_counting = true;
        round();
        g_counting = false;
    }
    const uint64_t allocations = g_allocations.load() - before;
    state.counters["allocs_per_play"] = static_cast<double>(allocations) / (20.0 * static_cast<double>(state.iterations()));
}
// Starting a streamed track somewhere in its middle, as a looping track starts: the time Play takes
// on the frame's thread (its first chunk is decoded on the stream's own thread meanwhile), and the
// time until that chunk is queued, which a frame that did nothing else would wait at its end.
void BM_StartStreamedTrackMidway(benchmark::State& state) {
    AudioBench b;
    if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
    auto music = AudioClip::Load("audio/clips/music_run.ogg");
    if (!music || !music->Streamed()) {
        state.SkipWithError("music_run.ogg is not a streamed clip");
        return;
    }
    AudioSource* s = GameObject::Create("Music", b.world)->AddComponent<AudioSource>();
    s->clip = music;
    s->loop = true;
    float at = 0.37f;
    double untilSounding = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        s->Stop();
        at = std::fmod(at + 1.91f, music->Length() - 1.0f);
        s->SetTime(at);
        const Clock::time_point begin = Clock::now();
        s->Play();
        const Clock::time_point played = Clock::now();
        if (s->DeviceState() != AudioSource::VoiceState::Playing) {
            state.SkipWithError("the track does not sound");
            break;
        }
        untilSounding += std::chrono::duration<double, std::micro>(Clock::now() - begin).count();
        state.SetIterationTime(std::chrono::duration<double>(played - begin).count());
    }
    s->Stop();
    state.counters["until_sounding_us"] = untilSounding / static_cast<double>(std::max<int64_t>(1, state.iterations()));
}
BENCHMARK(BM_StartStreamedTrackMidway)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_PlayAndStopOneShot(benchmark::State& state) { PlayAllocations(state, false); }
void BM_PlayAndStopLoop(benchmark::State& state) { PlayAllocations(state, true); }
BENCHMARK(BM_PlayAndStopOneShot);
BENCHMARK(BM_PlayAndStopLoop);

} // namespace

int main(int argc, char** argv) {
    Log::SetLevel("warning");
    if (!std::getenv("ALSOFT_DRIVERS")) setenv("ALSOFT_DRIVERS", "null", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
