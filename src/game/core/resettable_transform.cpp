/*
 * Awake saves the local pose that ResetState writes back; scale is not restored.
 */
#include "game/core/resettable_transform.h"

#include "platform/game_object.h"

namespace Tolvan::Obstacle::MovingToPlayer {

// Has to run before any ResetState, which would otherwise put the object at its parent's origin,
// unrotated.
void ResettableTransform::Awake() {
    _gameObject = &gameObject();
    _initialLocalPosition = transform().LocalPosition();
    _initialLocalRotation = transform().LocalRotation();
}

void ResettableTransform::ResetState() {
    transform().SetLocalPosition(_initialLocalPosition);
    transform().SetLocalRotation(_initialLocalRotation);
}

} // namespace Tolvan::Obstacle::MovingToPlayer
