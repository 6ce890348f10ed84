// The stored form of a replay: what is written reads back the same, and bytes that are not a whole
// replay of this format are refused with a reason, never read past their end.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/base64.h"
#include "platform/replay/replay.h"

using namespace Tolvan::Platform;

namespace {

// A minute at 60 frames a second with a steering value that moves every frame, a few presses and
// the outside events.
Replay MinuteOfPlay() {
    Replay r;
    // The id ends with the content revision set on the next line, the shape that the build id test
    // below checks for the real one.
    r.buildId = "0123456789ab+cdef01234567";
    r.contentRevision = "cdef01234567";
    r.seed = 0xfedcba9876543210ull;
    r.startsRunAtOnce = true;
    r.retriesByItself = true;
    r.playerRecord = R"({"coins":12,"gems":3})";
    r.settings = R"({"BikeId":"lead_normal"})";
    for (int i = 0; i < 3600; ++i) {
        ReplayFrame f;
        // Frames 0, 600 and so on up to 3000 last twice as long, so the time step is not one
        // constant through the recording.
        f.dt = i % 600 == 0 ? 1.0f / 30.0f : 1.0f / 60.0f;
        f.inputs.push_back({0, ReplayInput::Op::Value, 0, std::sin(i * 0.05f), 0});
        if (i % 90 == 0) f.inputs.push_back({1, ReplayInput::Op::Press, 0});
        if (i % 90 == 45) f.inputs.push_back({1, ReplayInput::Op::Release, 0});
        if (i == 100) f.inputs.push_back({3, ReplayInput::Op::Press, static_cast<uint8_t>(4 | ReplayInput::kAgain)});
        if (i == 200) f.inputs.push_back({2, ReplayInput::Op::Clear});
        if (i == 1000) f.events = {ReplayEvent::Pause};
        if (i == 1100) f.events = {ReplayEvent::Resume, ReplayEvent::ReviveByVideo};
        if (i == 5) f.events = {ReplayEvent::HeadStart};
        r.frames.push_back(f);
    }
    return r;
}

} // namespace

TEST(ReplayFormat, WhatIsWrittenReadsBackTheSame) {
    // A default Replay has no frames, so the round trip covers an empty recording as well as one
    // of 3600 frames.
    const std::vector<Replay> cases = {Replay{}, MinuteOfPlay()};
    for (const Replay& original : cases) {
        std::string error;
        const std::string bytes = EncodeReplay(original);
        EXPECT_EQ(bytes.substr(0, 4), "TVRP");
        auto back = DecodeReplay(bytes, error);
        ASSERT_TRUE(back) << error;
        EXPECT_EQ(*back, original);
    }
}

TEST(ReplayFormat, BytesThatAreNotAWholeReplayAreRefusedWithAReason) {
    const std::string good = EncodeReplay(MinuteOfPlay());
    std::string flipped = good;
    // Exclusive or with a nonzero value is sure to change the byte, and the length stays the same,
    // so the refusal has to come from the content.
    flipped[good.size() / 2] ^= 0x5a;
    std::string otherVersion = good;
    // Byte 4 is the first one after the letters TVRP, so the start still matches and the refusal
    // is about the version.
    otherVersion[4] = 99;
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", "", "not a replay"},
        {"another file", "PK\x03\x04 some archive", "not a replay"},
        {"another format version", otherVersion, "another format version"},
        {"cut in the header", good.substr(0, 12), "truncated"},
        {"cut in the frames", good.substr(0, good.size() - 7), "truncated or corrupted"},
        {"cut by one byte", good.substr(0, good.size() - 1), "truncated or corrupted"},
        {"a byte changed in the frames", flipped, "truncated or corrupted"},
        {"bytes after the end", good + "extra", "bytes after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(DecodeReplay(c.bytes, error));
        // The reason is compared word for word, so a message changed in the decoder has to change
        // here too.
        EXPECT_EQ(error, c.reason);
    }
}

TEST(ReplayFormat, TheReaderKeepsToItsLimits) {
    const std::string good = EncodeReplay(MinuteOfPlay());
    std::string error;
    ReplayReadLimits fewFrames;
    // One below the 3600 frames recorded. Together with the exact limit at the end of the test,
    // this shows that the limit itself is still allowed.
    fewFrames.maxFrames = 3599;
    EXPECT_FALSE(DecodeReplay(good, error, fewFrames));
    EXPECT_EQ(error, "too many frames");
    ReplayReadLimits fewBytes;
    fewBytes.maxBytes = good.size() - 1;
    EXPECT_FALSE(DecodeReplay(good, error, fewBytes));
    EXPECT_EQ(error, "too large");
    ReplayReadLimits exact;
    exact.maxFrames = 3600;
    EXPECT_TRUE(DecodeReplay(good, error, exact)) << error;
}

TEST(ReplayFormat, FramesThatCannotBePlayedAreRefused) {
    // A time step that is not a number of seconds in [0, 1], a value that is not finite.
    const std::vector<Replay> cases = [] {
        std::vector<Replay> v(3);
        v[0].frames = {{-1.0f / 60.0f, {}, {}}};
        // NaN compares false with every number, so a check written as "below 0 or above 1" would
        // let it through.
        v[1].frames = {{NAN, {}, {}}};
        v[2].frames = {{1.0f / 60.0f, {{0, ReplayInput::Op::Value, 0, INFINITY, 0}}, {}}};
        return v;
    }();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        std::string error;
        EXPECT_FALSE(DecodeReplay(EncodeReplay(cases[i]), error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(ReplayFormat, TheBuildIdNamesTheContentRevision) {
    const std::string id = ThisBuildId();
    const std::string content = ThisContentRevision();
    EXPECT_EQ(content.size(), 12u);
    // Guards the subtraction below: sizes are unsigned, so with a shorter id it would wrap to a
    // huge position and substr would throw.
    ASSERT_GT(id.size(), content.size());
    EXPECT_EQ(id.substr(id.size() - content.size()), content);
}

TEST(ReplayFormat, Base64IsTheStandardAlphabetWithPadding) {
    // RFC 4648's test vectors, and bytes above 127.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Base64(bytes), text) << text;
}
