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

// An error a test declares passes it, with other errors' declarations beside it and in any context.
TEST(UndeclaredErrors, AnErrorTheTestDeclaresDoesNotFailIt) {
    ExpectLoggedErrors expect{"a declared error", "another one"};
    LogCapture log;
    Log::Error("this is a declared error, logged on purpose");
    EXPECT_EQ(log.Count(LogLevel::Error, "this is a declared error, logged on purpose"), 1);
}

// Run on its own by the check that an undeclared error fails its test (tests/CMakeLists.txt): the
// program fails, and shows the line.
TEST(UndeclaredErrors, DISABLED_AnErrorNobodyDeclaredFailsTheTest) {
    ExpectLoggedErrors expect{"some other error"};
    Log::Error("an error nobody declared");
}
