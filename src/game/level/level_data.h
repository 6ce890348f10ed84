#pragma once
// The root component of a level piece: a stretch of road with slots for obstacle models, coin
// curves, points for power-up pickups and bonus-run triggers, and its own end marker. A slot or
// point is an empty object inside the piece; whatever is put there becomes its child.
#include <vector>

#include "game/curve/scene_object_curve.h"
#include "platform/game_object.h"

namespace Tolvan::Level {

class LevelData : public Platform::Component {
public:
    std::vector<Platform::GameObject*> flyingBonusRunSpawnPoints;
    std::vector<Platform::GameObject*> mediumObstacleSpawnPoints;
    std::vector<Platform::GameObject*> bigObstacleSpawnPoints;
    std::vector<Platform::GameObject*> bikeSpawnPoints;
    std::vector<Platform::GameObject*> powerUpSpawnPoints;
    std::vector<Curve::SceneObjectCurve*> coinCurves;
    Platform::GameObject* endPos = nullptr; // its local z is the piece's length
    // How much road of the run must already lie before this piece may be drawn: a hard piece set
    // to wait keeps away from the start of a run, so that the difficulty climbs as the run goes on.
    float minRoadBefore = 0;

    void Fields(Platform::FieldList& f) override {
        f("flyingBonusRunSpawnPoints", flyingBonusRunSpawnPoints)("mediumObstacleSpawnPoints", mediumObstacleSpawnPoints)(
            "bigObstacleSpawnPoints", bigObstacleSpawnPoints)("bikeSpawnPoints", bikeSpawnPoints)(
            "powerUpSpawnPoints", powerUpSpawnPoints)("coinCurves", coinCurves)("endPos", endPos)("minRoadBefore", minRoadBefore);
    }

    // The coins laid on this piece and not yet given back.
    std::vector<Platform::GameObject*>& Coins() { return _coins; }
    const std::vector<Platform::GameObject*>& Coins() const { return _coins; }

    // The piece's length: the local z of its end marker (0 without one).
    float Length() const { return endPos ? endPos->transform().LocalPosition().z : 0.0f; }

private:
    std::vector<Platform::GameObject*> _coins;
};

} // namespace Tolvan::Level
