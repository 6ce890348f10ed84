/*
 * Guards the order of a run's states and announces each change. The public calls first check the
 * current state and return silently when the change does not fit, so repeated or late reports do
 * no harm; accepted ones go through Enter, which stores the state and then invokes the hooks.
 * Channels are raised after Enter returns, and a timer can end a run that stays in Dead.
 */
#include "game/core/run_state_machine.h"

#include "platform/log.h"

namespace Tolvan {

using namespace Platform;

const char* RunStateName(RunState state) {
    switch (state) {
    case RunState::Loading: return "Loading";
    case RunState::Menu: return "Menu";
    case RunState::Running: return "Running";
    case RunState::Dying: return "Dying";
    case RunState::Dead: return "Dead";
    case RunState::Ended: return "Ended";
    }
    return "?";
}

void RunStateMachine::Start() {
    // A scene built after the record has loaded (a retry, going home) starts in the menu.
    if (_state == RunState::Loading && playerDataLoadedChannel && playerDataLoadedChannel->RaiseCount() > 0)
        OnPlayerDataLoaded();
}

// The state is stored before any hook runs, so a handler that reads State() sees the new one, and
// a handler may itself request the next change.
void RunStateMachine::Enter(RunState next) {
    const RunState old = _state;
    _state = next;
    Log::Debug(fmt::format("Run state: {} -> {}", RunStateName(old), RunStateName(next)));
    onStateChanged.Invoke(old, next);
    switch (next) {
    case RunState::Loading: break;
    case RunState::Menu: onMenu.Invoke(); break;
    case RunState::Running:
        // Running is entered from Menu at a run's start and from Dying or Dead at a revive; the
        // old state tells which hook applies.
        if (old == RunState::Menu)
            onRunStarted.Invoke();
        else
            onRevived.Invoke();
        break;
    case RunState::Dying: onDying.Invoke(); break;
    case RunState::Dead: onDead.Invoke(); break;
    case RunState::Ended: onRunEnded.Invoke(); break;
    }
}

void RunStateMachine::OnPlayerDataLoaded() {
    // A second load report finds the state past Loading and cannot throw a run back to the menu.
    if (_state != RunState::Loading) return;
    Enter(RunState::Menu);
    if (startAtOnce) StartRoutine(StartNextFrame());
}

Routine RunStateMachine::StartNextFrame() {
    // One frame later every subscriber of the scene listens to the start-game channel.
    co_await NextFrame{};
    StartRun();
}

void RunStateMachine::StartRun() {
    if (_state != RunState::Menu) return;
    Enter(RunState::Running);
    // The channel's echo finds the run started and changes nothing.
    if (startGameEventChannel) startGameEventChannel->RaiseEvent();
}

void RunStateMachine::OnStartGameRaised() {
    if (_state == RunState::Menu) Enter(RunState::Running);
}

void RunStateMachine::ReportDying() {
    if (_state == RunState::Running) Enter(RunState::Dying);
}

void RunStateMachine::ReportDead() {
    if (_state != RunState::Dying) return;
    Enter(RunState::Dead);
    // The state is tested again because a handler of onDead may already have revived the rider or
    // ended the run, and then no timer may start.
    if (endRunDelay > 0 && _state == RunState::Dead) _endTimer = StartRoutine(EndAfterDelay());
}

void RunStateMachine::ReportRevived() {
    if (_state != RunState::Dying && _state != RunState::Dead) return;
    // A timer left running could cut a later death short: with a delay of 5, a revive after 3
    // seconds and a quick second death, it would fire 2 seconds after the revive.
    StopRoutine(_endTimer);
    Enter(RunState::Running);
}

void RunStateMachine::EndRun() {
    if (_state != RunState::Dying && _state != RunState::Dead) return;
    StopRoutine(_endTimer);
    Enter(RunState::Ended);
    if (runEndedEventChannel) runEndedEventChannel->RaiseEvent();
}

// Unlike EndRun this accepts Running too, since closing the app can interrupt a ride without a
// death.
void RunStateMachine::EndRunAtExit() {
    if (_state != RunState::Running && _state != RunState::Dying && _state != RunState::Dead) return;
    StopRoutine(_endTimer);
    Enter(RunState::Ended);
    if (runEndedEventChannel) runEndedEventChannel->RaiseEvent();
}

Routine RunStateMachine::EndAfterDelay() {
    co_await WaitSeconds{endRunDelay};
    if (_state == RunState::Dead) EndRun();
}

void RegisterRunStateMachineType() { Component::Register<RunStateMachine>("RunStateMachine"); }

} // namespace Tolvan
