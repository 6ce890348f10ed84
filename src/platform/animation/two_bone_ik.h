#pragma once
// The two-bone reach used by position constraints: a root, a middle and a tip bone (an arm: upper
// arm, forearm, hand) bent in their own plane so that the tip lands on a target, or as near to it
// as the bones' lengths allow.
#include <glm/glm.hpp>

namespace Tolvan::Platform {

class Transform;

// Rotates `root` and `mid` (world rotations) so that `tip` reaches `target`. A target beyond the
// chain's length gets a straight chain pointing at it; one nearer than the two lengths allow gets the
// tightest bend. A straight chain bends about `bendAxis`, a direction in the root's own frame.
// False, with nothing changed, when a bone has no length.
bool SolveTwoBoneIK(Transform& root, Transform& mid, const Transform& tip, const glm::vec3& target,
                    const glm::vec3& bendAxis = glm::vec3(1, 0, 0));

} // namespace Tolvan::Platform
