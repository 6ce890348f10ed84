#pragma once
// A long OGG track decoded ahead on a thread of its own while it plays: the main thread only takes
// the decoded chunks as the device's buffers come free, so starting, refilling and looping a track
// cost the frame no decoding. A track played from its start begins with the file's opening chunks,
// decoded once per process and kept, so its first buffers are there at once.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The browser build has no threads: there the main thread decodes each chunk as it is asked for.
#ifndef __EMSCRIPTEN__
#define TOLVAN_AUDIO_DECODER_THREAD
#endif

struct stb_vorbis;

namespace Tolvan::Platform {

class AudioStream {
public:
    static constexpr int kChunkFrames = 8192;  // sample frames per chunk
    static constexpr int kFirstChunkFrames = 2048; // the first chunk of a stream started past its opening
    static constexpr int kOpeningChunks = 3;   // the chunks kept of every streamed file's start
    static constexpr size_t kChunksAhead = 3;  // how far the decoding thread runs ahead
    using Chunk = std::vector<int16_t>;        // interleaved 16-bit samples

    // The opening chunks of `file` decoded to `channels`: decoded on the first call, kept for the
    // process after it. Empty when the file cannot be read.
    static std::shared_ptr<const std::vector<Chunk>> Opening(const std::filesystem::path& file, int channels);

    // Decodes `file` to `channels` from sample frame `startFrame` on; with `loop`, the file's start
    // follows its end.
    AudioStream(std::filesystem::path file, int channels, int64_t startFrame, bool loop);
    ~AudioStream(); // stops the decoding thread
    AudioStream(const AudioStream&) = delete;
    AudioStream& operator=(const AudioStream&) = delete;

    // Moves the next chunk into `out`; false when none is decoded yet (or the stream has ended).
    // With `wait`, blocks until one is decoded or the stream ends.
    bool Next(Chunk& out, bool wait = false);
    // True once every chunk of a stream that does not loop has been taken (or the file failed).
    bool Ended();
    void SetLoop(bool loop);

private:
    void Decode(int64_t startFrame); // the decoding thread: Open, DecodeOne until done, Close
    void Open(int64_t startFrame);   // takes a decoder of the file and seeks to `startFrame`
    bool DecodeOne();                // one more chunk into ready_; false at the end of the stream
    void Close();                    // gives the decoder back; no more chunks come
    size_t ReadyCount();

    std::filesystem::path file_;
    int channels_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Chunk> ready_;
    bool loop_;
    bool stop_ = false;
    bool finished_ = false; // no more chunks are made
    std::string name_;      // the file's name as the kept decoders know it
    stb_vorbis* decoder_ = nullptr;
    bool firstShort_ = false; // the next chunk is the short first one of a stream started past its opening
    std::thread thread_;
};

} // namespace Tolvan::Platform
