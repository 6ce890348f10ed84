// Routines: waits in scaled and unscaled time, stopping with their object or by handle.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Runner's coroutines leave traces in plain fields, and the tests read those fields between frames
// to see how far a routine has got. A routine is made by calling the member, handed to
// StartRoutine, and then resumed while world.Frame advances time. The fixture resets Time on both
// sides of a test because that state is static, and its Run turns seconds into frames of 1/60 s.
class Runner : public Component {
public:
    int steps = 0;
    bool done = false;
    bool flag = false;
    Routine Scaled(float s) {
        ++steps;
        co_await WaitSeconds{s};
        ++steps;
        done = true;
    }
    Routine Unscaled(float s) {
        co_await WaitUnscaledSeconds{s};
        done = true;
    }
    Routine Frames() {
        for (;;) {
            ++steps;
            co_await NextFrame{};
        }
    }
    Routine Until() {
        co_await WaitUntil{[this] { return flag; }};
        done = true;
    }
    Routine Child() {
        co_await WaitSeconds{0.1f};
        ++steps;
    }
    Routine Parent() {
        co_await Child();
        co_await Child();
        done = true;
    }
};

struct Routines : ::testing::Test {
    World world;
    GameObject* go = nullptr;
    Runner* r = nullptr;
    void SetUp() override {
        Time::Reset();
        go = GameObject::Create("runner");
        r = go->AddComponent<Runner>();
    }
    void TearDown() override { Time::Reset(); }
    void Run(float seconds) {
        // Adding 0.5 rounds to the nearest whole frame: 0.15 s gives 9 frames, and 0.02 s gives
        // 1.2 + 0.5, cut to 1.
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) world.Frame(1.0f / 60.0f);
    }
};

} // namespace

TEST_F(Routines, RunsToTheFirstWaitAtOnceAndResumesAfterScaledSeconds) {
    r->StartRoutine(r->Scaled(0.5f));
    EXPECT_EQ(r->steps, 1);
    Run(0.45f);
    EXPECT_FALSE(r->done);
    Run(0.1f);
    EXPECT_TRUE(r->done);
}

TEST_F(Routines, ScaledWaitsFreezeAndUnscaledWaitsRunAtTimeScaleZero) {
    auto* other = go->AddComponent<Runner>();
    r->StartRoutine(r->Scaled(0.2f));
    other->StartRoutine(other->Unscaled(0.2f));
    Time::SetTimeScale(0);
    Run(1.0f);
    EXPECT_FALSE(r->done);
    EXPECT_TRUE(other->done);
    Time::SetTimeScale(1);
    // The wait needs 0.2 s of scaled time, about 12 frames, and gained nothing from the 60 frozen
    // ones, so 15 more finish it.
    Run(0.25f);
    EXPECT_TRUE(r->done);
}

TEST_F(Routines, StopWhenTheirObjectIsDeactivatedOrDestroyed) {
    r->StartRoutine(r->Frames());
    Run(0.1f);
    int before = r->steps;
    go->SetActive(false);
    Run(0.1f);
    EXPECT_EQ(r->steps, before);
    go->SetActive(true);
    Run(0.1f);
    EXPECT_EQ(r->steps, before) << "a stopped routine does not come back with its object";

    r->StartRoutine(r->Frames());
    EXPECT_EQ(world.Routines().Count(), 1u);
    Destroy(go);
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(world.Routines().Count(), 0u);
}

TEST_F(Routines, DisablingOnlyTheComponentKeepsItsRoutinesRunning) {
    r->StartRoutine(r->Frames());
    r->SetEnabled(false);
    // Read after the component is disabled, so a higher count later can come only from steps taken
    // while it was disabled.
    int before = r->steps;
    Run(0.1f);
    EXPECT_GT(r->steps, before);
}

TEST_F(Routines, StopByHandleAndWaitUntilAndNestedRoutines) {
    RoutineHandle h = r->StartRoutine(r->Frames());
    Run(0.05f);
    int before = r->steps;
    r->StopRoutine(h);
    Run(0.05f);
    EXPECT_EQ(r->steps, before);
    EXPECT_FALSE(h.Valid());

    auto* u = go->AddComponent<Runner>();
    u->StartRoutine(u->Until());
    Run(0.1f);
    EXPECT_FALSE(u->done);
    u->flag = true;
    Run(0.02f);
    EXPECT_TRUE(u->done);

    auto* p = go->AddComponent<Runner>();
    p->StartRoutine(p->Parent());
    // A child waits 0.1 s, about 6 frames. The first 9 frames finish one child and leave the
    // second waiting; 18 frames in total finish both.
    Run(0.15f);
    EXPECT_EQ(p->steps, 1);
    EXPECT_FALSE(p->done);
    Run(0.15f);
    EXPECT_EQ(p->steps, 2);
    EXPECT_TRUE(p->done);
}

TEST_F(Routines, InactiveObjectCannotStartARoutine) {
    go->SetActive(false);
    RoutineHandle h = r->StartRoutine(r->Frames());
    EXPECT_FALSE(h.Valid());
    // Zero steps show that calling Frames() runs none of its body by itself, and that the refused
    // start did not reach the first step.
    EXPECT_EQ(r->steps, 0);
}

namespace {
class Thrower : public Component {
public:
    Routine Throws() {
        // Suspending first moves the throw into a later world.Frame, so the exception meets the
        // code that resumes routines and not the StartRoutine call.
        co_await NextFrame{};
        throw std::runtime_error("displayName must be a string");
    }
};
} // namespace

TEST_F(Routines, AnUnhandledExceptionStopsTheRoutineAndIsLoggedWithItsMessage) {
    LogCapture log;
    auto* t = go->AddComponent<Thrower>();
    auto handle = t->StartRoutine(t->Throws());
    world.Frame(1.0f / 60.0f);
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(world.Routines().IsRunning(handle.Id()));
    EXPECT_EQ(log.Count(LogLevel::Error, "A routine stopped on an unhandled exception: displayName must be a string"), 1);
}
