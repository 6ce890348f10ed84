#pragma once
// Ends a ride that can no longer go on: a bike whose body moves far slower along its heading than the
// bike controller commands, for `stuckTime` seconds in a row (caught on something that is no
// obstacle), or that has fallen below the road. Either is a crash: the reason is logged and `onCrash`
// raised (the scene wires it to the damage component's KillPlayer). A body below the road, riding or
// already dying (thrown over a rail), is stopped where it is so that the death can complete.
// While the damage component's IsEnable is false (the shield is up) nothing kills: a shielded bike
// pressed against what it cannot destroy is not a crash. The fall below the road still is.
#include <glm/glm.hpp>
#include <string>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/physics/collision.h"

namespace Tolvan::PowerUps::Shield {
class TakeDamage;
}

namespace Tolvan::Movement {

class KartController;

class RiderGuard : public Platform::Component {
public:
    KartController* kartController = nullptr;
    // The bike's damage; while its IsEnable is false a stuck ride is no crash. Null: always guarded.
    const PowerUps::Shield::TakeDamage* damage = nullptr;
    float stuckTime = 0.5f;      // game seconds
    float stuckFraction = 0.25f; // "far below": measured speed under this share of the commanded one
    float minCommandedSpeed = 5.0f;
    float lowestY = -2.0f;       // the road's surface is at y = 0
    Platform::Hook<> onCrash;

    void Fields(Platform::FieldList& f) override {
        f("kartController", kartController)("stuckTime", stuckTime)("stuckFraction", stuckFraction)(
            "minCommandedSpeed", minCommandedSpeed)("lowestY", lowestY)("onCrash", onCrash);
    }
    void FixedUpdate() override;
    // What holds the bike back: the contact facing most against its heading, for the crash's reason.
    void OnCollisionStay(const Platform::Collision& c) override;

private:
    void Crash(const char* reason);
    float _stuckFor = 0;
    glm::vec3 _lastPosition{0};
    bool _hasLast = false;
    std::string _holder;        // what held it back in the last step, "name (layer)"
    float _holderFacing = 0;    // how squarely that contact faced against the heading
    uint64_t _holderStep = 0;
};

} // namespace Tolvan::Movement
