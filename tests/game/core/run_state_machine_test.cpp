// The run's state machine: no run before the record has loaded, one start-game raise per run,
// the death's states, the revive, and the end of the run on its channel.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "game/core/run_state_machine.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace Tolvan {
// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// RunState. With it, a failed comparison prints the state's name instead of raw bytes.
void PrintTo(RunState s, std::ostream* os) { *os << RunStateName(s); }
} // namespace Tolvan

namespace {

// The channels are made with the fixture, before any machine exists, so a test can raise loaded
// either before or after Build. The counters and the list of changes record what the machine
// announces, in order.
struct RunMachine : ::testing::Test {
    World world;
    std::shared_ptr<SimpleEventChannel> startGame = std::make_shared<SimpleEventChannel>();
    std::shared_ptr<SimpleEventChannel> loaded = std::make_shared<SimpleEventChannel>();
    std::shared_ptr<SimpleEventChannel> runEnded = std::make_shared<SimpleEventChannel>();
    RunStateMachine* run = nullptr;
    std::vector<std::pair<RunState, RunState>> changes;
    int started = 0, revived = 0, ended = 0;

    void SetUp() override {
        world.SetActiveScene(world.CreateScene("run", "run"));
        // The persistent scene's saver stands behind the run-ended channel.
        runEnded->OnEventRaised.AddListener([] {});
    }

    // The object stays off until the channels, the start option and the listeners are in place, so
    // the machine's first active moment already sees its full setup and no early state change is
    // missed by the recorders.
    void Build(bool startAtOnce) {
        GameObject* go = GameObject::Create("RunFlow", world);
        go->SetActive(false);
        run = go->AddComponent<RunStateMachine>();
        run->startGameEventChannel = startGame;
        run->playerDataLoadedChannel = loaded;
        run->runEndedEventChannel = runEnded;
        run->startAtOnce = startAtOnce;
        startGame->OnEventRaised.AddListener(run, &RunStateMachine::OnStartGameRaised);
        loaded->OnEventRaised.AddListener(run, &RunStateMachine::OnPlayerDataLoaded);
        run->onStateChanged.AddListener([this](RunState a, RunState b) { changes.emplace_back(a, b); });
        run->onRunStarted.AddListener([this] { ++started; });
        run->onRevived.AddListener([this] { ++revived; });
        run->onRunEnded.AddListener([this] { ++ended; });
        go->SetActive(true);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    // Adding a half rounds to the nearest frame, so a product that lands just under a whole number
    // does not lose a frame: 4.9 seconds gives 294 frames and 0.2 gives 12.
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
};

} // namespace

TEST_F(RunMachine, NoRunStartsBeforeTheRecordHasLoaded) {
    Build(/*startAtOnce=*/true);
    Frames(30);
    // Neither startAtOnce nor an explicit StartRun may leave Loading, and the refused press must
    // not raise the start channel either.
    run->StartRun(); // a press in the menu while the record loads
    Frames(2);
    EXPECT_EQ(run->State(), RunState::Loading);
    EXPECT_EQ(startGame->RaiseCount(), 0u);
    EXPECT_EQ(started, 0);

    loaded->RaiseEvent();
    // The step to Menu happens inside the raise, with no frame between. The automatic start needs
    // the frames that follow.
    EXPECT_EQ(run->State(), RunState::Menu);
    Frames(2);
    EXPECT_EQ(run->State(), RunState::Running) << "the autopilot starts as soon as the menu is reached";
    EXPECT_EQ(startGame->RaiseCount(), 1u);
    run->StartRun();
    startGame->RaiseEvent(); // a late raise (the retry's) changes nothing either
    EXPECT_EQ(started, 1);
    // The whole list is compared, so an extra transition caused by the two late starts would fail
    // here even if the final state were right.
    EXPECT_EQ(changes, (std::vector<std::pair<RunState, RunState>>{{RunState::Loading, RunState::Menu},
                                                                   {RunState::Menu, RunState::Running}}));
}

TEST_F(RunMachine, ASceneBuiltAfterTheLoadWaitsInTheMenuForOneStart) {
    // No listener is attached yet, so this raise calls nothing on the machine. Reaching Menu below
    // must come from what the channel remembers of earlier raises.
    loaded->RaiseEvent(); // long before this scene was built
    Build(/*startAtOnce=*/false);
    Frames(60);
    EXPECT_EQ(run->State(), RunState::Menu);
    EXPECT_EQ(startGame->RaiseCount(), 0u);
    run->StartRun();
    // The second start finds the machine already Running and is dropped, which keeps both the
    // raise count and the started count at 1.
    run->StartRun();
    EXPECT_EQ(run->State(), RunState::Running);
    EXPECT_EQ(startGame->RaiseCount(), 1u);
    EXPECT_EQ(started, 1);
}

TEST_F(RunMachine, ADeathEndsTheRunFiveSecondsAfterTheBodyRestsUnlessRevived) {
    loaded->RaiseEvent();
    Build(false);
    Frames(1);
    run->StartRun();
    run->ReportDead(); // not dying yet: ignored
    EXPECT_EQ(run->State(), RunState::Running);

    run->ReportDying();
    run->ReportDying();
    EXPECT_EQ(run->State(), RunState::Dying);
    Seconds(8);
    EXPECT_EQ(run->State(), RunState::Dying) << "the countdown starts only once the body rests";
    run->ReportDead();
    // Three of the five seconds pass, so the revive arrives with the countdown still under way.
    Seconds(3);
    run->ReportRevived(); // the player watched the video
    EXPECT_EQ(run->State(), RunState::Running);
    EXPECT_EQ(revived, 1);
    // Six seconds is longer than the two that were left, so a countdown that was not cancelled
    // would have ended the run.
    Seconds(6);
    EXPECT_EQ(run->State(), RunState::Running) << "a revive stops the countdown";

    run->ReportDying();
    run->ReportDead();
    // The new death gets its full five seconds, not the rest of the old count: after 4.9 seconds
    // the state is still Dead, and the next 0.2 takes it to 5.1 and over the limit.
    Seconds(4.9f);
    EXPECT_EQ(run->State(), RunState::Dead);
    EXPECT_EQ(runEnded->RaiseCount(), 0u);
    Seconds(0.2f);
    EXPECT_EQ(run->State(), RunState::Ended);
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(runEnded->RaiseCount(), 1u);
    // Ended is final. A second EndRun must not raise the channel again, and a revive that comes
    // too late must not restart the run.
    run->EndRun();
    run->ReportRevived();
    EXPECT_EQ(run->State(), RunState::Ended);
    EXPECT_EQ(runEnded->RaiseCount(), 1u);
    EXPECT_EQ(started, 1);
}

TEST_F(RunMachine, WithoutTheAutomaticEndTheRevivesScreenEndsTheRun) {
    loaded->RaiseEvent();
    Build(false);
    // A delay of zero switches the countdown off; it does not mean an immediate end. The machine
    // then stays Dead until EndRun is called.
    run->endRunDelay = 0;
    Frames(1);
    run->StartRun();
    run->ReportDying();
    run->ReportDead();
    Seconds(20);
    EXPECT_EQ(run->State(), RunState::Dead);
    run->EndRun();
    EXPECT_EQ(run->State(), RunState::Ended);
    EXPECT_EQ(runEnded->RaiseCount(), 1u);
}
