/*
 * Each frame reads both world positions, overwrites the chosen axes and writes the result back;
 * without a target nothing moves.
 */
#include "game/core/follow_scene_object.h"

namespace Tolvan {

void FollowSceneObject::Update() {
    if (!target) return;
    glm::vec3 p = transform().Position();
    const glm::vec3 t = target->transform().Position();
    if (x) p.x = t.x + offsetX;
    if (y) p.y = t.y + offsetY;
    if (z) p.z = t.z + offsetZ;
    transform().SetPosition(p);
}

} // namespace Tolvan
