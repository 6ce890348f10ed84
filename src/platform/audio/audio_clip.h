#pragma once
// A piece of sound: decoded from an OGG Vorbis or WAV file into 16-bit samples, or, for long OGG
// tracks, streamed from the file while it plays. Clips are shared: one per file while anything
// holds it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fields.h"

namespace Tolvan::Platform {

class AudioClip {
public:
    // OGG tracks longer than this are streamed instead of decoded whole.
    static constexpr float kStreamAboveSeconds = 8.0f;

    // The clip of a file (a path under the content folder, or an absolute one); null, with an error
    // in the log, when it cannot be read.
    static std::shared_ptr<AudioClip> Load(const std::string& path);
    // A clip made in code from 16-bit samples (interleaved when stereo).
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<int16_t> samples, int channels,
                                                  int sampleRate);
    ~AudioClip();

    const std::string& Name() const { return name_; }
    const std::filesystem::path& File() const { return file_; }
    int Channels() const { return channels_; }
    int Frequency() const { return sampleRate_; }
    int64_t Samples() const { return frames_; } // sample frames per channel
    float Length() const { return sampleRate_ > 0 ? static_cast<float>(frames_) / sampleRate_ : 0.0f; }
    bool Streamed() const { return streamed_; }
    const std::vector<int16_t>& Data() const { return samples_; } // empty when streamed

    // The OpenAL buffer of a decoded clip, made on first use (0 without a sound device).
    uint32_t Buffer();

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

private:
    AudioClip() = default;
    std::string name_;
    std::filesystem::path file_;
    int channels_ = 1;
    int sampleRate_ = 0;
    int64_t frames_ = 0;
    bool streamed_ = false;
    std::vector<int16_t> samples_;
    uint32_t buffer_ = 0;
};

// Clip fields in content are file paths under the content folder ("audio/coin.ogg").
template <>
struct FieldTraits<std::shared_ptr<AudioClip>, void> {
    static void Copy(std::shared_ptr<AudioClip>& d, const std::shared_ptr<AudioClip>& s, const CopyContext&) { d = s; }
    static void Read(std::shared_ptr<AudioClip>& d, const nlohmann::json& j, ReadContext& r);
};

} // namespace Tolvan::Platform
