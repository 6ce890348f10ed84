#include "game/core/score_counter.h"

#include <cmath>

#include "game/core/play_time_tracker.h"
#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan {

void ScoreCounter::Start() {
    _score = 0;
    _distance = 0;
    if (!player) {
        Platform::Log::Warning("ScoreCounter: no player set; the score stays 0");
        return;
    }
    _previousPos = player->Position().z;
}

void ScoreCounter::Update() {
    if (!player) return;
    const double z = player->Position().z;
    const double delta = z - _previousPos;
    if (delta > 0) {
        _score += delta;
        _distance += delta;
        _previousPos = z;
        onScoreIncrease.Invoke(delta, _score);
    } else if (delta < -REANCHOR_DISTANCE) {
        // The floating origin moved the world back: count on from the new position.
        _previousPos = z;
    }
    // A short slide backwards is neither counted nor re-anchored: the lost ground is ridden again first.
}

void ScoreCounter::AddBonus(double points) {
    if (!(points > 0) || !std::isfinite(points)) return;
    _score += points;
    onScoreIncrease.Invoke(points, _score);
}

void ScoreCounter::CacheHighScore() {
    if (!playerDataSO) {
        Platform::Log::Warning("ScoreCounter: no playerDataSO set; the best score is not stored");
        return;
    }
    auto& record = playerDataSO->playerData;
    if (_score > record.highScore) record.highScore = _score;
}

void RegisterRunScoreTypes() {
    Platform::Component::Register<ScoreCounter>("ScoreCounter");
    Platform::Component::Register<PlayTimeTracker>("PlayTimeTracker");
}

} // namespace Tolvan
