/*
 * Connects each component's Forward method to its channel and disconnects it on disable, so that
 * raising the channel invokes the component's own hook. A component without a channel stays idle.
 */
#include "game/event_channels/event_subscribers.h"

namespace Tolvan {

void SimpleEventSubscriber::Start() {
    if (simpleEventChannel) simpleEventChannel->OnEventRaised.AddListener(this, &SimpleEventSubscriber::Forward);
}
// The removal names the same object and method as the subscription in Start, which is how the
// listener is matched.
void SimpleEventSubscriber::OnDisable() {
    if (simpleEventChannel) simpleEventChannel->OnEventRaised.RemoveListener(this, &SimpleEventSubscriber::Forward);
}

void ScoreIncreaseEventSubscriber::Start() {
    if (scoreIncreaseEventChannel)
        scoreIncreaseEventChannel->OnEventRaised.AddListener(this, &ScoreIncreaseEventSubscriber::Forward);
}
void ScoreIncreaseEventSubscriber::OnDisable() {
    if (scoreIncreaseEventChannel)
        scoreIncreaseEventChannel->OnEventRaised.RemoveListener(this, &ScoreIncreaseEventSubscriber::Forward);
}

// Subscribing here pairs with OnDisable, so a component that is enabled again is connected again.
void PowerUpUpdateEventSubscriber::OnEnable() {
    if (powerUpUpdateEventChannel)
        powerUpUpdateEventChannel->OnEventRaised.AddListener(this, &PowerUpUpdateEventSubscriber::Forward);
}
void PowerUpUpdateEventSubscriber::OnDisable() {
    if (powerUpUpdateEventChannel)
        powerUpUpdateEventChannel->OnEventRaised.RemoveListener(this, &PowerUpUpdateEventSubscriber::Forward);
}

} // namespace Tolvan
