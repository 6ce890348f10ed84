// Input actions from SDL events and from headless feeders, and the input script player.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Feeds made-up SDL events and named actions into a world's input and checks what the actions
// report. The fixture counts presses and releases of Drift through listeners and notes where each
// press happened; Key, Mouse and Finger build the events. Further down, script text is parsed into
// events sorted by time, and a player feeds them to the same actions as the world's frames go by.
// The world is declared first because the input system and the actions reference are initialised
// from it.
struct InputTest : ::testing::Test {
    World world;
    InputSystem system{world};
    InputActions& input = world.Get<InputActions>();
    int presses = 0, releases = 0;
    std::vector<glm::vec2> pressPoints;
    uint64_t pressId = 0, releaseId = 0;

    void SetUp() override {
        input.ResetState();
        pressId = input.Drift().onPress.AddListener([this] {
            ++presses;
            // Read inside the listener, so the position has to be up to date before onPress fires;
            // otherwise the point of an earlier press would be stored.
            pressPoints.push_back(input.DriftDirection().ReadVector2());
        });
        releaseId = input.Drift().onRelease.AddListener([this] { ++releases; });
    }
    void TearDown() override {
        // The listeners go before the reset, so nothing the reset might raise reaches the
        // counters.
        input.Drift().onPress.RemoveListener(pressId);
        input.Drift().onRelease.RemoveListener(releaseId);
        input.ResetState();
    }
    static SDL_Event Key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    // SDL_Event is a union, so the type decides whether the motion or the button part is filled. A
    // motion uses x and y both as position and as relative movement, which lets the drag test pass
    // its deltas directly.
    static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.xrel = x;
            e.motion.yrel = y;
            e.motion.which = which;
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.which = which;
        }
        return e;
    }
    // Finger positions are fractions of the window, not pixels: 0.25 means a quarter of the width.
    static SDL_Event Finger(Uint32 type, float x, float y, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.x = x;
        e.tfinger.y = y;
        e.tfinger.fingerId = id;
        return e;
    }
};

} // namespace

TEST_F(InputTest, KeysDriveMoveAndBoostAndRepeatsAreIgnored) {
    int boosts = 0;
    const uint64_t id = input.Boost().onPress.AddListener([&] { ++boosts; });
    input.HandleEvent(Key(SDL_SCANCODE_A, true));
    EXPECT_EQ(input.Move().ReadVector2(), glm::vec2(-1, 0));
    // A gives -1 and the right arrow +1, so the sum is 0 while both are held; letting go of A
    // leaves +1.
    input.HandleEvent(Key(SDL_SCANCODE_RIGHT, true));
    EXPECT_EQ(input.Move().ReadVector2(), glm::vec2(0, 0)) << "left and right cancel";
    input.HandleEvent(Key(SDL_SCANCODE_A, false));
    EXPECT_EQ(input.Move().ReadVector2(), glm::vec2(1, 0));
    for (SDL_Scancode k : {SDL_SCANCODE_SPACE, SDL_SCANCODE_W, SDL_SCANCODE_UP}) {
        input.HandleEvent(Key(k, true));
        // The same key again, marked as a repeat. If repeats counted, the three keys would give 6
        // boosts instead of 3.
        input.HandleEvent(Key(k, true, true));
        input.HandleEvent(Key(k, false));
    }
    EXPECT_EQ(boosts, 3);
    input.Boost().onPress.RemoveListener(id);
}

TEST_F(InputTest, QAndEPressDriftOnTheirHalfOfTheScreen) {
    input.HandleEvent(Key(SDL_SCANCODE_Q, true));
    ASSERT_EQ(presses, 1);
    EXPECT_LT(pressPoints[0].x, Screen::Width() / 2.0f);
    input.HandleEvent(Key(SDL_SCANCODE_E, true));
    ASSERT_EQ(presses, 2) << "a second side turns the drift";
    EXPECT_GT(pressPoints[1].x, Screen::Width() / 2.0f);
    // Drift is released by the last key to go up, so lifting Q while E is down raises nothing.
    input.HandleEvent(Key(SDL_SCANCODE_Q, false));
    EXPECT_EQ(releases, 0) << "E still holds the drift";
    input.HandleEvent(Key(SDL_SCANCODE_E, false));
    EXPECT_EQ(releases, 1);
}

TEST_F(InputTest, MouseAndTouchPressDriftWhereThePointerIs) {
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 1200, 360));
    ASSERT_EQ(presses, 1);
    EXPECT_EQ(pressPoints[0], glm::vec2(1200, 360));
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONUP, 1200, 360));
    EXPECT_EQ(releases, 1);

    // Touches arrive as finger events; the mouse copies SDL makes of them are ignored.
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_TOUCH_MOUSEID));
    EXPECT_EQ(presses, 1);
    input.HandleEvent(Finger(SDL_FINGERDOWN, 0.25f, 0.5f, 1));
    ASSERT_EQ(presses, 2);
    EXPECT_EQ(pressPoints[1], glm::vec2(0.25f * Screen::Width(), 0.5f * Screen::Height()));
    input.HandleEvent(Finger(SDL_FINGERDOWN, 0.75f, 0.5f, 2));
    EXPECT_EQ(presses, 3) << "every finger presses";
    // The count is still the 1 from the mouse above: the second finger holds the drift, and only
    // lifting that one raises the release.
    input.HandleEvent(Finger(SDL_FINGERUP, 0.25f, 0.5f, 1));
    EXPECT_EQ(releases, 1);
    input.HandleEvent(Finger(SDL_FINGERUP, 0.75f, 0.5f, 2));
    EXPECT_EQ(releases, 2);
}

TEST_F(InputTest, RotateIsTheDragOfTheLastFrame) {
    input.HandleEvent(Mouse(SDL_MOUSEMOTION, 5, 5));
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(input.Rotate().ReadVector2(), glm::vec2(0)) << "no button, no drag";
    input.HandleEvent(Mouse(SDL_MOUSEBUTTONDOWN, 0, 0));
    // The movements of one frame add up, (3, -2) and (4, 1) to (7, -1), and world.Frame makes the
    // sum readable. The next frame had no movement and reads 0, although the button is still down.
    input.HandleEvent(Mouse(SDL_MOUSEMOTION, 3, -2));
    input.HandleEvent(Mouse(SDL_MOUSEMOTION, 4, 1));
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(input.Rotate().ReadVector2(), glm::vec2(7, -1));
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(input.Rotate().ReadVector2(), glm::vec2(0));
}

TEST_F(InputTest, FeedersUseTheSameActions) {
    EXPECT_TRUE(input.FeedPress("Drift", glm::vec2(100, 200)));
    ASSERT_EQ(presses, 1);
    EXPECT_EQ(pressPoints[0], glm::vec2(100, 200));
    EXPECT_TRUE(input.FeedRelease("Drift"));
    EXPECT_EQ(releases, 1);
    // For Move the vector is the value itself, while for Drift it is a point on the screen; a
    // release sets Move back to 0.
    EXPECT_TRUE(input.FeedPress("Move", glm::vec2(-1, 0)));
    EXPECT_EQ(input.Move().ReadVector2(), glm::vec2(-1, 0));
    EXPECT_TRUE(input.FeedRelease("Move"));
    EXPECT_EQ(input.Move().ReadVector2(), glm::vec2(0));
    // An unknown action is refused through the return value.
    EXPECT_FALSE(input.FeedPress("Jump"));
}

TEST_F(InputTest, TheAccelerometerCanBeSimulated) {
    EXPECT_FALSE(world.Get<Input>().HasAccelerometer()) << "tests never see the machine's sensors";
    EXPECT_EQ(world.Get<Input>().Acceleration(), glm::vec3(0));
    world.Get<Input>().SimulateAccelerometer(glm::vec3(0.2f, -0.1f, 0.9f));
    EXPECT_TRUE(world.Get<Input>().HasAccelerometer());
    EXPECT_EQ(world.Get<Input>().Acceleration(), glm::vec3(0.2f, -0.1f, 0.9f));
}

// ---- the script ----

TEST(InputScriptParse, ReadsEventsCommentsAndNamesWithSpaces) {
    // The events come out sorted by time, not in the order written: Drift at 1.0, Drift Direction
    // at 1.0, the release at 2, Move at 3.25 and Boost at 7.5. The text also has a line ending in
    // a carriage return and a last line without a newline.
    const InputScript s = InputScript::Parse(
        "# a ride\n"
        "7.5 Boost press\n"
        "\n"
        "1.0 Drift press 1200 360   # right half\n"
        "2 Drift release\n"
        "1.0 Drift Direction press 10 20\r\n"
        "3.25 Move press -1 0");
    EXPECT_TRUE(s.errors.empty());
    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events[0].action, "Drift");
    EXPECT_DOUBLE_EQ(s.events[0].time, 1.0);
    ASSERT_TRUE(s.events[0].point.has_value());
    EXPECT_EQ(*s.events[0].point, glm::vec2(1200, 360));
    EXPECT_EQ(s.events[1].action, "Drift Direction") << "equal times keep the file's order";
    // Line numbers start at 1 and count comments and blank lines too.
    EXPECT_EQ(s.events[1].line, 6);
    EXPECT_FALSE(s.events[2].press);
    EXPECT_EQ(s.events[3].action, "Move");
    EXPECT_EQ(s.events[4].action, "Boost");
    EXPECT_FALSE(s.events[4].point.has_value());
}

TEST(InputScriptParse, ReportsFaultyLinesWithTheirNumbersAndKeepsTheRest) {
    struct Case {
        const char* line;
        const char* why;
    };
    const Case cases[] = {
        {"abc Drift press", "not a time"},
        {"-1 Drift press", "not a time"},
        {"nan Drift press", "not a time"},
        {"1.0 Drift", "expected 'press' or 'release'"},
        {"1.0 press", "no action named"},
        {"1.0 Jump press", "unknown action 'Jump'"},
        {"1.0 Drift press 12", "expected 'X Y'"},
        {"1.0 Drift press 12 y", "X and Y must be numbers"},
        {"1.0 Drift press 1 2 3", "expected 'X Y'"},
        {"1e999 Boost press", "not a time"},
    };
    for (const Case& c : cases) {
        // The faulty line stands second, between two good ones, so its number must be 2 and both
        // neighbours must survive as events.
        const InputScript s = InputScript::Parse(std::string("0.5 Boost press\n") + c.line + "\n2 Boost release\n");
        ASSERT_EQ(s.errors.size(), 1u) << c.line;
        EXPECT_EQ(s.errors[0].rfind("line 2: ", 0), 0u) << s.errors[0];
        EXPECT_NE(s.errors[0].find(c.why), std::string::npos) << s.errors[0];
        EXPECT_EQ(s.events.size(), 2u) << c.line;
    }
    std::string garbage;
    // 97 is odd, so multiplying by it modulo 256 reaches each byte value once in 256 steps; 512
    // steps give each twice, zero bytes and newlines included.
    for (int i = 0; i < 512; ++i) garbage.push_back(static_cast<char>((i * 97 + 13) % 256));
    const InputScript g = InputScript::Parse(garbage);
    EXPECT_FALSE(g.errors.empty());
    EXPECT_TRUE(InputScript::Load("/nonexistent/ride.txt").errors.size() == 1);
}

TEST_F(InputTest, ThePlayerFeedsEventsAtTheirTimeFromTheStartAndGoesOnWhilePaused) {
    LogCapture log;
    // The constructor logs the faults the parser found as warnings, and the good lines still play.
    InputScriptPlayer player(world, InputScript::Parse("1.0 Drift press 1200 360\n1.5 Drift release\n2 Bogus press\n"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Input script line 3: unknown action 'Bogus'"), 1);
    int frames = 0;
    // The limit of 200 frames ends the loop even if the press never comes.
    while (presses == 0 && frames < 200) {
        world.Frame(1.0f / 60.0f);
        ++frames;
    }
    EXPECT_EQ(frames, 60) << "the first frame at one second";
    ASSERT_EQ(pressPoints.size(), 1u);
    EXPECT_EQ(pressPoints[0], glm::vec2(1200, 360));
    // A script drives the pause screen too: real time goes on while the game is paused.
    world.Get<Time>().SetTimeScale(0);
    // The press came in frame 60, and 1.5 s is frame 90. These 29 frames reach frame 89, one
    // short, and the next one brings the release.
    for (int i = 0; i < 29; ++i) world.Frame(1.0f / 60.0f);
    EXPECT_EQ(releases, 0);
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(releases, 1) << "at 1.5 s of real time, paused or not";
    world.Get<Time>().SetTimeScale(1);
    // The faulty line at 2 s made no event, so the release at 1.5 s was the last.
    EXPECT_TRUE(player.Finished());
}

// A script file that cannot be used at all: one error, and the program is told not to run.
TEST(InputScriptLoad, MissingFilesFoldersDevicesAndOversizedFilesAreUnusable) {
    const auto dir = std::filesystem::temp_directory_path() / ("tolvan-script-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto big = dir / "big.txt";
    {
        std::ofstream out(big, std::ios::binary);
        const std::string line = "x bad line that is not an event at all\n";
        // Runs until more than kMaxBytes have been written, so the file passes the limit by less
        // than one line. The stream closes with the block, before the file is loaded.
        for (size_t n = 0; n <= InputScript::kMaxBytes; n += line.size()) out << line;
    }
    const auto good = dir / "good.txt";
    std::ofstream(good) << "1.0 Boost press\n";
    struct Case {
        std::filesystem::path file;
        const char* why;
    };
    const Case cases[] = {
        {dir / "missing.txt", "there is no such file"},
        {dir, "it is not a regular file"},
        {"/dev/zero", "it is not a regular file"},
        {big, "it is larger than"},
    };
    for (const Case& c : cases) {
        const InputScript s = InputScript::Load(c.file);
        EXPECT_FALSE(s.readable) << c.file;
        // A single error about the file itself; the thousands of bad lines in the big file must
        // not each add their own.
        ASSERT_EQ(s.errors.size(), 1u) << c.file;
        EXPECT_NE(s.errors[0].find(c.why), std::string::npos) << s.errors[0];
        EXPECT_TRUE(s.events.empty());
    }
    const InputScript ok = InputScript::Load(good);
    EXPECT_TRUE(ok.readable);
    EXPECT_EQ(ok.events.size(), 1u);
    std::filesystem::remove_all(dir);
}

TEST(InputScriptParse, StopsAfterABoundedNumberOfFaultyLinesAndWantsFloatCoordinates) {
    std::string text = "0.5 Boost press\n";
    for (int i = 0; i < 100000; ++i) text += "nonsense line\n";
    text += "9 Boost release\n";
    const InputScript s = InputScript::Parse(text);
    // One error for each faulty line up to the limit, plus a last one saying that reading stopped.
    // The good line at 9 s comes after that point, so only the first event remains.
    ASSERT_EQ(s.errors.size(), InputScript::kMaxFaultyLines + 1);
    EXPECT_NE(s.errors.back().find("the rest of the script is not read"), std::string::npos) << s.errors.back();
    EXPECT_EQ(s.events.size(), 1u);

    // The largest float is about 3.4e38, so 1e39 is just out of range, and -1e300 would fit a
    // double but not a float. Only the third line gives an event.
    const InputScript far = InputScript::Parse("1 Drift press 1e39 10\n1 Drift press 10 -1e300\n1 Drift press 3.5 -2\n");
    EXPECT_EQ(far.errors.size(), 2u) << "beyond the float range is not a coordinate";
    ASSERT_EQ(far.events.size(), 1u);
    EXPECT_EQ(*far.events[0].point, glm::vec2(3.5f, -2));
}
