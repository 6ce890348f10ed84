#include "platform/audio/audio_stream.h"

#include <map>
#include <utility>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace Tolvan::Platform {

namespace {

// Decodes the next chunk; an empty chunk at the end of the file.
AudioStream::Chunk DecodeChunk(stb_vorbis* v, int channels, int wanted = AudioStream::kChunkFrames) {
    AudioStream::Chunk chunk(static_cast<size_t>(wanted) * static_cast<size_t>(channels));
    const int frames =
        stb_vorbis_get_samples_short_interleaved(v, channels, chunk.data(), static_cast<int>(chunk.size()));
    chunk.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    return chunk;
}

int64_t FramesIn(const std::vector<AudioStream::Chunk>& chunks, int channels) {
    int64_t n = 0;
    for (auto& c : chunks) n += static_cast<int64_t>(c.size()) / channels;
    return n;
}

// Opening a file (reading its headers and setting up its codebooks) costs several times a seek and a
// first chunk. A stream that ends leaves its decoder here, and the next stream of that file takes it
// instead of opening the file again: a track started in the middle sounds sooner. One per file.
class OpenDecoders {
public:
    // Never destroyed: a stream may end its thread, and give its decoder back, while the process exits.
    static OpenDecoders& Get() {
        static auto* decoders = new OpenDecoders;
        return *decoders;
    }

    // A decoder of `file` at its start: a kept one, or the file opened anew (null when it cannot be read).
    stb_vorbis* Take(const std::string& file) {
        {
            std::lock_guard lock(mutex_);
            if (auto it = kept_.find(file); it != kept_.end()) {
                stb_vorbis* v = it->second;
                kept_.erase(it);
                return v;
            }
        }
        int err = 0;
        return stb_vorbis_open_filename(file.c_str(), &err, nullptr);
    }

    void GiveBack(const std::string& file, stb_vorbis* v) {
        if (!v) return;
        if (!stb_vorbis_seek_start(v)) {
            stb_vorbis_close(v);
            return;
        }
        std::lock_guard lock(mutex_);
        auto [it, added] = kept_.emplace(file, v);
        if (!added) stb_vorbis_close(v);
    }

private:
    std::mutex mutex_;
    std::map<std::string, stb_vorbis*> kept_;
};

} // namespace

std::shared_ptr<const std::vector<AudioStream::Chunk>> AudioStream::Opening(const std::filesystem::path& file,
                                                                              int channels) {
    // Shared by every world: a file's opening never changes once decoded, and the map is guarded by the mutex.
    static std::mutex mutex;
    static std::map<std::pair<std::string, int>, std::shared_ptr<const std::vector<Chunk>>> kept;
    const std::string name = file.lexically_normal().string();
    std::lock_guard lock(mutex);
    auto& slot = kept[{name, channels}];
    if (slot) return slot;
    auto chunks = std::make_shared<std::vector<Chunk>>();
    if (stb_vorbis* v = OpenDecoders::Get().Take(name)) {
        for (int i = 0; i < kOpeningChunks; ++i) {
            Chunk c = DecodeChunk(v, channels);
            if (c.empty()) break;
            chunks->push_back(std::move(c));
        }
        OpenDecoders::Get().GiveBack(name, v);
    }
    slot = chunks;
    return slot;
}

AudioStream::AudioStream(std::filesystem::path file, int channels, int64_t startFrame, bool loop)
    : file_(std::move(file)), channels_(channels < 1 ? 1 : channels), loop_(loop) {
    if (startFrame <= 0) {
        auto opening = Opening(file_, channels_);
        ready_.assign(opening->begin(), opening->end());
        startFrame = FramesIn(*opening, channels_);
    }
#ifdef TOLVAN_AUDIO_DECODER_THREAD
    thread_ = std::thread([this, startFrame] { Decode(startFrame); });
#else
    Open(startFrame);
#endif
}

AudioStream::~AudioStream() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
#ifdef TOLVAN_AUDIO_DECODER_THREAD
    thread_.join();
#else
    Close();
#endif
}

void AudioStream::Open(int64_t startFrame) {
    name_ = file_.lexically_normal().string();
    decoder_ = OpenDecoders::Get().Take(name_);
    if (decoder_ && startFrame > 0 && !stb_vorbis_seek(decoder_, static_cast<unsigned>(startFrame))) {
        // Past the end: a looping track goes on from its start, any other is over.
        std::lock_guard lock(mutex_);
        if (loop_) {
            stb_vorbis_seek_start(decoder_);
        } else {
            OpenDecoders::Get().GiveBack(name_, decoder_);
            decoder_ = nullptr;
        }
    }
    // A stream started in the middle is waited for until its first chunk is there: that one is short.
    firstShort_ = startFrame > 0;
    if (!decoder_) Close();
}

bool AudioStream::DecodeOne() {
    Chunk chunk = DecodeChunk(decoder_, channels_, firstShort_ ? kFirstChunkFrames : kChunkFrames);
    firstShort_ = false;
    if (chunk.empty()) {
        bool loop = false;
        {
            std::lock_guard lock(mutex_);
            loop = loop_;
        }
        if (loop && stb_vorbis_seek_start(decoder_)) chunk = DecodeChunk(decoder_, channels_);
        if (chunk.empty()) return false;
    }
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(chunk));
    }
    changed_.notify_all();
    return true;
}

void AudioStream::Close() {
    OpenDecoders::Get().GiveBack(name_, decoder_);
    decoder_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

#ifdef TOLVAN_AUDIO_DECODER_THREAD
void AudioStream::Decode(int64_t startFrame) {
    Open(startFrame);
    while (decoder_) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || ready_.size() < kChunksAhead; });
            if (stop_) break;
        }
        if (!DecodeOne()) break;
    }
    Close();
}
#endif

bool AudioStream::Next(Chunk& out, bool wait) {
#ifndef TOLVAN_AUDIO_DECODER_THREAD
    // Without a decoding thread the chunk asked for is decoded now.
    if (decoder_ && ReadyCount() == 0 && !DecodeOne()) Close();
#endif
    {
        std::unique_lock lock(mutex_);
        if (wait) changed_.wait(lock, [&] { return !ready_.empty() || finished_; });
        if (ready_.empty()) return false;
        out = std::move(ready_.front());
        ready_.pop_front();
    }
    changed_.notify_all();
    return true;
}

size_t AudioStream::ReadyCount() {
    std::lock_guard lock(mutex_);
    return ready_.size();
}

bool AudioStream::Ended() {
    std::lock_guard lock(mutex_);
    return finished_ && ready_.empty();
}

void AudioStream::SetLoop(bool loop) {
    std::lock_guard lock(mutex_);
    loop_ = loop;
}

} // namespace Tolvan::Platform
