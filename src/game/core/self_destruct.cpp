/*
 * Waits in a routine until the player passes the limit, then destroys this object; if the player
 * dies first, the object stays.
 */
#include "game/core/self_destruct.h"

namespace Tolvan {

using namespace Platform;

void SelfDestruct::Start() {
    if (player) StartRoutine(WaitForPlayer());
}

Routine SelfDestruct::WaitForPlayer() {
    const auto life = player->LifeToken();
    co_await WaitUntil{[this, life] { return !Alive(life) || player->transform().Position().z > DESTROY_AFTER_Z; }};
    if (Alive(life)) Destroy(&gameObject());
}

} // namespace Tolvan
