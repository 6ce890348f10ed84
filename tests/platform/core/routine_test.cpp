// Routines: waits in scaled and unscaled time, stopping with their object or by handle.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/routine.h"
#include "platform/time.h"
#include "platform/world.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;

namespace {

// Steps a world by hand and reads from plain members how far its routines got. Runner has
// coroutines for the different kinds of wait, and they share steps, done and flag, so a test that
// needs separate results adds another Runner. The Routines fixture makes a world holding one
// object with one Runner and advances it in frames of 1/60 s. A started routine runs up to its
// first wait, and the frames then resume it. The later tests stop routines by handle, by
// deactivating or destroying the object, or by an exception, and check that nothing runs on.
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
    // Each co_await runs a whole child before the next begins, so the two 0.1 s waits add up:
    // after 0.15 s steps is 1, after 0.3 s it is 2 and done is set.
    Routine Parent() {
        co_await Child();
        co_await Child();
        done = true;
    }
    // Waits on a child that itself waits on a grandchild.
    Routine Grandparent() {
        // Parent sets done on this same object, so done is already true before the last step here.
        // A full run leaves steps at 3.
        co_await Parent();
        ++steps;
        done = true;
    }
    Future<int> answer;
    // Leaves steps alone, so only done tells whether it went on after the answer.
    Routine AwaitAnswer() {
        co_await answer;
        done = true;
    }
};

struct Routines : ::testing::Test {
    World world;
    GameObject* go = nullptr;
    Runner* r = nullptr;
    void SetUp() override {
        go = GameObject::Create("runner", world);
        r = go->AddComponent<Runner>();
    }
    // Half a frame is added before the cast cuts off the fraction, so a float product just below a
    // whole number loses no frame: 0.45 s gives 27 frames and 0.02 s gives 1.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5f); ++i) world.Frame(1.0f / 60.0f);
    }
};

} // namespace

TEST_F(Routines, RunsToTheFirstWaitAtOnceAndResumesAfterScaledSeconds) {
    r->StartRoutine(r->Scaled(0.5f));
    EXPECT_EQ(r->steps, 1);
    // These 27 frames make 0.45 s, short of the 0.5 s wait; the 6 frames after them bring it to
    // 0.55 s.
    Run(0.45f);
    EXPECT_FALSE(r->done);
    Run(0.1f);
    EXPECT_TRUE(r->done);
}

TEST_F(Routines, ScaledWaitsFreezeAndUnscaledWaitsRunAtTimeScaleZero) {
    // A second Runner on the same object, because both routines report through done and each needs
    // its own.
    auto* other = go->AddComponent<Runner>();
    r->StartRoutine(r->Scaled(0.2f));
    other->StartRoutine(other->Unscaled(0.2f));
    world.Get<Time>().SetTimeScale(0);
    Run(1.0f);
    EXPECT_FALSE(r->done);
    EXPECT_TRUE(other->done);
    world.Get<Time>().SetTimeScale(1);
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
    // A count of 1 also shows that the routine stopped by the deactivation has left the schedule;
    // had it only been paused, there would be two.
    EXPECT_EQ(world.Routines().Count(), 1u);
    Destroy(go);
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(world.Routines().Count(), 0u);
}

TEST_F(Routines, DisablingOnlyTheComponentKeepsItsRoutinesRunning) {
    r->StartRoutine(r->Frames());
    r->SetEnabled(false);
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
    // One frame is enough, since the condition is looked at again in the next frame after flag
    // changes.
    Run(0.02f);
    EXPECT_TRUE(u->done);

    auto* p = go->AddComponent<Runner>();
    p->StartRoutine(p->Parent());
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
    // Frames raises steps before its first wait, so a 0 here shows that no part of its body ran,
    // not even when the call made the coroutine.
    EXPECT_EQ(r->steps, 0);
}

namespace {
class Thrower : public Component {
public:
    Routine Throws() {
        // The wait makes the exception come out of a resume inside world.Frame and not out of
        // StartRoutine.
        co_await NextFrame{};
        throw std::runtime_error("displayName must be a string");
    }
};
} // namespace

TEST_F(Routines, AnUnhandledExceptionStopsTheRoutineAndIsLoggedWithItsMessage) {
    ExpectLoggedErrors expect{"A routine stopped on an unhandled exception"};
    LogCapture log;
    auto* t = go->AddComponent<Thrower>();
    auto handle = t->StartRoutine(t->Throws());
    world.Frame(1.0f / 60.0f);
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(world.Routines().IsRunning(handle.Id()));
    EXPECT_EQ(log.Count(LogLevel::Error, "A routine stopped on an unhandled exception: displayName must be a string"), 1);
}

// A routine stopped while it waits on another (a nested routine, or an answer not yet there) ends
// there: neither the rest of what it waits on nor its own continuation runs, nothing of it stays
// scheduled, and its siblings go on. The same whether it is stopped by handle or with its object.
TEST_F(Routines, ARoutineStoppedWhileItWaitsOnAnotherEndsWithEverythingItWaitsOn) {
    enum class How { Handle, Deactivate, Destroy };
    struct Case {
        const char* name;
        How how;
        bool nested; // a nested routine, else an answer
    };
    const Case cases[] = {{"handle, nested", How::Handle, true},         {"deactivate, nested", How::Deactivate, true},
                          {"destroy, nested", How::Destroy, true},       {"handle, answer", How::Handle, false},
                          {"deactivate, answer", How::Deactivate, false}, {"destroy, answer", How::Destroy, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* holder = GameObject::Create("holder", world);
        auto* stopped = holder->AddComponent<Runner>();
        GameObject* other = GameObject::Create("other", world);
        auto* sibling = other->AddComponent<Runner>();
        sibling->StartRoutine(sibling->Parent());
        RoutineHandle h = stopped->StartRoutine(c.nested ? stopped->Grandparent() : stopped->AwaitAnswer());
        Run(0.05f); // inside the innermost wait
        ASSERT_FALSE(stopped->done);
        // Taken before the stop, because after Destroy the pointers holder and stopped may dangle;
        // the token is asked before either is used again.
        const std::weak_ptr<const void> life = holder->LifeToken();
        // A copy, so that the answer can still be set after the component that holds the member is
        // gone.
        Future<int> answer = stopped->answer;
        switch (c.how) {
        case How::Handle: stopped->StopRoutine(h); break;
        case How::Deactivate: holder->SetActive(false); break;
        case How::Destroy: Destroy(holder); break;
        }
        answer.Set(42);
        // With the 0.05 s before the stop this makes 0.55 s, enough for the sibling's two 0.1 s
        // waits and for whatever the stopped routine would still have done.
        Run(0.5f);
        if (Alive(life)) {
            EXPECT_EQ(stopped->steps, 0) << "nothing it waited on went on";
            EXPECT_FALSE(stopped->done);
        }
        EXPECT_TRUE(sibling->done) << "its sibling ran to its end";
        EXPECT_EQ(world.Routines().Count(), 0u) << "nothing of it stays scheduled";
        if (Alive(life)) Destroy(holder);
        Destroy(other);
        world.Frame(1.0f / 60.0f);
    }
}
