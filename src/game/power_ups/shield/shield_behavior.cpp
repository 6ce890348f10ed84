#include "game/power_ups/shield/shield_behavior.h"

#include "game/obstacle/racing_boy/racing_boy_controller.h"
#include "game/power_ups/shield/destroyable.h"
#include "platform/game_object.h"
#include "platform/physics/collision.h"
#include "platform/time.h"
#include "platform/vector_math.h"

namespace Tolvan::PowerUps::Shield {

using namespace Platform;

void ShieldBehavior::OnCollisionEnter(const Collision& c) {
    const double now = Clock().TimeSinceStart();
    if (!_isEnable || !c.gameObject) return;
    if (!(enemyLayer & Layers::Bit(c.gameObject->Layer()))) return;
    const double previous = _previousTouchTime;
    _previousTouchTime = now;

    const glm::vec3 normal = c.ContactCount() > 0 ? c.GetContact(0).normal : glm::vec3(0);
    const float angle = AngleBetween(normal, glm::vec3(0, 0, 1));
    if (angle > FRONT_HIT_ANGLE || Approximately(angle, 0.0f)) {
        // A second touch right after the first is the same hit.
        if (now - previous < TOUCH_INTERVAL) return;
        if (auto* target = c.gameObject->GetComponent<Destroyable>()) target->Destroy();
        onShieldHit.Invoke();
    }
    // A rival rider is knocked out by any touch, from the front or the side.
    if (c.gameObject->CompareTag("RacingBoy")) {
        if (auto* rival = c.gameObject->GetComponent<Obstacle::RacingBoy::RacingBoyController>()) rival->Kill();
        onShieldHit.Invoke();
    }
}

} // namespace Tolvan::PowerUps::Shield
