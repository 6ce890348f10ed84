#pragma once
// Near misses: riding past traffic with only a small sideways gap, at speed. Traffic is what lies on
// the "Traffic" layer and every obstacle carried along the road by a moving obstacle (parked
// obstacles and barriers are not traffic). Each vehicle passed
// that close counts once, when the rider has got past it without a crash; it is reported with the
// score bonus it earns, and it adds a little drift power to the nitro bar.
#include <array>
#include <memory>
#include <vector>

#include "game/movement/kart_controller.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/layers.h"
#include "platform/physics/collider.h"

namespace Tolvan::Movement {

class NearMiss : public Platform::Component {
public:
    static constexpr float SEARCH_RADIUS = 9.0f;   // around the rider: covers a truck alongside
    static constexpr float RIDER_HALF_WIDTH = 0.3f; // the bike's half width when it has no collider

    KartController* kart = nullptr;
    Platform::LayerMask trafficLayer = 0; // the layers searched for traffic
    float nearMissDistance = 1.5f; // largest sideways gap between the two bodies
    float nearMissMinSpeed = 20.0f; // slowest speed (units per second) at which a pass counts
    float nearMissScore = 50.0f;
    float nearMissNitro = 0.05f;   // share of a full nitro bar
    Platform::Hook<double> onNearMiss; // the score bonus

    void Fields(Platform::FieldList& f) override {
        f("kart", kart)("trafficLayer", trafficLayer)("nearMissDistance", nearMissDistance)(
            "nearMissMinSpeed", nearMissMinSpeed)("nearMissScore", nearMissScore)("nearMissNitro", nearMissNitro)(
            "onNearMiss", onNearMiss);
    }
    void Update() override;
    void OnDisable() override { _alongside.clear(); }

    int Count() const { return _count; }
    static bool IsTraffic(const Platform::Collider& collider, int trafficLayerIndex);
    // Whether a pass with this closest sideways gap, at this speed, is a near miss.
    bool Counts(float gap, float speed) const { return gap <= nearMissDistance && speed >= nearMissMinSpeed; }

private:
    struct Alongside {
        const Platform::Collider* collider;
        std::weak_ptr<const void> life;
        float closestGap;
        float slowest; // the rider's slowest speed while beside it
        bool seen;     // found in this frame's search
    };
    std::vector<Alongside> _alongside;
    std::array<Platform::Collider*, 16> _found{};
    int _count = 0;
};

} // namespace Tolvan::Movement
