// The preference store: defaults, round trip through the file, crash-safe flush, unreadable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/prefs.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;
namespace fs = std::filesystem;

namespace {
// Checks the preference store against real files on disk. The Prefs functions are static and work
// on the file opened last, so the fixture opens a fresh path for every test, and opening a path
// again plays the part of a restart. Setters change values in memory, a save writes them out, and
// a new Open drops whatever was not saved. Tests with damaged files or a blocked folder judge the
// result by the defaults returned and the log lines captured.
struct PrefsFile : ::testing::Test {
    fs::path dir;
    fs::path file;
    void SetUp() override {
        // The process id and the test name keep runs at the same time out of each other's folders.
        dir = fs::temp_directory_path() / ("tolvan-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The "sub" folder is deliberately not created, so the first save has to make it.
        file = dir / "sub" / "prefs.json";
        Prefs::Open(file);
    }
    void TearDown() override { fs::remove_all(dir); }
};
} // namespace

TEST_F(PrefsFile, MissingKeysGiveDefaultsAndValuesSurviveAReopen) {
    EXPECT_EQ(Prefs::GetInt("TiltToSteer", 1), 1);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 1.0f), 1.0f);
    EXPECT_EQ(Prefs::GetString("BikeId", "lead_normal"), "lead_normal");
    Prefs::SetInt("TiltToSteer", 0);
    Prefs::SetFloat("SFXVolume", 0.25f);
    Prefs::SetString("BikeId", "chopper");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Open(file);
    // The defaults passed after the reopen differ from the saved values, so a getter that fell
    // back to its default would be caught.
    EXPECT_EQ(Prefs::GetInt("TiltToSteer", 1), 0);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 1.0f), 0.25f);
    EXPECT_EQ(Prefs::GetString("BikeId", "lead_normal"), "chopper");
}

TEST_F(PrefsFile, UnsavedChangesAreNotOnDiskAndFlushLeavesNoTemporaryFile) {
    Prefs::SetInt("a", 1);
    ASSERT_TRUE(Prefs::Save());
    Prefs::SetInt("a", 2);
    Prefs::Open(file); // as after a crash before the next flush
    EXPECT_EQ(Prefs::GetInt("a", 0), 1);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST_F(PrefsFile, AStaleTemporaryFileFromACrashedFlushDoesNotReplaceTheStore) {
    Prefs::SetInt("a", 1);
    ASSERT_TRUE(Prefs::Save());
    { std::ofstream(file.string() + ".tmp") << "{\"ints\": {\"a\": 9"; } // half-written
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a", 0), 1);
    // The leftover temporary file is still there, so this save also has to succeed in spite of it.
    Prefs::SetInt("a", 3);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a", 0), 3);
}

TEST_F(PrefsFile, UnreadableFileGivesDefaultsAndAWarning) {
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << "not json at all {"; }
    // The capture must exist before Open, since the warning is logged while the file is read.
    LogCapture cap;
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("TiltToSteer", 1), 1);
    EXPECT_TRUE(cap.Contains("unreadable"));
}

TEST_F(PrefsFile, ValuesOfTheWrongKindAreIgnored) {
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << R"({"ints": {"a": "text", "b": 4}, "floats": {"c": [1]}, "strings": {"d": 5}})"; }
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a", 7), 7);
    // A bad neighbour does not spoil the section: "a" falls back to 7 while "b" is still read as
    // 4.
    EXPECT_EQ(Prefs::GetInt("b", 7), 4);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("c", 0.5f), 0.5f);
    EXPECT_EQ(Prefs::GetString("d", "x"), "x");
}

TEST_F(PrefsFile, SaveReportsFailureWhenTheFolderCannotBeWritten) {
    ExpectLoggedErrors expect{"Could not write preferences to"};
    fs::create_directories(dir);
    { std::ofstream(dir / "blocker") << "a file where a folder should be"; }
    // The parent of this path is a regular file, so no folder can be made there. Unlike a
    // permission bit, this fails for every user, root included.
    Prefs::Open(dir / "blocker" / "prefs.json");
    Prefs::SetInt("a", 1);
    LogCapture cap;
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(cap.Contains("Could not write preferences"));
}

TEST_F(PrefsFile, ASaveInTheBackgroundIsReadByTheNextOpenAndItsFailureIsLogged) {
    ExpectLoggedErrors expect{"Could not write preferences to"};
    for (int i = 1; i <= 20; ++i) {
        Prefs::SetInt("a", i);
        Prefs::SaveInBackground();
    }
    Prefs::Open(file); // reads the newest text even while it waits to be written
    EXPECT_EQ(Prefs::GetInt("a", 0), 20);
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    fs::create_directories(dir);
    { std::ofstream(dir / "blocker") << "a file where a folder should be"; }
    const fs::path blocked = dir / "blocker" / "prefs.json";
    Prefs::Open(blocked);
    LogCapture cap;
    Prefs::SetInt("a", 1);
    Prefs::SaveInBackground();
    // Opening again must settle the waiting write first: by the time it returns, the failure has
    // been logged once, and the value that never reached the disk is gone.
    Prefs::Open(blocked);
    EXPECT_EQ(cap.Count(LogLevel::Error, "Could not write preferences to " + blocked.string() + ".tmp"), 1);
    EXPECT_FALSE(Prefs::HasKey("a"));
}

// A section or a value of the wrong type gives its defaults, and the log names what was left out.
TEST_F(PrefsFile, WrongTypedSectionsAndValuesFallBackToDefaultsWithAWarning) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> warned; // fragments, one line each
    };
    const Case cases[] = {
        {"every section the wrong type", R"({"ints": [1], "floats": "loud", "strings": 7})",
         {"'ints' is not an object", "'floats' is not an object", "'strings' is not an object"}},
        {"one section the wrong type, the others read", R"({"ints": {"TiltToSteer": 0}, "floats": null, "strings": {"BikeId": "chopper"}})",
         {"'floats' is not an object"}},
        {"values of the wrong type and out of range", R"({"ints": {"TiltToSteer": "yes", "Big": 4294967296}, "floats": {"SFXVolume": [1]}})",
         {"'ints.TiltToSteer' has the wrong type", "'ints.Big' has the wrong type", "'floats.SFXVolume' has the wrong type"}},
        {"a well-formed file warns of nothing", R"({"ints": {"TiltToSteer": 0}, "floats": {"SFXVolume": 0.5}, "strings": {}})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(file.parent_path());
        { std::ofstream(file) << c.text; }
        // A new capture for each case keeps the warnings of one file out of the count of the next.
        LogCapture cap;
        Prefs::Open(file);
        // The expected volume is taken from the case's own text: only the well-formed file
        // contains 0.5, and the others must give the default of 1.
        EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 1.0f), std::string(c.text).find("0.5") != std::string::npos ? 0.5f : 1.0f);
        // No case holds a usable "Big". The one that names it stores 4294967296, which is 2 to the
        // power 32 and too large for a 32-bit int, so the default must come back and not a wrapped
        // 0.
        EXPECT_EQ(Prefs::GetInt("Big", 3), 3);
        int warnings = 0;
        for (const LogLine& line : cap.Lines()) warnings += line.level == LogLevel::Warning;
        // Comparing the exact number catches surplus warnings too, above all in the well-formed
        // case, where none is allowed.
        EXPECT_EQ(warnings, static_cast<int>(c.warned.size()));
        for (const std::string& fragment : c.warned) {
            EXPECT_TRUE(cap.Contains(fragment)) << fragment;
            EXPECT_TRUE(cap.Contains(file.string())) << "the file is named";
        }
    }
    // The file of the last case is still open here. Its stored 0 differs from the default of 1,
    // which proves that it was really read.
    EXPECT_EQ(Prefs::GetInt("TiltToSteer", 1), 0);
}
