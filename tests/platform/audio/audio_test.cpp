// Sound through OpenAL Soft's null device: decoding, play and end of clips, voices by priority,
// mixer gains, the listener's pause and distance roll-off.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/assets/asset_registry.h"
#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/audio_stream.h"
#include "platform/audio/audio_system.h"
#include "platform/log.h"
#include "platform/world.h"
#include "support/expected_errors.h"

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

using namespace Tolvan::Platform;
namespace fs = std::filesystem;

namespace {

// Plays sources in a world stepped by hand at 60 frames a second and checks what the device is
// told: voice state, gain and position in the clip. The fixture installs the audio system and a
// listener, so a test makes sources, starts them and runs frames. Changes to volume, mixer groups
// or the listener are read back from DeviceGain after a frame has passed them on. Clips are sine
// tones made in memory, small WAV files written for a test, or Ogg files from the content folder.
constexpr float kFrame = 1.0f / 60.0f;

// Makes a mono sine clip without a file: half a second at the default rate is 11025 samples. The
// peak of 8000 stays well inside the 16-bit range, and 0.05 radians a sample is about 175 Hz at
// that rate.
std::shared_ptr<AudioClip> Tone(const char* name, float seconds, int rate = 22050) {
    std::vector<int16_t> s(static_cast<size_t>(seconds * rate));
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(8000 * std::sin(0.05 * static_cast<double>(i)));
    return AudioClip::FromSamples(name, std::move(s), 1, rate);
}

struct Sound : ::testing::Test {
    World world;
    GameObject* ears = nullptr;
    void SetUp() override {
        // The registry is shared between tests, so the content folder is scanned only when no
        // entries are there yet.
        if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
        AudioSystem::Install(world);
        ears = GameObject::Create("Camera", world);
        ears->AddComponent<AudioListener>();
    }
    // The source belongs to its object in the world, so the pointer returned is not to be deleted.
    // A lower priority value wins a voice first.
    AudioSource* Source(const char* name, std::shared_ptr<AudioClip> clip, int priority = 128) {
        auto* s = GameObject::Create(name, world)->AddComponent<AudioSource>();
        s->clip = std::move(clip);
        s->priority = priority;
        return s;
    }
    void Run(float seconds) {
        // The frame count is rounded, not cut off: 0.25 s should be 15 frames, but a float
        // division landing just below 15 would otherwise lose one.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kFrame)); ++i) world.Frame(kFrame);
    }
};

// Writes a plain PCM WAV with a 44-byte header. Numbers go out as they lie in memory, so the file
// is right on little-endian machines, the byte order WAV uses.
void WriteWav(const fs::path& file, int channels, int bits, int rate, int frames) {
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    // The size of the sample data: 441 mono frames of 16 bits make 882 bytes, 1000 stereo frames
    // of 8 bits make 2000.
    const uint32_t bytes = static_cast<uint32_t>(frames * channels * bits / 8);
    out.write("RIFF", 4);
    // This size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for the
    // head of the data chunk, 36 in all, plus the samples.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    // The format chunk has 16 bytes of content, and the 1 after it marks uncompressed PCM.
    u32(16);
    u16(1);
    u16(static_cast<uint16_t>(channels));
    u32(static_cast<uint32_t>(rate));
    u32(static_cast<uint32_t>(rate * channels * bits / 8));
    u16(static_cast<uint16_t>(channels * bits / 8));
    u16(static_cast<uint16_t>(bits));
    out.write("data", 4);
    u32(bytes);
    // The pattern is the same on each run and is not silence, so samples read back can be
    // compared.
    for (uint32_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i * 7));
}

} // namespace

TEST_F(Sound, TheNullDeviceIsOpenWhereThereIsNoSoundCard) {
    EXPECT_TRUE(AudioSystem::HasDevice());
    EXPECT_NE(AudioSystem::DeviceName(), "none");
}

TEST_F(Sound, OggClipsDecodeAndLongOnesStream) {
    auto coin = AudioClip::Load("audio/clips/coin.ogg");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->Channels(), 1);
    EXPECT_EQ(coin->Frequency(), 22050);
    EXPECT_NEAR(coin->Length(), 0.32f, 0.01f);
    EXPECT_FALSE(coin->Streamed());
    // The clip is mono, so the number of stored values equals the number of samples; with two
    // channels the data would hold twice as many.
    EXPECT_EQ(coin->Data().size(), static_cast<size_t>(coin->Samples()));
    EXPECT_EQ(AudioClip::Load("audio/clips/coin.ogg"), coin) << "one clip per file while it is held";

    // A streamed clip keeps no decoded data, yet its length is known as soon as it is loaded.
    auto music = AudioClip::Load("audio/clips/music_menu.ogg");
    ASSERT_TRUE(music);
    EXPECT_TRUE(music->Streamed());
    EXPECT_TRUE(music->Data().empty());
    EXPECT_NEAR(music->Length(), 19.2f, 0.01f);
}

TEST_F(Sound, WavClipsOf8And16BitsDecodeAndBrokenFilesAreReported) {
    ExpectLoggedErrors expect{"could not be read"};
    // The process id in the folder name keeps test programs running at the same time from writing
    // to each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tolvan-wav-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    WriteWav(dir / "mono16.wav", 1, 16, 44100, 441);
    WriteWav(dir / "stereo8.wav", 2, 8, 11025, 1000);
    auto mono = AudioClip::Load((dir / "mono16.wav").string());
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->Channels(), 1);
    EXPECT_NEAR(mono->Length(), 0.01f, 1e-5f);
    auto stereo = AudioClip::Load((dir / "stereo8.wav").string());
    ASSERT_TRUE(stereo);
    EXPECT_EQ(stereo->Channels(), 2);
    // Samples are counted per channel: the 2000 bytes of 8-bit stereo are 1000 samples.
    EXPECT_EQ(stereo->Samples(), 1000);

    // Each stream is a temporary that is closed at the end of its statement, so the file is
    // complete on disk before it is loaded below.
    std::ofstream(dir / "broken.wav") << "RIFF....WAVEjunk";
    std::ofstream(dir / "broken.ogg") << "not vorbis";
    LogCapture log;
    EXPECT_FALSE(AudioClip::Load((dir / "broken.wav").string()));
    EXPECT_FALSE(AudioClip::Load((dir / "broken.ogg").string()));
    EXPECT_FALSE(AudioClip::Load((dir / "missing.wav").string()));
    int errors = 0;
    // The comparison adds 1 for an error line and 0 for another. Three loads fail, the missing
    // file among them, and each is to log exactly one error.
    for (auto& l : log.Lines()) errors += l.level == LogLevel::Error;
    EXPECT_EQ(errors, 3);
    fs::remove_all(dir);
}

TEST_F(Sound, AClipLoadedAgainAfterItWasLetGoIsMadeFromMemoryNotTheFile) {
    const fs::path dir = fs::temp_directory_path() / ("tolvan-wav-again-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path file = dir / "again.wav";
    WriteWav(file, 2, 16, 22050, 300);
    std::vector<int16_t> first;
    {
        auto clip = AudioClip::Load(file.string());
        ASSERT_TRUE(clip);
        // The samples are copied because the clip is let go at the end of this block, and the
        // comparison below needs them after that.
        first = clip->Data();
    }
    fs::remove(file); // a second read of the file would fail now
    auto again = AudioClip::Load(file.string());
    ASSERT_TRUE(again) << "a scene built again gets its clips without decoding them again";
    EXPECT_EQ(again->Channels(), 2);
    EXPECT_EQ(again->Frequency(), 22050);
    EXPECT_EQ(again->Samples(), 300);
    EXPECT_EQ(again->Data(), first);
    fs::remove_all(dir);
}

TEST_F(Sound, AClipPlaysToItsEndAndALoopGoesOn) {
    AudioSource* once = Source("Once", Tone("once", 0.5f));
    AudioSource* loop = Source("Loop", Tone("loop", 0.5f));
    loop->loop = true;
    once->Play();
    loop->Play();
    EXPECT_EQ(once->DeviceState(), AudioSource::VoiceState::Playing);
    Run(0.25f);
    EXPECT_TRUE(once->IsPlaying());
    EXPECT_NEAR(once->Time(), 0.25f, 0.02f);
    // Together with the first run this makes 0.6 s. The single clip ended at 0.5 s, and the
    // looping one is 0.1 s into its second round.
    Run(0.35f);
    EXPECT_FALSE(once->IsPlaying());
    EXPECT_FALSE(once->HasVoice()) << "an ended clip gives its voice back";
    EXPECT_TRUE(loop->IsPlaying());
    EXPECT_NEAR(loop->Time(), 0.1f, 0.02f) << "the loop wrapped around";
    EXPECT_EQ(loop->DeviceState(), AudioSource::VoiceState::Playing);
    // Stopping gives the voice back at once and rewinds to 0, unlike a pause, which keeps both the
    // position and the playing state.
    loop->Stop();
    EXPECT_FALSE(loop->HasVoice());
    EXPECT_FLOAT_EQ(loop->Time(), 0);
}

TEST_F(Sound, WithTooFewVoicesTheLowerPriorityValuesSound) {
    AudioSystem::SetMaxVoices(world, 2);
    auto clip = Tone("tone", 2.0f);
    AudioSource* background = Source("Background", clip, 200);
    AudioSource* important = Source("Important", clip, 10);
    AudioSource* standard = Source("Standard", clip, 128);
    // The least important sound starts first, while a voice is still free, so it has to lose that
    // voice once the two others are playing.
    background->Play();
    important->Play();
    standard->Play();
    world.Frame(kFrame);
    EXPECT_TRUE(important->HasVoice());
    EXPECT_TRUE(standard->HasVoice());
    EXPECT_FALSE(background->HasVoice());
    EXPECT_TRUE(background->IsPlaying()) << "a sound without a voice still runs its clock";
    EXPECT_EQ(AudioSystem::VoicesInUse(world), 2);

    important->Stop();
    world.Frame(kFrame);
    EXPECT_TRUE(background->HasVoice()) << "a freed voice goes to the next in line";
    EXPECT_EQ(background->DeviceState(), AudioSource::VoiceState::Playing);
}

TEST_F(Sound, TheMixerGroupsSetTheGainTheDeviceGets) {
    auto master = std::make_shared<AudioMixerGroup>();
    auto sfx = std::make_shared<AudioMixerGroup>();
    sfx->parent = master;
    AudioMixer mixer;
    mixer.Expose("MasterVolume", master);
    mixer.Expose("SFXVolume", sfx);
    AudioSource* s = Source("Effect", Tone("tone", 2.0f));
    s->outputAudioMixerGroup = sfx;
    s->volume = 0.5f;
    s->Play();
    world.Frame(kFrame);
    // Neither group has been given a level yet, so the source's own volume of 0.5 is all that
    // counts.
    EXPECT_NEAR(s->DeviceGain(), 0.5f, 1e-4f);

    ASSERT_TRUE(mixer.SetFloat("SFXVolume", -15));
    ASSERT_TRUE(mixer.SetFloat("MasterVolume", -6));
    world.Frame(kFrame);
    // Levels add up along the chain of groups: -15 dB and -6 dB make -21 dB, a factor of about
    // 0.089, and with the source's volume of 0.5 the gain is about 0.045.
    EXPECT_NEAR(s->DeviceGain(), 0.5f * std::pow(10.0f, -21.0f / 20.0f), 1e-4f);
    float value = 0;
    EXPECT_TRUE(mixer.GetFloat("SFXVolume", value));
    EXPECT_FLOAT_EQ(value, -15);
    EXPECT_FALSE(mixer.SetFloat("Reverb", 0));

    mixer.SetFloat("MasterVolume", -80);
    world.Frame(kFrame);
    EXPECT_FLOAT_EQ(s->DeviceGain(), 0) << "-80 dB is silence";
    // With the master back at 0 dB and the effects at -15 dB the gain would be about 0.089, so a
    // gain of 0 here comes from the mute alone.
    s->mute = true;
    mixer.SetFloat("MasterVolume", 0);
    world.Frame(kFrame);
    EXPECT_FLOAT_EQ(s->DeviceGain(), 0);
}

TEST_F(Sound, TheListenersPauseHoldsAllButThoseThatIgnoreIt) {
    AudioSource* effect = Source("Effect", Tone("tone", 2.0f));
    AudioSource* hud = Source("Hud", Tone("tone2", 2.0f));
    hud->ignoreListenerPause = true;
    effect->Play();
    hud->Play();
    Run(0.1f);
    AudioListener::SetPause(world, true);
    // One frame lets the pause take hold before the position is read; the time held is compared
    // with this value.
    world.Frame(kFrame);
    const float heldAt = effect->Time();
    Run(0.5f);
    EXPECT_EQ(effect->DeviceState(), AudioSource::VoiceState::Paused);
    EXPECT_TRUE(effect->IsPlaying());
    EXPECT_FLOAT_EQ(effect->Time(), heldAt);
    EXPECT_EQ(hud->DeviceState(), AudioSource::VoiceState::Playing);
    // This source ran on through all the frames: 0.1 s, the single frame after the pause and 0.5
    // s, about 0.617 s.
    EXPECT_NEAR(hud->Time(), 0.1f + kFrame + 0.5f, 0.03f);

    AudioListener::SetPause(world, false);
    Run(0.1f);
    EXPECT_EQ(effect->DeviceState(), AudioSource::VoiceState::Playing);
    EXPECT_GT(effect->Time(), heldAt + 0.05f);
}

// The listener's volume scales every source that does not ignore it, on top of the source's own
// volume, and is held at 0 from below; a source that ignores it keeps its gain.
TEST_F(Sound, TheListenersVolumeScalesAllButThoseThatIgnoreIt) {
    AudioSource* effect = Source("Effect", Tone("tone", 2.0f));
    AudioSource* hud = Source("Hud", Tone("tone2", 2.0f));
    effect->volume = 0.5f;
    hud->volume = 0.8f;
    hud->ignoreListenerVolume = true;
    effect->Play();
    hud->Play();
    struct Case {
        float listener, effectGain;
    };
    // Each listener volume is multiplied with the source's 0.5, so 0.1 gives 0.05, and -1 counts
    // as 0. The last case goes back to 1 to show that the gain returns after silence.
    for (const Case& c : {Case{1, 0.5f}, Case{0.5f, 0.25f}, Case{0.1f, 0.05f}, Case{0, 0}, Case{-1, 0}, Case{1, 0.5f}}) {
        SCOPED_TRACE(c.listener);
        AudioListener::SetVolume(world, c.listener);
        world.Frame(kFrame);
        EXPECT_NEAR(effect->DeviceGain(), c.effectGain, 1e-4f);
        EXPECT_NEAR(hud->DeviceGain(), 0.8f, 1e-4f);
    }
    EXPECT_TRUE(effect->IsPlaying()) << "a silent listener stops nothing";
}

TEST_F(Sound, PlacedSoundsFadeWithDistanceAndFlatOnesDoNot) {
    AudioSource* s = Source("Far", Tone("tone", 2.0f));
    s->transform().SetPosition({0, 0, 40});
    s->spatialBlend = 1;
    s->minDistance = 2;
    s->maxDistance = 100;
    s->Play();
    world.Frame(kFrame);
    // The listener is at the origin, 40 m away. Under the default roll-off the gain is the minimum
    // distance divided by the distance, 2 / 40 = 0.05.
    EXPECT_NEAR(s->DeviceGain(), 2.0f / 40.0f, 1e-4f);
    s->rolloffMode = AudioRolloffMode::Linear;
    world.Frame(kFrame);
    // Linear roll-off falls from 1 at the minimum distance to 0 at the maximum: 60 of the 98 m
    // between them are left, so the gain is about 0.61.
    EXPECT_NEAR(s->DeviceGain(), (100.0f - 40.0f) / 98.0f, 1e-4f);
    s->spatialBlend = 0;
    world.Frame(kFrame);
    EXPECT_NEAR(s->DeviceGain(), 1.0f, 1e-4f);
}

TEST_F(Sound, AStreamedTrackLoopsAcrossItsEnd) {
    auto music = AudioClip::Load("audio/clips/music_run.ogg");
    ASSERT_TRUE(music && music->Streamed());
    AudioSource* s = Source("Music", music);
    s->loop = true;
    // Starting 0.2 s before the end and running for 0.5 s takes playback over the seam, to about
    // 0.3 s from the start.
    s->SetTime(music->Length() - 0.2f);
    s->Play();
    EXPECT_EQ(s->DeviceState(), AudioSource::VoiceState::Playing);
    Run(0.5f);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_NEAR(s->Time(), 0.3f, 0.03f);
    EXPECT_EQ(s->DeviceState(), AudioSource::VoiceState::Playing);
}

TEST_F(Sound, ASourceThatIsDisabledStopsAndGivesBackItsVoice) {
    AudioSource* s = Source("Effect", Tone("tone", 2.0f));
    s->Play();
    ASSERT_TRUE(s->HasVoice());
    // No frame is run after this: the voice has to be free as soon as the object is inactive.
    s->gameObject().SetActive(false);
    EXPECT_FALSE(s->IsPlaying());
    EXPECT_FALSE(s->HasVoice());
    EXPECT_EQ(AudioSystem::VoicesInUse(world), 0);
}

TEST_F(Sound, ATrackDecodedAheadGivesTheFilesSamplesFromAnyStartAndOnAcrossALoop) {
    const fs::path file = AssetRegistry::Get().Root() / "audio/clips/music_menu.ogg";
    int channels = 0, rate = 0;
    short* data = nullptr;
    // Decodes the whole track in one go as the reference. A failure gives a negative count, which
    // the next check stops before the data is used.
    const int frames = stb_vorbis_decode_filename(file.c_str(), &channels, &rate, &data);
    ASSERT_GT(frames, 4 * AudioStream::kChunkFrames);
    // The decoder allocates the samples with malloc, so they are copied into a vector and released
    // with free.
    const std::vector<int16_t> whole(data, data + static_cast<size_t>(frames) * channels);
    std::free(data);

    struct Case {
        const char* what;
        int64_t start;
        bool loop;
        int64_t frames; // how many to read
    };
    // The middle case is moved by 17 frames so that it does not begin at a round position. The
    // looping case starts 1000 frames before the end and reads three chunks' worth beyond it.
    const Case cases[] = {
        {"from the start, with its opening kept", 0, false, frames},
        {"from the middle", frames / 2 + 17, false, frames - (frames / 2 + 17)},
        {"on from the end to the start", frames - 1000, true, 1000 + 3 * AudioStream::kChunkFrames},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioStream stream(file, channels, c.start, c.loop);
        std::vector<int16_t> got;
        AudioStream::Chunk chunk;
        // The amount is checked before the next chunk is taken, because a looping stream does not
        // run out by itself. Chunks come whole, so more than the wanted amount may be collected.
        while (static_cast<int64_t>(got.size()) < c.frames * channels && stream.Next(chunk, true))
            got.insert(got.end(), chunk.begin(), chunk.end());
        ASSERT_GE(static_cast<int64_t>(got.size()), c.frames * channels);
        int64_t firstWrong = -1;
        for (int64_t i = 0; i < c.frames * channels && firstWrong < 0; ++i) {
            // Maps a value read to its place in the reference: i / channels is the frame, i %
            // channels the channel. In the looping case frame 1000 gives (frames - 1000 + 1000) %
            // frames = 0, the first frame of the track.
            const int64_t at = ((c.start + i / channels) % frames) * channels + i % channels;
            // Only the first difference is kept, so a wrong stream gives one failure and not one
            // for each sample.
            if (got[static_cast<size_t>(i)] != whole[static_cast<size_t>(at)]) firstWrong = i;
        }
        EXPECT_EQ(firstWrong, -1);
        // Without a loop the stream must give exactly the frames left from its start, then refuse
        // another chunk and report its end.
        if (!c.loop) {
            EXPECT_EQ(static_cast<int64_t>(got.size()), c.frames * channels);
            EXPECT_FALSE(stream.Next(chunk, true));
            EXPECT_TRUE(stream.Ended());
        }
    }

    // From its start, the kept opening is there before the decoding thread has made anything.
    AudioStream fresh(file, channels, 0, false);
    AudioStream::Chunk chunk;
    for (int i = 0; i < AudioStream::kOpeningChunks; ++i) EXPECT_TRUE(fresh.Next(chunk)) << i;
    EXPECT_EQ(static_cast<int>(chunk.size()), AudioStream::kChunkFrames * channels);

    // A source playing the track from its start sounds at once, and goes on as its buffers are refilled.
    auto music = AudioClip::Load("audio/clips/music_menu.ogg");
    ASSERT_TRUE(music && music->Streamed());
    AudioSource* s = Source("Music", music);
    s->Play();
    EXPECT_EQ(s->DeviceState(), AudioSource::VoiceState::Playing);
    Run(1.0f);
    EXPECT_TRUE(s->IsPlaying());
    EXPECT_EQ(s->DeviceState(), AudioSource::VoiceState::Playing);
}
