/*
 * Turns a sound file or a block of samples into a shared clip and hands its samples to OpenAL on
 * demand. Load tries three sources in order: a clip still alive, the kept decode of the file, then
 * the file itself, read by stb_vorbis or ReadWav. The first map holds weak pointers, so a clip
 * dies with its last user; the second owns its samples and outlives the clips. Loading needs no
 * sound device, because the buffer is made later, by Buffer, and deleted with the clip.
 */
#include "platform/audio/audio_clip.h"

#include <AL/al.h>
#include <cstring>
#include <fstream>
#include <unordered_map>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "platform/assets/asset_registry.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/audio_system.h"
#include "platform/log.h"

namespace Tolvan::Platform {

namespace {

// Shared by every world (main thread only): a clip is read-only once loaded, and its buffer lives on
// the process's one sound device.
std::unordered_map<std::string, std::weak_ptr<AudioClip>>& Cache() {
    static std::unordered_map<std::string, std::weak_ptr<AudioClip>> c;
    return c;
}

// What a file decoded to, kept for the process and shared by every world (read-only once decoded): decoding is the slow part of a load, and a scene
// built again (every retry) asks for the same clips after the last ones were let go.
struct Decoded {
    int channels = 1;
    int sampleRate = 0;
    int64_t frames = 0;
    bool streamed = false;
    std::vector<int16_t> samples; // empty when streamed
};
std::unordered_map<std::string, Decoded>& DecodedFiles() {
    static std::unordered_map<std::string, Decoded> d;
    return d;
}

// Little-endian, whatever the host's byte order: 44 AC 00 00 (hex) gives 0xAC44, or 44100. The top
// byte is cast before its shift because a value of 128 or more shifted by 24 would not fit an int.
uint32_t U32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads a RIFF WAVE file of 8- or 16-bit PCM, mono or stereo. False with a reason when it cannot.
bool ReadWav(const std::filesystem::path& file, std::vector<int16_t>& out, int& channels, int& rate, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        why = "not a RIFF WAVE file";
        return false;
    }
    int bits = 0, format = 0;
    channels = 0;
    size_t pos = 12;
    // Walks the chunks, each an 8-byte header (id, size) and a body, until the data chunk is
    // found; chunks of other kinds are skipped.
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = U32(&bytes[pos + 4]);
        const size_t body = pos + 8;
        // Comparing with the bytes left, rather than adding size to body, cannot overflow; the
        // loop condition guarantees that body is not past the end.
        if (size > bytes.size() - body) {
            why = "a chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(&bytes[pos], "fmt ", 4) == 0 && size >= 16) {
            format = U16(&bytes[body]);
            channels = U16(&bytes[body + 2]);
            rate = static_cast<int>(U32(&bytes[body + 4]));
            bits = U16(&bytes[body + 14]);
        } else if (std::memcmp(&bytes[pos], "data", 4) == 0) {
            // The format fields are still 0 if no fmt chunk came first, so a data chunk ahead of
            // it is refused here too.
            if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate <= 0) {
                why = "only 8- or 16-bit PCM, mono or stereo, is read";
                return false;
            }
            const unsigned char* d = &bytes[body];
            if (bits == 16) {
                out.resize(size / 2);
                for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(U16(d + 2 * i));
            } else {
                out.resize(size);
                // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and
                // 255 becomes 32512.
                for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>((d[i] - 128) << 8);
            }
            // Drops an unfinished last frame, so that stereo data stays in pairs: 5 samples become
            // 4.
            out.resize(out.size() - out.size() % static_cast<size_t>(channels));
            return true;
        }
        // Chunks are padded to an even length and the size leaves the pad byte out: a body of 5
        // bytes moves on by 6.
        pos = body + size + (size & 1);
    }
    why = "no sound data";
    return false;
}

} // namespace

// A failed load returns null before either map is given a result, so the next call for that path
// tries the file again.
std::shared_ptr<AudioClip> AudioClip::Load(const std::string& path) {
    std::filesystem::path file(path);
    if (file.is_relative()) file = AssetRegistry::Get().Root() / file;
    // Normalized so that "audio/a.ogg" and "audio/x/../a.ogg" share one entry in both maps.
    const std::string key = file.lexically_normal().string();
    if (auto hit = Cache()[key].lock()) return hit;

    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = file.stem().string();
    clip->file_ = file;
    // The file is not opened on this path, so a change to it on disk goes unnoticed once it has
    // been decoded. The new clip gets its own copy of the samples.
    if (auto it = DecodedFiles().find(key); it != DecodedFiles().end()) {
        const Decoded& d = it->second;
        clip->channels_ = d.channels;
        clip->sampleRate_ = d.sampleRate;
        clip->frames_ = d.frames;
        clip->streamed_ = d.streamed;
        clip->samples_ = d.samples;
        Cache()[key] = clip;
        return clip;
    }
    std::string ext = file.extension().string();
    // The cast matters: tolower is undefined for negative values, which a plain char can hold.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".ogg") {
        int err = 0;
        stb_vorbis* v = stb_vorbis_open_filename(file.c_str(), &err, nullptr);
        if (!v) {
            Log::Errorf("Audio clip '{}' could not be read (OGG Vorbis error {})", path, err);
            return nullptr;
        }
        const stb_vorbis_info info = stb_vorbis_get_info(v);
        clip->channels_ = info.channels;
        clip->sampleRate_ = static_cast<int>(info.sample_rate);
        clip->frames_ = stb_vorbis_stream_length_in_samples(v);
        stb_vorbis_close(v);
        if (clip->channels_ < 1 || clip->channels_ > 2) {
            Log::Errorf("Audio clip '{}' could not be read (only mono and stereo are played)", path);
            return nullptr;
        }
        // Length divides frames by sample rate, so both must be set before this. Exactly 8
        // seconds, such as 352800 frames at 44100 Hz, is still decoded whole.
        clip->streamed_ = clip->Length() > kStreamAboveSeconds;
        // A streamed track's start is decoded now, once, so that playing it from there costs nothing.
        if (clip->streamed_) AudioStream::Opening(file, clip->channels_);
        if (!clip->streamed_) {
            int channels = 0, rate = 0;
            short* data = nullptr;
            const int frames = stb_vorbis_decode_filename(file.c_str(), &channels, &rate, &data);
            if (frames < 0 || !data) {
                Log::Errorf("Audio clip '{}' could not be decoded", path);
                return nullptr;
            }
            // The decoder counts frames per channel, while the buffer holds interleaved samples:
            // 1000 stereo frames are 2000 values.
            clip->samples_.assign(data, data + static_cast<size_t>(frames) * static_cast<size_t>(channels));
            // stb_vorbis allocates this buffer with malloc and leaves freeing it to the caller.
            std::free(data);
            // The count actually decoded replaces the length read from the stream, so frames_
            // agrees with samples_.
            clip->frames_ = frames;
        }
    } else if (ext == ".wav") {
        std::string why;
        if (!ReadWav(file, clip->samples_, clip->channels_, clip->sampleRate_, why)) {
            Log::Errorf("Audio clip '{}' could not be read ({})", path, why);
            return nullptr;
        }
        clip->frames_ = static_cast<int64_t>(clip->samples_.size()) / clip->channels_;
    } else {
        Log::Errorf("Audio clip '{}' could not be read (OGG Vorbis and WAV files are played)", path);
        return nullptr;
    }
    DecodedFiles()[key] = Decoded{clip->channels_, clip->sampleRate_, clip->frames_, clip->streamed_, clip->samples_};
    Cache()[key] = clip;
    return clip;
}

// Goes into neither map, so each call makes a separate clip. Any channel count but 2 is taken as
// mono.
std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<int16_t> samples, int channels,
                                                  int sampleRate) {
    std::shared_ptr<AudioClip> clip(new AudioClip());
    clip->name_ = std::move(name);
    clip->channels_ = channels == 2 ? 2 : 1;
    clip->sampleRate_ = sampleRate;
    clip->samples_ = std::move(samples);
    clip->frames_ = static_cast<int64_t>(clip->samples_.size()) / clip->channels_;
    return clip;
}

AudioClip::~AudioClip() {
    if (buffer_) alDeleteBuffers(1, &buffer_);
}

uint32_t AudioClip::Buffer() {
    // Without a device buffer_ stays 0, so a later call tries again. Streamed clips have no
    // samples to upload and get 0.
    if (buffer_ || streamed_ || !AudioSystem::HasDevice()) return buffer_;
    // Clears an error left by earlier calls, which the check below would otherwise blame on
    // alGenBuffers.
    alGetError();
    alGenBuffers(1, &buffer_);
    if (alGetError() != AL_NO_ERROR) {
        buffer_ = 0;
        return 0;
    }
    alBufferData(buffer_, channels_ == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, samples_.data(),
                 static_cast<ALsizei>(samples_.size() * sizeof(int16_t)), sampleRate_);
    return buffer_;
}

void FieldTraits<std::shared_ptr<AudioClip>, void>::Read(std::shared_ptr<AudioClip>& d, const nlohmann::json& j,
                                                         ReadContext& r) {
    // Null in content means no clip and gives no warning; a path that fails to load also leaves
    // the field null, but warns.
    if (j.is_null()) {
        d.reset();
        return;
    }
    d = AudioClip::Load(j.get<std::string>());
    if (!d) r.Warn("no audio clip at " + j.get<std::string>());
}

} // namespace Tolvan::Platform
