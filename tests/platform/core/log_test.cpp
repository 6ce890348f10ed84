// The log's counter: a whole program's life of lines is counted, none kept.
#include <gtest/gtest.h>

#include "platform/log.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;

TEST(LogCounter, CountsTheLinesOfEachLevelWhileItLivesAndNestsWithCaptures) {
    ExpectLoggedErrors expect{"before the counter", "one", "two"};
    Log::Error("before the counter");
    LogCounter counter;
    {
        LogCapture capture;
        for (int i = 0; i < 1000; ++i) Log::Warning("repeated");
        Log::Error("one");
        EXPECT_EQ(capture.Lines().size(), 1001u);
    }
    Log::Error("two");
    Log::Info("three");
    EXPECT_EQ(counter.Count(LogLevel::Warning), 1000u);
    EXPECT_EQ(counter.Count(LogLevel::Error), 2u);
    EXPECT_EQ(counter.Count(LogLevel::Info), 1u);
    EXPECT_EQ(counter.Count(LogLevel::Debug), 0u);
}
