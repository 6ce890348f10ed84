#pragma once
// The run's score: the distance the rider has ridden forward along the road, one point per world
// unit, measured every frame. Reports each increase and can store a new best in the player record.
#include <memory>

#include "game/progress/player_data_so.h"
#include "platform/game_object.h"
#include "platform/hook.h"

namespace Tolvan {

class ScoreCounter : public Platform::Component {
public:
    // A backward move longer than this is taken for a shift of the world and re-anchors the count.
    static constexpr double REANCHOR_DISTANCE = 5.0;

    Platform::Transform* player = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::Hook<double, double> onScoreIncrease; // (increase, new total)

    void Fields(Platform::FieldList& f) override {
        f("player", player)("playerDataSO", playerDataSO)("onScoreIncrease", onScoreIncrease);
    }
    void Start() override;
    void Update() override;

    // Raises the record's best score to this run's score when the run's is higher.
    void CacheHighScore();
    double GetScore() const { return _score; }
    // The distance ridden forward this run: the score without its bonuses.
    double Distance() const { return _distance; }
    // Points on top of the distance (a reward such as a near miss), reported as an increase.
    void AddBonus(double points);

private:
    double _score = 0;
    double _distance = 0;
    double _previousPos = 0; // the forward coordinate at which the score was last advanced
};

// Registers the run-score components for content files ("ScoreCounter", "PlayTimeTracker").
void RegisterRunScoreTypes();

} // namespace Tolvan
