#include "platform/audio/audio_system.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/audio_source.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {

namespace {

// Three full chunks of 8192 frames hold about 0.56 s at 44100 Hz, which is how long a frame may
// stall before a stream runs dry.
constexpr int kStreamBuffers = 3;

// One OpenAL source with its own stream buffers, made once and reused by one owner after another.
// A null owner marks it as free.
struct Voice {
    ALuint source = 0;
    ALuint stream[kStreamBuffers] = {};
    std::vector<ALuint> freeBuffers; // stream buffers not queued on the source
    AudioSource* owner = nullptr;
    std::unique_ptr<AudioStream> decoder; // a streamed clip's decoding, ahead of the device
    bool streaming = false;
    bool streamEnded = false;
    bool awaitingFirstChunk = false; // started in the middle; sounds once its first chunk is queued
    // The values last sent to the device, so that PushState sends only changes. The starting
    // values lie outside what it computes for gain and pitch, which forces the first send.
    float gain = -1, pitch = -1;
    glm::vec3 position{1e9f};
};

// The machine's one sound output, opened once for the process: it holds no world's sounds (each
// world's voices are its own and go with it), and only the main thread uses it.
struct Device {
    bool tried = false;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string name = "none";

    // The device goes with the program.
    ~Device() {
        if (!context) return;
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
};

Device& Dev() {
    static Device d;
    return d;
}

struct FrameSystem final : EngineSystem {
    World* world = nullptr;
    void AfterUpdate() override { AudioSystem::Update(*world, world->Get<Time>().UnscaledDeltaTime()); }
};

// One world's sound: its enabled sources, the voices they sound through, and its voice limit.
struct State {
    int maxVoices = AudioSystem::kDefaultVoices;
    std::vector<Voice> voices;
    std::vector<AudioSource*> sources; // enabled sources
    std::vector<AudioSource*> order;   // scratch: the playing sources by importance
    AudioStream::Chunk scratch;        // scratch: one streamed chunk
    uint64_t serial = 0;
    bool installed = false;
    FrameSystem frameSystem;

    State() {
        voices.reserve(static_cast<size_t>(maxVoices));
        order.reserve(64);
    }
    // The voices go with the world.
    ~State() {
        if (!Dev().context) return;
        for (auto& v : voices) {
            alSourceStop(v.source);
            alSourcei(v.source, AL_BUFFER, 0);
            v.decoder.reset();
            alDeleteSources(1, &v.source);
            alDeleteBuffers(kStreamBuffers, v.stream);
        }
    }
};

State& S(const Component& c) { return c.GetSubsystem<State>(); }

// Whether the machine has anything OpenAL Soft could play into.
bool OutputReachable() {
    std::error_code ec;
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* run = std::getenv("XDG_RUNTIME_DIR")) {
        const std::filesystem::path r(run);
        if (std::filesystem::exists(r / "pulse" / "native", ec) || std::filesystem::exists(r / "pipewire-0", ec)) return true;
    }
    // The error code overloads keep a missing or unreadable directory from throwing; it then
    // counts as no output.
    for (auto it = std::filesystem::directory_iterator("/dev/snd", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec))
        if (it->path().filename().string().rfind("pcm", 0) == 0) return true;
    return false;
}

int VoicesInUse(const State& s) {
    int n = 0;
    for (auto& v : s.voices)
        if (v.owner) ++n;
    return n;
}

int AcquireVoice(State& s) {
    if (!Dev().context || VoicesInUse(s) >= s.maxVoices) return -1;
    for (size_t i = 0; i < s.voices.size(); ++i)
        if (!s.voices[i].owner) return static_cast<int>(i);
    Voice v;
    alGetError();
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) return -1; // the device has no more sources
    alGenBuffers(kStreamBuffers, v.stream);
    alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, 0.0f);
    s.voices.push_back(std::move(v));
    return static_cast<int>(s.voices.size() - 1);
}

} // namespace

// The voices' side of a source (a friend of AudioSource).
struct AudioVoices {
    static ALenum FormatOf(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

    // Queues the decoded chunks of a streamed clip into its free buffers; with `waitForOne`, waits for
    // a first chunk when none is queued.
    static void FeedStream(Voice& v, bool waitForOne = false) {
        if (!v.decoder) return;
        State& s = S(*v.owner);
        const AudioClip& clip = *v.owner->clip;
        v.decoder->SetLoop(v.owner->loop);
        while (!v.freeBuffers.empty()) {
            const bool wait = waitForOne && v.freeBuffers.size() == std::size(v.stream);
            if (!v.decoder->Next(s.scratch, wait)) break;
            const ALuint buffer = v.freeBuffers.back();
            v.freeBuffers.pop_back();
            alBufferData(buffer, FormatOf(clip.Channels()), s.scratch.data(),
                         static_cast<ALsizei>(s.scratch.size() * sizeof(int16_t)), clip.Frequency());
            alSourceQueueBuffers(v.source, 1, &buffer);
        }
        if (v.decoder->Ended()) v.streamEnded = true;
    }

    static void ResetStreamBuffers(Voice& v) { v.freeBuffers.assign(std::begin(v.stream), std::end(v.stream)); }

    static void Release(State& s, int index) {
        Voice& v = s.voices[static_cast<size_t>(index)];
        alSourceRewind(v.source); // back to the initial state: the next owner starts it
        alSourcei(v.source, AL_BUFFER, 0);
        v.decoder.reset();
        ResetStreamBuffers(v);
        v.streaming = v.streamEnded = v.awaitingFirstChunk = false;
        if (v.owner) v.owner->voice_ = -1;
        v.owner = nullptr;
        v.gain = v.pitch = -1;
        v.position = glm::vec3(1e9f);
    }

    // The source's place relative to the listener, in OpenAL's axes (right-handed, -z ahead).
    static glm::vec3 DevicePosition(const AudioSource& src) {
        const float pan = std::clamp(src.panStereo, -1.0f, 1.0f);
        const glm::vec3 flat(pan, 0, std::sqrt(std::max(0.0f, 1 - pan * pan)));
        glm::vec3 local(0);
        if (src.spatialBlend > 0) {
            const glm::vec3 world = src.gameObject().transform().Position();
            if (AudioListener* l = AudioListener::Active(src.GetWorld())) {
                const Transform& t = l->gameObject().transform();
                local = glm::inverse(t.Rotation()) * (world - t.Position());
            } else {
                local = world;
            }
        }
        const float b = std::clamp(src.spatialBlend, 0.0f, 1.0f);
        const glm::vec3 p = glm::mix(flat, local, b);
        return {p.x, p.y, -p.z};
    }

    // A stream started in the middle of its track decodes its first chunk on its own thread while the
    // frame goes on; the chunk is waited for here, at the frame's end or when the device's state is
    // asked, so that it sounds within the frame that started it.
    static void CompleteStart(Voice& v) {
        if (!v.awaitingFirstChunk) return;
        v.awaitingFirstChunk = false;
        FeedStream(v, true);
    }

    // Sends what has changed and then brings the device's play state in line with the source. A
    // whole clip that the device has finished is left stopped, and Update's clock ends the source.
    static void PushState(const AudioSource& src, Voice& v) {
        const float gain = src.OutputGain();
        if (gain != v.gain) alSourcef(v.source, AL_GAIN, v.gain = gain);
        // Only the size of the pitch counts, as in Update's clock: -1.5 plays forward at 1.5. The
        // floor keeps the value positive, as OpenAL requires.
        const float pitch = std::max(0.01f, std::fabs(src.pitch));
        if (pitch != v.pitch) alSourcef(v.source, AL_PITCH, v.pitch = pitch);
        const glm::vec3 p = DevicePosition(src);
        if (p != v.position) {
            v.position = p;
            alSource3f(v.source, AL_POSITION, p.x, p.y, p.z);
        }
        if (!v.streaming) alSourcei(v.source, AL_LOOPING, src.loop ? AL_TRUE : AL_FALSE);
        // A stream whose first chunk is still being decoded starts when it is queued.
        if (v.streaming && v.freeBuffers.size() == std::size(v.stream) && !v.streamEnded) return;

        ALint state = AL_STOPPED;
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (src.HeldByPause()) {
            // Pausing a source that has not started has no effect in OpenAL, so one begun during a
            // pause stays silent until the pause ends and the branch below plays it.
            if (state == AL_PLAYING || state == AL_INITIAL) alSourcePause(v.source);
        } else if (state == AL_PAUSED || state == AL_INITIAL) {
            alSourcePlay(v.source);
        } else if (state == AL_STOPPED && v.streaming && !v.streamEnded) {
            alSourcePlay(v.source); // the stream ran dry between two frames
        }
    }

    static void Bind(State& s, AudioSource& src, int index) {
        Voice& v = s.voices[static_cast<size_t>(index)];
        v.owner = &src;
        src.voice_ = index;
        AudioClip& clip = *src.clip;
        if (clip.Streamed()) {
            // From its start a track has its opening decoded already; from elsewhere its first chunk
            // is decoded while the frame goes on, and queued by the frame's end.
            const auto startFrame = static_cast<int64_t>(src.time_ * clip.Frequency());
            v.decoder = std::make_unique<AudioStream>(clip.File(), clip.Channels(), startFrame, src.loop);
            v.streaming = true;
            v.streamEnded = false;
            ResetStreamBuffers(v);
            FeedStream(v);
            v.awaitingFirstChunk = v.freeBuffers.size() == std::size(v.stream) && !v.streamEnded;
        } else {
            alSourcei(v.source, AL_BUFFER, static_cast<ALint>(clip.Buffer()));
            alSourcef(v.source, AL_SEC_OFFSET, static_cast<float>(src.time_));
        }
        PushState(src, v);
    }

    // Takes back the buffers the device has played and fills them again. It runs before PushState,
    // so a stream that ran dry restarts with new chunks and not with the ones already heard.
    static void RefillStream(Voice& v) {
        if (!v.decoder) return;
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            v.freeBuffers.push_back(b);
        }
        if (!v.streamEnded) FeedStream(v);
    }

    // Play serials differ between playing sources, so the order has no ties, and equal priorities
    // do not trade voices from frame to frame.
    static bool MoreImportant(const AudioSource* a, const AudioSource* b) {
        if (a->priority != b->priority) return a->priority < b->priority;
        return a->playSerial_ > b->playSerial_;
    }

};

namespace {
using V = AudioVoices;
} // namespace

void AudioSystem::Install(World& world) {
    EnsureDevice();
    State& s = world.Get<State>();
    if (s.installed) return;
    s.installed = true;
    s.frameSystem.world = &world;
    world.AddSystem(&s.frameSystem);
}

bool AudioSystem::EnsureDevice() {
    Device& d = Dev();
    if (d.tried) return d.context != nullptr;
    d.tried = true;
    if (!std::getenv("ALSOFT_DRIVERS") && !OutputReachable()) {
        // OpenAL Soft reads its backend list once, at its first call: choose before that.
        setenv("ALSOFT_DRIVERS", "null", 1);
        Log::Info("No sound output on this machine: sound plays on the null device and is not heard");
    }
    d.device = alcOpenDevice(nullptr);
    if (!d.device) {
        Log::Warning("No sound device could be opened: the game runs silent");
        return false;
    }
    d.context = alcCreateContext(d.device, nullptr);
    if (!d.context || !alcMakeContextCurrent(d.context)) {
        Log::Warning("No sound device could be opened: the game runs silent");
        if (d.context) alcDestroyContext(d.context);
        alcCloseDevice(d.device);
        d.context = nullptr;
        d.device = nullptr;
        return false;
    }
    alDistanceModel(AL_NONE); // distance roll-off is computed per source
    if (const ALCchar* n = alcGetString(d.device, ALC_DEVICE_SPECIFIER)) d.name = n;
    Log::Debug(fmt::format("Sound device: {}", d.name));
    return true;
}

bool AudioSystem::HasDevice() { return EnsureDevice(); }
const std::string& AudioSystem::DeviceName() { return Dev().name; }

void AudioSystem::SetMaxVoices(World& world, int voices) { world.Get<State>().maxVoices = std::max(0, voices); }
int AudioSystem::MaxVoices(World& world) { return world.Get<State>().maxVoices; }
int AudioSystem::VoicesInUse(World& world) { return Tolvan::Platform::VoicesInUse(world.Get<State>()); }

void AudioSystem::Register(AudioSource& src) {
    if (src.registered_) return;
    World& world = src.GetWorld();
    State& s = world.Get<State>();
    if (!s.installed) Install(world);
    s.sources.push_back(&src);
    src.registered_ = true;
}

void AudioSystem::Unregister(AudioSource& src) {
    if (!src.registered_) return;
    State& s = S(src);
    if (src.voice_ >= 0) V::Release(s, src.voice_);
    auto& l = s.sources;
    l.erase(std::remove(l.begin(), l.end(), &src), l.end());
    src.registered_ = false;
}

void AudioSystem::Started(AudioSource& src) {
    State& s = S(src);
    src.playSerial_ = ++s.serial;
    src.playFrame_ = src.Clock().FrameCount();
    if (src.voice_ >= 0) V::Release(s, src.voice_);
    if (!EnsureDevice()) return;
    // A free voice is taken at once; otherwise the next frame decides who sounds.
    if (int v = AcquireVoice(s); v >= 0) V::Bind(s, src, v);
}

void AudioSystem::Stopped(AudioSource& src) {
    if (src.voice_ >= 0) V::Release(S(src), src.voice_);
}

void AudioSystem::Seeked(AudioSource& src) {
    if (src.voice_ < 0) return;
    State& s = S(src);
    Voice& v = s.voices[static_cast<size_t>(src.voice_)];
    if (v.streaming) {
        const int index = src.voice_;
        V::Release(s, index);
        V::Bind(s, src, index);
    } else {
        alSourcef(v.source, AL_SEC_OFFSET, static_cast<float>(src.time_));
    }
}

void AudioSystem::Update(World& world, float dt) {
    State& s = world.Get<State>();
    const uint64_t frame = world.Get<Time>().FrameCount();
    s.order.clear();
    for (AudioSource* src : s.sources) {
        if (!src->playing_) continue;
        const float length = src->clip ? src->clip->Length() : 0.0f;
        if (length <= 0) {
            src->Stop();
            continue;
        }
        if (!src->HeldByPause() && src->playFrame_ != frame) {
            src->time_ += static_cast<double>(dt) * std::fabs(src->pitch);
            if (src->time_ >= length) {
                if (!src->loop) {
                    src->Stop();
                    continue;
                }
                src->time_ = std::fmod(src->time_, static_cast<double>(length));
            }
        }
        s.order.push_back(src);
    }
    if (!Dev().context) return;
    std::sort(s.order.begin(), s.order.end(), V::MoreImportant);
    const size_t sounding = std::min(s.order.size(), static_cast<size_t>(s.maxVoices));
    // Those that lose their voice give it up first, so that the more important ones can take it.
    for (size_t i = sounding; i < s.order.size(); ++i)
        if (s.order[i]->voice_ >= 0) V::Release(s, s.order[i]->voice_);
    for (size_t i = 0; i < sounding; ++i) {
        AudioSource& src = *s.order[i];
        if (src.voice_ < 0) {
            const int v = AcquireVoice(s);
            if (v < 0) continue;
            V::Bind(s, src, v);
            continue;
        }
        Voice& v = s.voices[static_cast<size_t>(src.voice_)];
        V::CompleteStart(v);
        if (v.streaming) V::RefillStream(v);
        V::PushState(src, v);
    }
}

// ---- AudioSource ----

void AudioSource::Fields(FieldList& f) {
    f("clip", clip)("outputAudioMixerGroup", outputAudioMixerGroup)("mute", mute)("bypassEffects", bypassEffects)(
        "bypassListenerEffects", bypassListenerEffects)("bypassReverbZones", bypassReverbZones)("playOnAwake", playOnAwake)(
        "loop", loop)("priority", priority)("volume", volume)("pitch", pitch)("panStereo", panStereo)(
        "spatialBlend", spatialBlend)("reverbZoneMix", reverbZoneMix)("dopplerLevel", dopplerLevel)("spread", spread)(
        "rolloffMode", rolloffMode)("minDistance", minDistance)("maxDistance", maxDistance)(
        "ignoreListenerVolume", ignoreListenerVolume)("ignoreListenerPause", ignoreListenerPause);
}

void AudioSource::OnEnable() {
    AudioSystem::Register(*this);
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    // The position is kept, unlike in Stop, so a later Play resumes from it.
    playing_ = false;
    AudioSystem::Unregister(*this);
}

AudioSource::~AudioSource() { AudioSystem::Unregister(*this); }

void AudioSource::Play() {
    if (!clip) return;
    if (!registered_) {
        if (!IsActiveAndEnabled()) return; // a disabled source plays nothing
        // Play can come before OnEnable; without registering here, Update would never see the
        // source.
        AudioSystem::Register(*this);
    }
    // The position can also lie past the end when the clip was exchanged for a shorter one.
    if (playing_ || time_ >= clip->Length()) time_ = 0; // a second Play starts over
    playing_ = true;
    AudioSystem::Started(*this);
}

void AudioSource::Stop() {
    playing_ = false;
    time_ = 0;
    AudioSystem::Stopped(*this);
}

void AudioSource::SetTime(float seconds) {
    const float length = clip ? clip->Length() : 0.0f;
    // Stays just under the length, so a seek to the end does not count as finished already: in a 3
    // s clip, 5 becomes 2.9999. Without a clip the result is 0.
    time_ = std::clamp(static_cast<double>(seconds), 0.0, std::max(0.0, static_cast<double>(length) - 1e-4));
    AudioSystem::Seeked(*this);
}

bool AudioSource::HeldByPause() const { return AudioListener::Pause(GetWorld()) && !ignoreListenerPause; }

float AudioSource::OutputGain() const {
    if (mute) return 0;
    float g = std::max(0.0f, volume);
    if (outputAudioMixerGroup) g *= outputAudioMixerGroup->Gain();
    if (!ignoreListenerVolume) g *= AudioListener::Volume(GetWorld());
    const float blend = std::clamp(spatialBlend, 0.0f, 1.0f);
    if (blend > 0) {
        glm::vec3 listener(0);
        if (AudioListener* l = AudioListener::Active(GetWorld())) listener = l->gameObject().transform().Position();
        const float lo = std::max(1e-3f, minDistance);
        const float hi = std::max(lo, maxDistance);
        const float d = std::min(glm::length(gameObject().transform().Position() - listener), hi);
        float att = 1;
        if (rolloffMode == AudioRolloffMode::Linear)
            att = hi > lo ? std::clamp((hi - d) / (hi - lo), 0.0f, 1.0f) : 1.0f;
        else
            att = d <= lo ? 1.0f : lo / d;
        g *= 1 + (att - 1) * blend;
    }
    return g;
}

AudioSource::VoiceState AudioSource::DeviceState() const {
    if (voice_ < 0) return VoiceState::None;
    Voice& v = S(*this).voices[static_cast<size_t>(voice_)];
    if (v.awaitingFirstChunk) {
        V::CompleteStart(v);
        V::PushState(*this, v);
    }
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    switch (state) {
    case AL_PLAYING: return VoiceState::Playing;
    case AL_PAUSED: return VoiceState::Paused;
    default: return VoiceState::Stopped;
    }
}

float AudioSource::DeviceGain() const {
    if (voice_ < 0) return 0;
    ALfloat g = 0;
    alGetSourcef(S(*this).voices[static_cast<size_t>(voice_)].source, AL_GAIN, &g);
    return g;
}

} // namespace Tolvan::Platform
