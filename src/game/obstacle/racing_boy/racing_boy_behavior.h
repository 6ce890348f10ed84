#pragma once
// A rival rider's ambush. It waits with its bike hidden; when the rider enters its trigger volume it
// shows the bike and the warning, keeps 8 units behind the rider while sliding toward the rider's
// lane, locks its lane when the warning starts to flicker, and when the warning ends launches at
// twice the rider's speed. A dying or dead rider starts no ambush. Put away, it comes back waiting.
#include "game/movement/kart_controller.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_controller.h"

namespace Tolvan::Obstacle::RacingBoy {

class RacingBoyBehavior : public Platform::Component {
public:
    static constexpr float BIKE_SPEED_MULTIPLIER = 2.0f; // launch speed / rider speed
    static constexpr float OFFSET = 8.0f;                // distance behind the rider while following
    static constexpr float FOLLOW_SPEED = 10.0f;         // units per second of the lane tracking

    Flashing* flashing = nullptr;
    Platform::GameObject* bike = nullptr; // the visible, physical bike; hidden until the ambush
    RacingBoyController* controller = nullptr;

    void Fields(Platform::FieldList& f) override { f("flashing", flashing)("bike", bike)("controller", controller); }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnTriggerEnter(Platform::Collider& other) override;

    // Launches the bike at twice the rider's speed and stops keeping behind the rider.
    void SetSpeedToPlayer();
    // Locks the lane.
    void StopFollowingPlayerX();

    bool FollowsZ() const { return _followZ; }
    bool FollowsX() const { return _followX; }

private:
    Platform::GameObject* _player = nullptr;
    Platform::Transform* _transform = nullptr;
    Movement::KartController* _kart = nullptr;
    bool _followZ = false;
    bool _followX = false;
};


} // namespace Tolvan::Obstacle::RacingBoy
