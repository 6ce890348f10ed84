// Stop signals: SIGINT, SIGTERM and SIGHUP each become a request that the frame loop takes up; a
// loop that never takes it up (a stuck frame) does not keep the process from stopping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/durable_writer.h"
#include "platform/stop_signals.h"

using namespace Tolvan::Platform;
namespace fs = std::filesystem;

namespace {

// Waits (bounded) until `done` holds.
template <class Done>
bool WaitFor(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(StopSignalsTest, EachStopSignalIsARequestAndNotTheDefaultEnd) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        std::atomic<int> stuck{0};
        StopSignals signals(std::chrono::minutes(5), [&](int s) { stuck = s; });
        EXPECT_FALSE(StopSignals::Requested());
        ASSERT_EQ(::raise(signal), 0); // the process lives on
        EXPECT_TRUE(StopSignals::Requested());
        EXPECT_EQ(StopSignals::Signal(), signal);
        EXPECT_EQ(stuck, 0);
    }
}

TEST(StopSignalsTest, ARequestNotTakenUpWithinTheGracePeriodIsActedOnAnyway) {
    std::atomic<int> stuck{0};
    StopSignals signals(std::chrono::milliseconds(50), [&](int s) { stuck = s; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    // The loop never asks: a frame that does not end.
    ASSERT_TRUE(WaitFor([&] { return stuck != 0; }));
    EXPECT_EQ(stuck, SIGTERM);
}

TEST(StopSignalsTest, ARequestTakenUpInTimeIsLeftToTheLoop) {
    std::atomic<int> stuck{0};
    {
        StopSignals signals(std::chrono::milliseconds(200), [&](int s) { stuck = s; });
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_TRUE(StopSignals::Requested());
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    }
    EXPECT_EQ(stuck, 0);
}

// By default a stuck process writes what it handed to the background writer and ends by the signal.
TEST(StopSignalsTest, AStuckProcessWritesItsFilesAndEndsByTheSignal) {
    // The child is this program started again (the background writer's thread is its own); it finds
    // the file's name in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* given = std::getenv("TOLVAN_STUCK_TEST_FILE");
    const fs::path file =
        given ? fs::path(given) : fs::temp_directory_path() / ("tolvan-stuck-" + std::to_string(::getpid()) + ".txt");
    if (!given) {
        fs::remove(file);
        ::setenv("TOLVAN_STUCK_TEST_FILE", file.c_str(), 1);
    }
    EXPECT_EXIT(
        {
            StopSignals signals(std::chrono::milliseconds(100));
            DurableWriter::Shared().Write(file, "kept");
            ::raise(SIGTERM);
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1)); // stuck
        },
        ::testing::KilledBySignal(SIGTERM), "did not stop within the grace period after signal 15");
    ::unsetenv("TOLVAN_STUCK_TEST_FILE");
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "kept");
    fs::remove(file);
}

} // namespace
