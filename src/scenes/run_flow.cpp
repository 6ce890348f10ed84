/*
 * Carries a run from the menu to its end: a press raises the start channel, Begin enables the
 * riding components, and a head-on hit disables the listed ones and later raises the retry hook.
 * The flags _started and _crashed are set once and not cleared here, so repeated calls do nothing.
 */
#include "scenes/run_flow.h"

#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/log.h"
#include "platform/physics/collision.h"
#include "platform/physics/collider.h"

namespace Tolvan::Scenes {

using namespace Platform;

void RunStarter::Start() {
    if (autoStartChannel) StartRoutine(AutoStart());
}

Routine RunStarter::AutoStart() {
    // One frame later every subscriber of the scene is listening.
    co_await NextFrame{};
    // Begin may have run during the awaited frame; raising then would notify the channel's
    // subscribers a second time.
    if (!_started) autoStartChannel->RaiseEvent();
}

void RunStarter::Begin() {
    if (_started) return;
    _started = true;
    for (Component* c : components)
        if (c) c->SetEnabled(true);
    onRunStarted.Invoke();
}

void MenuStartInput::OnEnable() {
    auto& actions = InputActions::Get();
    // The lambdas capture this, so the ids are kept for OnDisable to remove exactly these
    // listeners.
    _driftListener = actions.Drift().onPress.AddListener([this] { Press(); });
    _boostListener = actions.Boost().onPress.AddListener([this] { Press(); });
}

void MenuStartInput::OnDisable() {
    auto& actions = InputActions::Get();
    actions.Drift().onPress.RemoveListener(_driftListener);
    actions.Boost().onPress.RemoveListener(_boostListener);
}

void MenuStartInput::Press() {
    if (runStarter && runStarter->Started()) return;
    if (startGameEventChannel) startGameEventChannel->RaiseEvent();
}

void FrontCrash::OnCollisionEnter(const Collision& c) {
    if (_crashed || !c.gameObject) return;
    if (!(Layers::Bit(c.gameObject->Layer()) & obstacleLayer)) return;
    // A head-on hit: the contact pushes the rider back along -z.
    for (const auto& p : c.contacts)
        if (p.normal.z < -0.5f) {
            // For a unit normal, z below -0.5 means within 60 degrees of -z: -0.7 crashes, a side
            // hit at 0 does not.
            Crash();
            return;
        }
}

void FrontCrash::Crash() {
    if (_crashed) return;
    _crashed = true;
    Log::Info("Run ended: head-on crash");
    for (Component* c : stopOnCrash)
        if (c) c->SetEnabled(false);
    onRunEnded.Invoke();
    StartRoutine(RetryLater());
}

Routine FrontCrash::RetryLater() {
    co_await WaitSeconds{retryDelay};
    onRetry.Invoke();
}

void RegisterRunFlowTypes() {
    Component::Register<RunStarter>("RunStarter");
    Component::Register<MenuStartInput>("MenuStartInput");
    Component::Register<FrontCrash>("FrontCrash");
}

} // namespace Tolvan::Scenes
