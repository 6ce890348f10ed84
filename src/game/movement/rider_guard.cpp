#include "game/movement/rider_guard.h"

#include <fmt/format.h>

#include "game/movement/kart_controller.h"
#include "game/movement/take_damage.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/time.h"

namespace Tolvan::Movement {

using namespace Platform;

void RiderGuard::FixedUpdate() {
    if (!kartController) return;
    const glm::vec3 position = kartController->transform().Position();
    const bool riding = kartController->IsActiveAndEnabled();
    if (position.y < lowestY) {
        if (riding) Crash(fmt::format("Rider crashed: fell below the road (y = {:.2f})", position.y).c_str());
        // A body that falls for ever never comes to rest, and its death would never complete: it is
        // held where it is, whether it fell riding or was thrown over the rail dying.
        if (auto* body = kartController->gameObject().GetComponent<Rigidbody>()) {
            body->SetUseGravity(false);
            body->SetVelocity(glm::vec3(0));
            body->SetAngularVelocity(glm::vec3(0));
        }
        return;
    }
    // Only a ride in progress is guarded: the controller is switched off in the menu and once dying.
    if (!riding) {
        _stuckFor = 0;
        _hasLast = false;
        return;
    }
    // The distance really covered since the last step: the body's velocity at this point is the
    // one the controller is about to command, not the one the road let it have.
    const glm::vec3 forward = kartController->transform().Rotation() * glm::vec3(0, 0, 1);
    const float step = Clock().DeltaTime();
    const float measured = _hasLast && step > 0 ? glm::dot(position - _lastPosition, forward) / step : 0.0f;
    // A teleport (the floating origin moving the world back) is no motion.
    const bool measurable = _hasLast && glm::length(position - _lastPosition) < 50.0f;
    _lastPosition = position;
    _hasLast = true;
    if (!measurable) return;
    const float commanded = kartController->CurrentSpeed();
    const bool mayKill = !damage || damage->IsEnable();
    if (mayKill && commanded >= minCommandedSpeed && measured < commanded * stuckFraction)
        _stuckFor += Clock().DeltaTime();
    else
        _stuckFor = 0;
    if (_stuckFor >= stuckTime)
        Crash(fmt::format("Rider crashed: stuck at z = {:.1f}, moving at {:.2f} of a commanded {:.2f} for {:.1f} s{}",
                          position.z, measured, commanded, _stuckFor,
                          _holder.empty() ? std::string() : ", held by " + _holder)
                  .c_str());
}

void RiderGuard::OnCollisionStay(const Collision& c) {
    if (!kartController || !c.gameObject) return;
    const glm::vec3 forward = kartController->transform().Rotation() * glm::vec3(0, 0, 1);
    const uint64_t step = Clock().FrameCount();
    if (step != _holderStep) {
        _holder.clear();
        _holderFacing = 0;
        _holderStep = step;
    }
    for (const ContactPoint& p : c.contacts) {
        const float facing = -glm::dot(p.normal, forward); // the normal points toward the bike
        if (facing <= _holderFacing) continue;
        _holderFacing = facing;
        _holder = fmt::format("{} ({})", c.gameObject->Name(), Layers::LayerToName(c.gameObject->Layer()));
    }
}

void RiderGuard::Crash(const char* reason) {
    _stuckFor = 0;
    _hasLast = false;
    Log::Info(reason);
    onCrash.Invoke();
}

} // namespace Tolvan::Movement
