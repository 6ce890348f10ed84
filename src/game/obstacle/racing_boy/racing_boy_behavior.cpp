/*
 * Runs the ambush through two follow flags, which the trigger sets and Update reads. The warning's
 * hooks, wired in Awake, clear them in turn: the start of the flicker drops x, the end of the
 * flash drops z and hands the bike to its controller. Disabling clears both, so an interrupted
 * ambush does not resume.
 */
#include "game/obstacle/racing_boy/racing_boy_behavior.h"

#include "game/movement/take_damage.h"
#include "platform/game_object.h"
#include "platform/vector_math.h"
#include "platform/physics/collider.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Obstacle::RacingBoy {

using namespace Platform;

void RacingBoyBehavior::Awake() {
    _kart = GetWorld().FindObjectOfType<Movement::KartController>();
    _player = _kart ? &_kart->gameObject() : nullptr;
    _transform = &transform();
    if (flashing) {
        flashing->onFlashEnd.AddListener(this, &RacingBoyBehavior::SetSpeedToPlayer);
        flashing->onFlickeringStart.AddListener(this, &RacingBoyBehavior::StopFollowingPlayerX);
    }
}

void RacingBoyBehavior::Start() {
    if (bike) bike->SetActive(false);
}

void RacingBoyBehavior::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    // A dying or dead rider is no prey: the wreck sliding through the trigger starts no ambush.
    if (const auto* damage = other.gameObject().GetComponent<PowerUps::Shield::TakeDamage>(); damage && damage->IsDead())
        return;
    if (flashing) flashing->Flash();
    if (bike) bike->SetActive(true);
    _followZ = true;
    _followX = true;
}

void RacingBoyBehavior::Update() {
    if (!_player) return;
    const glm::vec3 player = _player->transform().Position();
    if (_followZ) {
        glm::vec3 p = _transform->Position();
        // Set outright rather than eased, so the gap stays 8 whatever the rider's speed.
        p.z = player.z - OFFSET;
        _transform->SetPosition(p);
    }
    if (_followX) {
        const glm::vec3 p = _transform->Position();
        // The step runs along the whole line to the rider but only its x is kept, so sliding slows
        // as the lanes align: 6 units aside and 8 behind at equal height, x closes at 10 * 6 / 10
        // = 6 units per second.
        const glm::vec3 toward = MoveTowards(p, player, FOLLOW_SPEED * Clock().DeltaTime());
        if (!controller || !controller->IsColliding()) _transform->SetPosition({toward.x, p.y, p.z});
    }
}

void RacingBoyBehavior::OnDisable() {
    if (bike) bike->SetActive(false);
    // A rider put away mid-ambush comes back waiting, not following.
    _followZ = false;
    _followX = false;
}

void RacingBoyBehavior::SetSpeedToPlayer() {
    if (!IsActiveAndEnabled()) return;
    // The rider's speed is read once, here: at 15 the bike leaves at 30, and later changes do not
    // reach it.
    if (controller) controller->UnFreeze((_kart ? _kart->CurrentSpeed() : 0.0f) * BIKE_SPEED_MULTIPLIER);
    _followZ = false;
}

void RacingBoyBehavior::StopFollowingPlayerX() { _followX = false; }

} // namespace Tolvan::Obstacle::RacingBoy
