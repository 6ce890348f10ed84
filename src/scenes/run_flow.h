#pragma once
// Scene wiring of a run in the gameplay scene: starting it from the menu state, enabling the riding
// components when it starts, and ending it on a head-on crash until the damage component exists.
#include <functional>
#include <memory>
#include <vector>

#include "game/event_channels/simple_event_channel.h"
#include "platform/component.h"
#include "platform/layers.h"
#include "platform/routine.h"

namespace Tolvan::Scenes {

// Enables its listed components when the run begins (the start-game channel's subscriber calls Begin).
class RunStarter : public Platform::Component {
public:
    std::vector<Platform::Component*> components;
    // Raise the start-game channel at once instead of waiting in the menu (scripted runs).
    std::shared_ptr<SimpleEventChannel> autoStartChannel;
    Platform::Hook<> onRunStarted;
    void Fields(Platform::FieldList& f) override {
        f("components", components)("autoStartChannel", autoStartChannel)("onRunStarted", onRunStarted);
    }
    void Start() override;
    void Begin();
    bool Started() const { return _started; }

private:
    Platform::Routine AutoStart();
    bool _started = false;
};

// In the menu state the first "Drift" press or "Boost" press raises the start-game channel.
class MenuStartInput : public Platform::Component {
public:
    std::shared_ptr<SimpleEventChannel> startGameEventChannel;
    RunStarter* runStarter = nullptr;
    void Fields(Platform::FieldList& f) override { f("startGameEventChannel", startGameEventChannel)("runStarter", runStarter); }
    void OnEnable() override;
    void OnDisable() override;
    void Press();

private:
    uint64_t _driftListener = 0, _boostListener = 0;
};

// Ends the run when the rider hits an obstacle head on: the riding stops, the end-of-run hook is
// raised, and after `retryDelay` seconds the retry hook follows.
class FrontCrash : public Platform::Component {
public:
    Platform::LayerMask obstacleLayer = 0;
    float retryDelay = 2.0f;
    std::vector<Platform::Component*> stopOnCrash;
    Platform::Hook<> onRunEnded;
    Platform::Hook<> onRetry;
    void Fields(Platform::FieldList& f) override {
        f("obstacleLayer", obstacleLayer)("retryDelay", retryDelay)("stopOnCrash", stopOnCrash)("onRunEnded", onRunEnded)(
            "onRetry", onRetry);
    }
    void OnCollisionEnter(const Platform::Collision& c) override;
    bool Crashed() const { return _crashed; }
    void Crash();

private:
    Platform::Routine RetryLater();
    bool _crashed = false;
};

void RegisterRunFlowTypes();

} // namespace Tolvan::Scenes
