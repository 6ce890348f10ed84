// The headless ride trace: one JSON line a second of game time, driven by an input script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/movement/ride_fixture.h"
#include "game/movement/ride_trace.h"
#include "platform/input/input_script.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
using RideTraceTest = Tolvan::Testing::RideFixture;
}

TEST_F(RideTraceTest, AScriptedRideWritesOneLineASecondWithTimeDistanceSpeedAndDrift) {
    BuildRoad();
    BuildBike();
    auto* trace = bike->AddComponent<Movement::RideTrace>();
    std::vector<std::string> lines;
    trace->sink = [&](const std::string& l) { lines.push_back(l); };
    kart->maxSpeed = 3.0f; // a drift to the right stays clear of the wall for seconds
    Frames(1);             // the trace starts counting here, and so does the script
    InputScriptPlayer player(world, InputScript::Parse("1.0 Drift press 1200 360\n3.5 Drift release\n"));
    Seconds(4.0f);
    ASSERT_EQ(lines.size(), 4u);
    double previousZ = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto j = nlohmann::json::parse(lines[i]);
        ASSERT_EQ(j.size(), 5u) << lines[i];
        EXPECT_NEAR(j["t"].get<double>(), static_cast<double>(i + 1), 0.02) << lines[i];
        EXPECT_GT(j["z"].get<double>(), previousZ) << lines[i];
        previousZ = j["z"].get<double>();
        EXPECT_DOUBLE_EQ(j["speed"].get<double>(), 3.0) << lines[i];
        // Riding freely, the body moves at about the commanded speed.
        EXPECT_NEAR(j["measuredSpeed"].get<double>(), 3.0, 0.3) << lines[i];
    }
    const auto drift = [&](size_t i) { return nlohmann::json::parse(lines[i])["drift"].get<double>(); };
    EXPECT_LT(drift(0), 0.01) << "the press at 1 s has just come";
    EXPECT_NEAR(drift(1), 0.2, 0.01) << "one second of drifting: 10 of 50";
    EXPECT_NEAR(drift(2), 0.4, 0.01);
    EXPECT_NEAR(drift(3), 0.5, 0.01) << "released at 3.5 s, the power stays";
    EXPECT_EQ(lines[0].find("{\"t\":"), 0u) << "members in the documented order";
}
