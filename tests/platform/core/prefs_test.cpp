// The preference store: defaults, round trip through the file, crash-safe flush, unreadable files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/prefs.h"

using namespace Tolvan::Platform;
namespace fs = std::filesystem;

namespace {
// Writes preferences through the static Prefs store and opens the file again to see what really
// reached the disk. Prefs holds one current store for the whole process, so each test starts by
// opening a path in its own folder. Opening again replaces the values in memory, and the tests use
// that to stand in for a restart.
struct PrefsFile : ::testing::Test {
    fs::path dir;
    fs::path file;
    void SetUp() override {
        // Process id and test name keep test runs that happen at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path() / ("tolvan-prefs-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The folder `sub` is not created here, so a successful Save also shows that it makes
        // missing folders.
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
    // The stale file holds 9 and the store 1. The reopen must give 1, and the next Save must get
    // past the leftover file.
    ASSERT_TRUE(Prefs::Save());
    { std::ofstream(file.string() + ".tmp") << "{\"ints\": {\"a\": 9"; } // half-written
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a", 0), 1);
    Prefs::SetInt("a", 3);
    ASSERT_TRUE(Prefs::Save());
    Prefs::Open(file);
    EXPECT_EQ(Prefs::GetInt("a", 0), 3);
}

TEST_F(PrefsFile, UnreadableFileGivesDefaultsAndAWarning) {
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << "not json at all {"; }
    // The warning is logged during Open, so the capture has to exist before it.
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
    // One bad value does not spoil its neighbours: b is still read from the same section as a.
    EXPECT_EQ(Prefs::GetInt("b", 7), 4);
    EXPECT_FLOAT_EQ(Prefs::GetFloat("c", 0.5f), 0.5f);
    EXPECT_EQ(Prefs::GetString("d", "x"), "x");
}

TEST_F(PrefsFile, SaveReportsFailureWhenTheFolderCannotBeWritten) {
    fs::create_directories(dir);
    { std::ofstream(dir / "blocker") << "a file where a folder should be"; }
    // A regular file stands where the parent folder would be, so the folder cannot be made and the
    // write must fail.
    Prefs::Open(dir / "blocker" / "prefs.json");
    Prefs::SetInt("a", 1);
    LogCapture cap;
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(cap.Contains("Could not write preferences"));
}

TEST_F(PrefsFile, ASaveInTheBackgroundIsReadByTheNextOpenAndItsFailureIsLogged) {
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
    // No other flush comes before the count below, so this reopen must itself wait for the pending
    // write to fail and be logged.
    Prefs::Open(blocked);
    EXPECT_EQ(cap.Count(LogLevel::Error, "Could not write preferences to " + blocked.string() + ".tmp"), 1);
    // The value lived only in memory, and the reopen replaced that with what the file held, which
    // is nothing.
    EXPECT_FALSE(Prefs::HasKey("a"));
}
