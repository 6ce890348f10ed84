#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/log.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Tolvan::Platform::Log::SetLevel("warning");
    // The game's data folder (session, record copy, embedded store) is the test program's own, never
    // the user's: a test that does not choose one cannot see another's files.
    const auto data = std::filesystem::temp_directory_path() / ("tolvan-test-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // So are the preferences: parallel test programs never write the user's file, nor each other's.
    ::setenv("TOLVAN_PREFS_FILE", (data / "prefs.json").c_str(), 1);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
#if defined(__SANITIZE_ADDRESS__)
    // Look for leaks now, while every thread of the process (the software rasteriser's among them)
    // is alive and idle: the check that would otherwise run at exit races the graphics driver's
    // threads as they are torn down, and its tracer then crashes now and then. A leak found here
    // still fails the program; the exit-time check is skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
