#pragma once
// The rider's physical body, the same in the game and in the rides of the tests: a box collider,
// a rigid body held upright, and continuous collision detection so that no speed carries the bike
// through a guard rail or an obstacle.
#include "platform/game_object.h"
#include "platform/physics/rigidbody.h"

namespace Tolvan::Movement {

// The bike's box: 0.6 wide, 1.0 high, 1.8 long, its bottom 0.1 below the object's origin.
Platform::Rigidbody* AddRiderBody(Platform::GameObject& rider);

} // namespace Tolvan::Movement
