#include <gtest/gtest.h>

#include "platform/log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Tolvan::Platform::Log::SetLevel("warning");
    return RUN_ALL_TESTS();
}
