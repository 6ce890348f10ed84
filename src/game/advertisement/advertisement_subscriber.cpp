/*
 * Keeps a pointer to its own hook in an advertisement's reward list and takes it out when disabled
 * or destroyed.
 */
#include "game/advertisement/advertisement_subscriber.h"

#include <algorithm>

namespace Tolvan::Monetization {

void AdvertisementSubscriber::Subscribe() {
    if (!advertisement) return;
    // Leaves the earlier advertisement first, which also keeps a repeated call from adding the
    // hook twice.
    Remove();
    advertisement->RewardedVideoCallback.push_back(&subscribeToRewardAd);
    _subscribedTo = advertisement;
    // Remove checks this token before it uses the raw pointer.
    _subscribedLife = advertisement->LifeToken();
}

void AdvertisementSubscriber::Remove() {
    if (!_subscribedTo || !Platform::Alive(_subscribedLife)) return; // never subscribed, or it is gone
    auto& list = _subscribedTo->RewardedVideoCallback;
    list.erase(std::remove(list.begin(), list.end(), &subscribeToRewardAd), list.end());
    _subscribedTo = nullptr;
}

void AdvertisementSubscriber::OnDisable() { Remove(); }

void AdvertisementSubscriber::OnDestroy() { Remove(); }

} // namespace Tolvan::Monetization
