#pragma once
// One run of the game as a state machine:
//     Loading -> Menu -> Running -> Dying -> Dead -> Ended
//                           ^---- Revived ----'
// Loading lasts until the player record has loaded (no run starts before that); Menu waits for the
// start; Running is the ride; Dying runs from the fatal contact until the body rests; Dead offers a
// revive; Ended is final for this gameplay scene (a retry or going home builds a new one).
//
// Wiring (scene code):
//   - the start-game channel's subscriber -> OnStartGameRaised (a raise from anywhere, e.g. the
//     scene loader after a retry, starts the run);
//   - the player-data-loaded channel's subscriber -> OnPlayerDataLoaded (and a scene built after the
//     load sees the channel's earlier raise at Start);
//   - TakeDamage.onPlayerDying -> ReportDying, onPlayerDies -> ReportDead, onRevive -> ReportRevived;
//   - the revive screen (or, without one, `endRunDelay`) -> EndRun.
// Every change raises onStateChanged(old, new), then the new state's own hook.
#include <memory>

#include "game/event_channels/simple_event_channel.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"

namespace Tolvan {

enum class RunState { Loading, Menu, Running, Dying, Dead, Ended };

const char* RunStateName(RunState state);

class RunStateMachine : public Platform::Component {
public:
    // Raised once per run, by StartRun or by whoever else starts the run (the retry).
    std::shared_ptr<SimpleEventChannel> startGameEventChannel;
    // Raised by the persistent scene when the loader has raised onLoaded.
    std::shared_ptr<SimpleEventChannel> playerDataLoadedChannel;
    // Raised when the run has ended, after onRunEnded: the persistent scene's saver listens.
    std::shared_ptr<SimpleEventChannel> runEndedEventChannel;
    // Start the run as soon as the Menu state is reached (the autopilot, a scripted ride).
    bool startAtOnce = false;
    // Game seconds in the Dead state after which the run ends by itself; 0 leaves it to EndRun
    // (a revive screen with its own countdown).
    float endRunDelay = 5.0f;

    Platform::Hook<RunState, RunState> onStateChanged; // (old, new)
    Platform::Hook<> onMenu;       // the record is loaded; the run may start
    Platform::Hook<> onRunStarted; // the ride begins
    Platform::Hook<> onDying;      // a fatal contact
    Platform::Hook<> onDead;       // the body rests; a revive may be offered
    Platform::Hook<> onRevived;    // back to Running from Dying or Dead
    Platform::Hook<> onRunEnded;   // the run's results are final

    void Fields(Platform::FieldList& f) override {
        f("startGameEventChannel", startGameEventChannel)("playerDataLoadedChannel", playerDataLoadedChannel)(
            "runEndedEventChannel", runEndedEventChannel)("startAtOnce", startAtOnce)("endRunDelay", endRunDelay)(
            "onStateChanged", onStateChanged)("onMenu", onMenu)("onRunStarted", onRunStarted)("onDying", onDying)(
            "onDead", onDead)("onRevived", onRevived)("onRunEnded", onRunEnded);
    }
    void Start() override;

    RunState State() const { return _state; }
    bool IsLoaded() const { return _state != RunState::Loading; }

    // Loading -> Menu (then, with startAtOnce, the run starts a frame later).
    void OnPlayerDataLoaded();
    // In the Menu state: Menu -> Running, then the start-game channel is raised (its other
    // listeners start their part of the run). Elsewhere it does nothing (a second press, a press
    // while loading).
    void StartRun();
    // The start-game channel was raised: Menu -> Running. Ignored in any other state.
    void OnStartGameRaised();
    // Running -> Dying.
    void ReportDying();
    // Dying -> Dead.
    void ReportDead();
    // Dying or Dead -> Running.
    void ReportRevived();
    // Dying or Dead -> Ended: onRunEnded, then the run-ended channel. Once per run.
    void EndRun();
    // The app is closing: a run in progress (Running, Dying or Dead) ends now as EndRun ends it, so
    // that its coins and score are kept. Elsewhere it does nothing.
    void EndRunAtExit();

private:
    void Enter(RunState next);
    Platform::Routine EndAfterDelay();
    Platform::Routine StartNextFrame();

    RunState _state = RunState::Loading;
    Platform::RoutineHandle _endTimer;
};

void RegisterRunStateMachineType();

} // namespace Tolvan
