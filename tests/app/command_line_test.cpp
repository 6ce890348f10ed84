// The game's flags: counts and times are read strictly, and a bad one ends the program at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "support/expected_errors.h"

using namespace Tolvan::App;

namespace {
// Gives nothing when the game may go on, or the exit code with which the program should end. The
// vector is taken by value, so putting the program's name in front, where argv has it, leaves the
// caller's list alone.
std::optional<int> Parse(std::vector<const char*> args, RunOptions& o) {
    args.insert(args.begin(), "tolvan-rider");
    return ParseCommandLine(static_cast<int>(args.size()), args.data(), o);
}
// The same with what the parser prints (help, reasons) kept out of the test's output.
std::optional<int> ParseQuietly(const std::vector<const char*>& args, RunOptions& o) {
    // GoogleTest allows one capture per stream at a time, so both are taken back before returning;
    // otherwise the next capture would abort the test program.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const auto exit = Parse(args, o);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return exit;
}
} // namespace

TEST(CommandLine, TimesMustBeFiniteAndPositiveAndCountsPlainDigits) {
    struct Case {
        std::vector<const char*> args;
        bool accepted;
    };
    // The edge values: 1e400 is beyond a double's range, and 18446744073709551616 is 2^64, one
    // more than uint64_t holds. Zero is refused as a time or a frame count but is a valid seed.
    const Case cases[] = {
        {{"--seconds", "nan"}, false},  {{"--seconds", "inf"}, false},   {{"--seconds", "-1"}, false},
        {{"--seconds", "0"}, false},    {{"--seconds", "1e400"}, false}, {{"--seconds", "10s"}, false},
        {{"--seconds", "2.5"}, true},   {{"--frames", "-1"}, false},     {{"--frames", "0"}, false},
        {{"--frames", "0x10"}, false},  {{"--frames", " 5"}, false},     {{"--frames", "1e3"}, false},
        {{"--frames", "18446744073709551616"}, false},                   {{"--frames", "120"}, true},
        {{"--seed", "-3"}, false},      {{"--seed", "0"}, true},         {{"--seed", "+7"}, false},
    };
    for (const Case& c : cases) {
        // Fresh options for each case, so a value set by an earlier row cannot carry over.
        RunOptions o;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const auto exit = Parse(c.args, o);
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        const std::string shown = std::string(c.args[0]) + " '" + c.args[1] + "'";
        if (c.accepted) {
            EXPECT_FALSE(exit.has_value()) << shown;
        } else {
            // An assertion, not an expectation, because the next line dereferences the optional.
            ASSERT_TRUE(exit.has_value()) << shown;
            EXPECT_NE(*exit, 0) << shown;
        }
    }
    RunOptions o;
    // Comparing an optional with a plain value fails when it is empty, so the checks below also
    // prove that each flag was stored. 2.5 is exact in binary, so plain equality will do.
    ASSERT_FALSE(Parse({"--headless", "--seconds", "2.5", "--frames", "120", "--seed", "42"}, o).has_value());
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.frames, 120u);
    EXPECT_EQ(o.seed, 42u);
}

TEST(CommandLine, AnInputScriptThatCannotBeUsedEndsTheGameWithAnError) {
    ExpectLoggedErrors expect{"cannot be used"};
    // Three ways to be unusable: a missing file, a device whose data never ends, so reading to the
    // end would hang, and a directory.
    for (const char* file : {"/nonexistent/ride.txt", "/dev/zero", "/tmp"}) {
        RunOptions o;
        o.headless = true;
        o.offline = true;
        // Bounds the run should a script be accepted by mistake; the frame count below would then
        // not be 0.
        o.frames = 5;
        o.logLevel = "off";
        o.inputScript = file;
        RunReport r;
        EXPECT_NE(RunGame(o, &r), 0) << file;
        EXPECT_EQ(r.frames, 0u) << file;
        // The report counts the error although the log level is "off".
        EXPECT_EQ(r.errorLines, 1) << file;
    }
}

TEST(CommandLine, TheAutopilotRidesAsAnExpertUnlessToldNovice) {
    struct Case {
        std::vector<const char*> args;
        bool accepted;
        bool autopilot;
        const char* skill;
    };
    // The skill after --autopilot is optional: a following flag such as --headless must not be
    // taken for it, and the form with "=" works too. In the refused last row the autopilot and
    // skill columns are not compared, since the loop moves on first.
    const Case cases[] = {
        {{"--headless"}, true, false, "expert"},
        {{"--autopilot"}, true, true, "expert"},
        {{"--autopilot", "--headless"}, true, true, "expert"},
        {{"--autopilot", "expert"}, true, true, "expert"},
        {{"--autopilot", "novice"}, true, true, "novice"},
        {{"--autopilot=novice", "--seconds", "3"}, true, true, "novice"},
        {{"--autopilot", "master"}, false, false, ""},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        RunOptions o;
        const auto exit = ParseQuietly(c.args, o);
        if (!c.accepted) {
            ASSERT_TRUE(exit.has_value()) << shown;
            EXPECT_NE(*exit, 0) << shown;
            continue;
        }
        ASSERT_FALSE(exit.has_value()) << shown;
        EXPECT_EQ(o.autopilot, c.autopilot) << shown;
        EXPECT_EQ(o.autopilotSkill, c.skill) << shown;
    }
}

// With --strict-script a script fails the program: a faulty line before anything starts (2), a line
// whose UI element does not come in time as soon as it fails (3). Without it both are only logged.
TEST(CommandLine, AStrictScriptEndsTheGameWithAnErrorWhenALineIsFaultyOrItsElementNeverComes) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError, "Input script line", "Stopping: an input-script line failed"};
    RunOptions parsed;
    // The flag's parsing is checked here on its own, because the cases below set strictScript
    // directly and call RunGame without the parser.
    ASSERT_FALSE(Parse({"--strict-script"}, parsed).has_value());
    EXPECT_TRUE(parsed.strictScript);
    EXPECT_FALSE(RunOptions().strictScript);

    // The process id keeps test processes running at the same time from writing each other's
    // script.
    const auto file = std::filesystem::temp_directory_path() / ("tolvan-strict-" + std::to_string(::getpid()) + ".txt");
    struct Case {
        const char* name;
        const char* script;
        bool strict;
        int exit;
        size_t failures;
        double seconds = 10;
    };
    // A faulty line never plays, so it adds nothing to the failures count, strict or not; a wait
    // that runs out counts as one failure in both modes, and only the exit code differs, 3 against
    // 0. The last row shows that strict mode alone does not end a good script with an error.
    const Case cases[] = {
        {"faulty, strict", "0.5 click\n", true, 2, 0},
        {"faulty", "0.5 click\n", false, 0, 0},
        // A long session: it ends as soon as the line has failed, far before its end.
        {"never comes, strict", "0.5 wait MainMenu/Nowhere 1\n", true, 3, 1, 600},
        {"never comes", "0.5 wait MainMenu/Nowhere 1\n", false, 0, 1},
        {"comes", "0.5 wait MainMenu/Buttons/Settings 8\n", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner scope closes the stream, so the script is fully written before RunGame
            // reads it.
            std::ofstream out(file);
            out << c.script;
        }
        RunOptions o;
        o.headless = true;
        o.offline = true;
        // Keeps the ride from starting by itself, so the main menu that the wait lines name stays
        // up.
        o.stayInMenu = true;
        o.seconds = c.seconds;
        o.logLevel = "off";
        o.inputScript = file.string();
        o.strictScript = c.strict;
        RunReport r;
        EXPECT_EQ(RunGame(o, &r), c.exit);
        EXPECT_EQ(r.scriptFailures, c.failures);
        // 600 seconds at 60 frames a second would be 36000 frames.
        if (c.exit == 3) EXPECT_LT(r.frames, 36000u) << "it stops when the line fails, not at the end";
        if (c.exit == 2) EXPECT_EQ(r.frames, 0u);
    }
    std::filesystem::remove(file);
}
