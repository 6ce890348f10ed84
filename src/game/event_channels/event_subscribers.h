#pragma once
// Subscriber components: they forward a channel to their own hook, which the scenes wire to the
// receivers. The simple and score subscribers listen from before their first frame until they are
// disabled (once in their life); the power-up subscriber listens whenever it is enabled.
#include <memory>

#include "game/event_channels/power_up_update_event_channel.h"
#include "game/event_channels/score_increase_event_channel.h"
#include "game/event_channels/simple_event_channel.h"
#include "platform/component.h"

namespace Tolvan {

class SimpleEventSubscriber : public Platform::Component {
public:
    std::shared_ptr<SimpleEventChannel> simpleEventChannel;
    Platform::Hook<> onEventRaised;
    void Fields(Platform::FieldList& f) override { f("simpleEventChannel", simpleEventChannel)("onEventRaised", onEventRaised); }
    void Start() override;
    void OnDisable() override;
    void Forward() { onEventRaised.Invoke(); }
};

class ScoreIncreaseEventSubscriber : public Platform::Component {
public:
    std::shared_ptr<ScoreIncreaseEventChannel> scoreIncreaseEventChannel;
    Platform::Hook<double, double> onEventRaised;
    void Fields(Platform::FieldList& f) override {
        f("scoreIncreaseEventChannel", scoreIncreaseEventChannel)("onEventRaised", onEventRaised);
    }
    void Start() override;
    void OnDisable() override;
    void Forward(double increase, double total) { onEventRaised.Invoke(increase, total); }
};

class PowerUpUpdateEventSubscriber : public Platform::Component {
public:
    std::shared_ptr<PowerUpUpdateEventChannel> powerUpUpdateEventChannel;
    Platform::Hook<std::string, std::shared_ptr<Platform::Sprite>, float> onPowerUpUpdate;
    void Fields(Platform::FieldList& f) override {
        f("powerUpUpdateEventChannel", powerUpUpdateEventChannel)("onPowerUpUpdate", onPowerUpUpdate);
    }
    void OnEnable() override;
    void OnDisable() override;
    void Forward(std::string name, std::shared_ptr<Platform::Sprite> icon, float remaining) {
        onPowerUpUpdate.Invoke(std::move(name), std::move(icon), remaining);
    }
};

} // namespace Tolvan
