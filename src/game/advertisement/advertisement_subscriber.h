#pragma once
// Joins a reaction (for example the revive) to the rewarded video while this component is enabled:
// Subscribe adds `subscribeToRewardAd` to the advertisement's reward callbacks once, however often it
// is called; disabling takes it out again, so a reward after the screen closed does nothing.
#include "game/advertisement/advertisement.h"
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/hook.h"

namespace Tolvan::Monetization {

class AdvertisementSubscriber : public Platform::Component {
public:
    Advertisement* advertisement = nullptr;
    Platform::Hook<> subscribeToRewardAd;

    void Fields(Platform::FieldList& f) override {
        f("advertisement", advertisement)("subscribeToRewardAd", subscribeToRewardAd);
    }

    void Subscribe();
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Remove();
    Advertisement* _subscribedTo = nullptr;
    std::weak_ptr<const void> _subscribedLife; // the advertisement's, while subscribed
};

} // namespace Tolvan::Monetization
