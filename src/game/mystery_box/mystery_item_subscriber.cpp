#include "game/mystery_box/mystery_item_subscriber.h"

namespace Tolvan::Mystery {

void MysteryItemSubscriber::Start() {
    if (!mysteryItemSO) return;
    _subscribedTo = mysteryItemSO;
    const auto life = LifeToken();
    _listener = _subscribedTo->OnItemReceived.AddListener([this, life] {
        if (Platform::Alive(life)) onItemReceived.Invoke();
    });
}

void MysteryItemSubscriber::OnDisable() {
    // The prize outlives the scene: the callback goes with this component.
    if (!_subscribedTo) return;
    _subscribedTo->OnItemReceived.RemoveListener(_listener);
    _subscribedTo.reset();
}

} // namespace Tolvan::Mystery
