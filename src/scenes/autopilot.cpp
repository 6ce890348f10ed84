#include "scenes/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/coin/coin_counter.h"
#include "game/core/score_counter.h"
#include "game/level/infinite_level_spawner.h"
#include "game/movement/kart_controller.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics.h"
#include "platform/screen.h"
#include "platform/time.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {
// Lane centres lie 3 units apart; the rounding in ReadHazards divides by the same 3, so the two
// must change together.
constexpr std::array<float, 3> kLanes = {-3.0f, 0.0f, 3.0f};
}

// Built on first use and kept until the process ends, so the totals outlast a scene and listeners
// may hold a reference to them.
AutopilotStats& AutopilotStats::Get() {
    static AutopilotStats s;
    return s;
}

float Autopilot::FreeDistance(float laneX, const glm::vec3& from) const {
    float best = lookAhead;
    // Three rays across the lane's width, at wheel and at body height.
    for (float dx : {-0.6f, 0.0f, 0.6f})
        for (float y : {0.4f, 1.2f}) {
            RaycastHit hit;
            glm::vec3 origin(laneX + dx, y, from.z + 1.2f);
            if (Physics::Raycast(origin, {0, 0, 1}, hit, lookAhead, obstacleLayer, QueryTriggerInteraction::Ignore))
                best = std::min(best, hit.distance);
        }
    return best;
}

bool Autopilot::SideClear(float fromX, float toX, const glm::vec3& at) const {
    // Sample the sideways path a few metres ahead for anything in the way.
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        float x = fromX + (toX - fromX) * static_cast<float>(i) / steps;
        glm::vec3 c(x, 0.8f, at.z + 3.0f);
        std::array<Collider*, 4> hits{};
        if (Physics::OverlapSphereNonAlloc(c, 1.0f, hits, obstacleLayer, QueryTriggerInteraction::Ignore) > 0) return false;
    }
    return true;
}

// Feeds input only on a change, so it can be called every frame. Going from left to right releases
// the old press before the new one, keeping presses and releases paired.
void Autopilot::SetDrift(int direction) {
    if (direction == _drift) return;
    auto& actions = InputActions::Get();
    if (_drift != 0) actions.FeedRelease("Drift");
    _drift = direction;
    if (direction != 0) {
        // The press lands at a quarter of the screen width for left and three quarters for right:
        // x 270 or 810 on a width of 1080.
        float x = direction < 0 ? Screen::Width() * 0.25f : Screen::Width() * 0.75f;
        actions.FeedPress("Drift", glm::vec2(x, Screen::Height() * 0.5f));
    }
}

// The input actions are shared, so whatever is still held must be let go here; once disabled, no
// further Update would release it.
void Autopilot::OnDisable() {
    SetDrift(0);
    InputActions::Get().FeedValue("Move", {0, 0});
    if (_boostHeld) InputActions::Get().FeedRelease("Boost");
    _boostHeld = false;
}

void Autopilot::OnDestroy() {
    // This run's figures become part of the finished ones when its scene goes.
    auto& s = AutopilotStats::Get();
    // Added first and zeroed after, so Distance() and Coins() stay the same across the handover:
    // 500 finished and 120 current become 620 and 0.
    s.finishedDistance += s.currentDistance;
    s.finishedCoins += s.currentCoins;
    s.currentDistance = 0;
    s.currentCoins = 0;
}

void Autopilot::Update() {
    auto& actions = InputActions::Get();
    auto& stats = AutopilotStats::Get();
    if (score) stats.currentDistance = score->GetScore();
    if (coins) stats.currentCoins = static_cast<int>(coins->CoinCount());
    if (levelSpawner && !levelSpawner->ActiveTiles.empty() && levelSpawner->ActiveTiles.back() != _lastPiece) {
        _lastPiece = levelSpawner->ActiveTiles.back();
        ++stats.pieces;
    }
    if (kart && kart->Enabled() && !_riding) {
        _riding = true;
        ++stats.runs;
    }
    if (_boostHeld) {
        actions.FeedRelease("Boost");
        _boostHeld = false;
    }
    if (!kart) return;
    if (!kart->Enabled()) {
        // Waiting in the menu (kept there by the options): a press on Boost starts the run.
        const bool inMenu = runStateMachine && runStateMachine->State() == RunState::Menu;
        if (inMenu && ++_startPresses % 30 == 0) {
            actions.FeedPress("Boost");
            _boostHeld = true;
        }
        return;
    }
    const glm::vec3 pos = kart->transform().Position();

    _decisionTimer -= Time::DeltaTime();
    const float here = FreeDistance(_targetLane, pos);
    if (_decisionTimer <= 0 || here < 18.0f) {
        _decisionTimer = 0.25f;
        float bestLane = _targetLane, bestFree = here;
        for (float lane : kLanes) {
            if (lane == _targetLane) continue;
            float free = FreeDistance(lane, pos);
            // Change lanes only for a clearly better line that can be reached sideways.
            if (free > bestFree + 8.0f && SideClear(pos.x, lane, pos)) {
                bestFree = free;
                bestLane = lane;
            }
        }
        _targetLane = bestLane;
    }

    const float dx = _targetLane - pos.x;
    actions.FeedValue("Move", {std::clamp(dx / 1.5f, -1.0f, 1.0f), 0});
    // Drift toward a lane that is more than half a lane away: it turns harder and fills the bar.
    if (std::abs(dx) > 1.5f)
        SetDrift(dx < 0 ? -1 : 1);
    else if (std::abs(dx) < 0.4f)
        SetDrift(0);

    if (!kart->IsBoosting() && kart->CurrentDriftPower() >= kart->driftPowerThreshold) {
        actions.FeedPress("Boost");
        _boostHeld = true;
    }
}

} // namespace Tolvan::Scenes
