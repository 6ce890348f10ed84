#include "game/autopilot/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "game/coin/coin_counter.h"
#include "game/core/score_counter.h"
#include "game/level/infinite_level_spawner.h"
#include "game/movement/kart_controller.h"
#include "game/bonus_run/activate_flying.h"
#include "game/bonus_run/bonus_run_trigger.h"
#include "game/mystery_box/mystery_box.h"
#include "game/obstacle/moving_to_player/moving_obstacle_path.h"
#include "game/obstacle/moving_to_player/moving_obstacle_straight.h"
#include "game/obstacle/racing_boy/racing_boy_behavior.h"
#include "game/power_ups/magnet/move_to_target.h"
#include "game/power_ups/missile/missile_spawner.h"
#include "game/progress/power_up_type.h"
#include "game/power_ups/power_up_trigger.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "platform/log.h"
#include "platform/world.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics.h"
#include "platform/screen_fade.h"
#include "platform/screen.h"
#include "platform/time.h"

namespace Tolvan {

using namespace Platform;

namespace {
constexpr std::array<float, 3> kLanes = {-3.0f, 0.0f, 3.0f};
}

void Autopilot::ReadHazards(const glm::vec3& from) {
    _hazards.clear();
    auto lane = [](float x) { return std::clamp(std::round(x / 3.0f), -1.0f, 1.0f) * 3.0f; };
    auto block = [&](float x, float z, float margin) {
        const float d = z - from.z - margin;
        if (z > from.z - 2.0f && d < lookAhead) _hazards.push_back({lane(x), std::max(0.0f, d)});
    };
    using namespace Obstacle::MovingToPlayer;
    for (MovingObstacleStraight* o : GetWorld().FindObjectsOfType<MovingObstacleStraight>()) {
        if (!o->intersectionPoint) continue;
        const glm::vec3 meet = o->intersectionPoint->transform().Position();
        block(meet.x, meet.z, 6.0f);
    }
    for (MovingObstaclePath* o : GetWorld().FindObjectsOfType<MovingObstaclePath>())
        for (GameObject* point : o->path)
            if (point) block(point->transform().Position().x, point->transform().Position().z, 6.0f);
    for (Obstacle::RacingBoy::RacingBoyBehavior* rival :
         GetWorld().FindObjectsOfType<Obstacle::RacingBoy::RacingBoyBehavior>()) {
        // Following, it still slides after the rider: only the lane it has locked onto counts, and
        // once launched, its lane until it has passed.
        const bool locked = rival->FollowsZ() && !rival->FollowsX();
        const bool launched = rival->controller && rival->controller->Speed() > 0 &&
                              rival->controller->gameObject().CompareTag("RacingBoy") &&
                              rival->controller->transform().Position().z < from.z + 3.0f;
        if (!locked && !launched) continue;
        const float x = launched ? rival->controller->transform().Position().x : rival->transform().Position().x;
        _hazards.push_back({lane(x), 0.0f});
        // Between two lanes it blocks both.
        if (std::abs(x - lane(x)) > 0.8f) _hazards.push_back({lane(x + (x > lane(x) ? 1.5f : -1.5f)), 0.0f});
    }
}

float Autopilot::HazardDistance(float laneX) const {
    float best = lookAhead;
    for (const Hazard& h : _hazards)
        if (std::abs(h.x - laneX) < 0.1f) best = std::min(best, h.distance);
    return best;
}

float Autopilot::FreeDistance(float laneX, const glm::vec3& from) const {
    float best = HazardDistance(laneX);
    // Three rays across the lane's width, at wheel and at body height.
    for (float dx : {-0.6f, 0.0f, 0.6f})
        for (float y : {0.4f, 1.2f}) {
            RaycastHit hit;
            glm::vec3 origin(laneX + dx, y, from.z + 1.2f);
            if (Physics::Raycast(GetWorld(), origin, {0, 0, 1}, hit, lookAhead, obstacleLayer, QueryTriggerInteraction::Ignore))
                best = std::min(best, hit.distance);
        }
    return best;
}

bool Autopilot::SideClear(float fromX, float toX, const glm::vec3& at) const {
    // Sample the sideways path a few metres ahead for anything in the way.
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        float x = fromX + (toX - fromX) * static_cast<float>(i) / steps;
        for (float ahead : {3.0f, 7.0f}) {
            glm::vec3 c(x, 0.8f, at.z + ahead);
            std::array<Collider*, 4> hits{};
            if (Physics::OverlapSphereNonAlloc(GetWorld(), c, 1.0f, hits, obstacleLayer, QueryTriggerInteraction::Ignore) > 0) return false;
        }
    }
    return true;
}

float Autopilot::PickupDistance(float laneX, const glm::vec3& from) const {
    float best = lookAhead;
    if (!levelSpawner) return best;
    auto consider = [&](const std::vector<GameObject*>& points) {
        for (GameObject* point : points) {
            if (!point) continue;
            for (Transform* child : point->transform().Children()) {
                GameObject& go = child->gameObject();
                if (!go.ActiveInHierarchy()) continue;
                if (!go.GetComponent<PowerUps::PowerUpTrigger>() && !go.GetComponent<BonusRun::BonusRunTrigger>()) continue;
                const glm::vec3 p = child->Position();
                if (std::abs(p.x - laneX) < 1.2f && p.z > from.z) best = std::min(best, p.z - from.z);
            }
        }
    };
    for (Level::LevelData* piece : levelSpawner->ActiveTiles) {
        consider(piece->powerUpSpawnPoints);
        consider(piece->flyingBonusRunSpawnPoints);
    }
    return best;
}

void Autopilot::Start() {
    // What it counts: power-up activations, flights and opened boxes.
    auto& stats = GetSubsystem<AutopilotStats>();
    auto kindName = [](PowerUps::PowerUpType type) { return std::string(PowerUps::PowerUpTypeName(type)); };
    for (PowerUps::PowerUp* p : GetWorld().FindObjectsOfType<PowerUps::PowerUp>(true)) {
        const std::string name = p->powerUpSo ? kindName(p->powerUpSo->powerUpType) : std::string();
        p->onStartPowerUp.AddListener([&stats, name] {
            ++stats.powerUps;
            ++stats.byKind[name].started;
        });
        p->onStopPowerUp.AddListener([&stats, name] { ++stats.byKind[name].stopped; });
        if (p->powerUpSo && p->powerUpSo->powerUpType == PowerUps::PowerUpType::CoinMagnet) {
            _magnet = p;
            _magnetName = name;
        }
        if (p->powerUpSo && p->powerUpSo->powerUpType == PowerUps::PowerUpType::Shield) _shieldPowerUp = p;
    }
    if (auto* shield = GetWorld().FindObjectOfType<PowerUps::Shield::ShieldBehavior>(true)) {
        _shield = shield;
        shield->onShieldHit.AddListener([&stats, name = kindName(PowerUps::PowerUpType::Shield)] { ++stats.byKind[name].acted; });
    }
    if (auto* launcher = GetWorld().FindObjectOfType<PowerUps::Missile::MissileSpawner>(true))
        launcher->onRocketHit.AddListener([&stats, name = kindName(PowerUps::PowerUpType::Missile)] { ++stats.byKind[name].acted; });
    if (auto* flying = GetWorld().FindObjectOfType<BonusRun::ActivateFlying>(true))
        flying->onFlightStarted.AddListener([&stats] { ++stats.bonusRuns; });
    if (takeDamage)
        takeDamage->onPlayerDying.AddListener([this, &stats] {
            ++stats.deaths;
            // The run's length is its riding time up to the crash.
            if (_riding && !_runEnded) {
                _runEnded = true;
                stats.runSeconds.push_back(_runSeconds);
                stats.openRunSeconds = 0;
            }
        });
    if (kart)
        kart->onBoost.AddListener([this, &stats] {
            if (_boostedThisRun) return;
            _boostedThisRun = true;
            if (_firstRun && !stats.firstBoostSeconds) stats.firstBoostSeconds = _runSeconds;
        });
    if (nearMiss) nearMiss->onNearMiss.AddListener([&stats](double) { ++stats.nearMisses; });
    _hand.seed(noiseSeed);
    if (auto* box = GetWorld().FindObjectOfType<Mystery::MysteryBox>(true))
        box->onOpen.AddListener([&stats] { ++stats.mysteryBoxes; });
}

void Autopilot::WatchMagnet() {
    if (!_magnet || !_magnet->IsActive()) {
        _magnetSeenPulling = false;
        return;
    }
    if (_magnetSeenPulling || (_magnetCheck -= Clock().DeltaTime()) > 0) return;
    _magnetCheck = 0.2f;
    int pulled = 0;
    for (auto* coin : GetWorld().FindObjectsOfType<PowerUps::Magnet::MoveToTarget>())
        if (coin->move) ++pulled;
    if (pulled == 0) return;
    _magnetSeenPulling = true;
    ++GetSubsystem<AutopilotStats>().byKind[_magnetName].acted;
    Log::Infof("Autopilot: the coin magnet pulls {} coins to the rider", pulled);
}

void Autopilot::SetDrift(int direction) {
    if (direction == _drift) return;
    auto& actions = GetSubsystem<InputActions>();
    if (_drift != 0) actions.Defer([](InputActions& a) { a.FeedRelease("Drift"); });
    _drift = direction;
    if (direction != 0) {
        float x = direction < 0 ? Screen::Width() * 0.25f : Screen::Width() * 0.75f;
        const glm::vec2 point(x, Screen::Height() * 0.5f);
        actions.Defer([point](InputActions& a) { a.FeedPress("Drift", point); });
    }
}

void Autopilot::OnDisable() {
    SetDrift(0);
    GetSubsystem<InputActions>().Defer([](InputActions& a) { a.FeedValue("Move", {0, 0}); });
    if (_boostHeld) GetSubsystem<InputActions>().Defer([](InputActions& a) { a.FeedRelease("Boost"); });
    _boostHeld = false;
}

void Autopilot::CountRunTime() {
    auto& stats = GetSubsystem<AutopilotStats>();
    if (!_riding || _runEnded || !kart || !kart->Enabled()) return;
    const double before = _runSeconds;
    _runSeconds += Clock().DeltaTime();
    stats.openRunSeconds = _runSeconds;
    if (_firstRun && !stats.cruiseSpeedAtStart) stats.cruiseSpeedAtStart = kart->maxSpeed;
    if (before < 180.0 && _runSeconds >= 180.0 && !stats.cruiseSpeedAt180s) stats.cruiseSpeedAt180s = kart->maxSpeed;
}

float Autopilot::SteerLane(float chosen) {
    if (skill == AutopilotSkill::Expert) return chosen;
    // What the novice saw reaches its hands a reaction later.
    const float now = static_cast<float>(Clock().TimeSinceStart());
    if (_lateChoices.empty() || _lateChoices.back().lane != chosen) _lateChoices.push_back({now, chosen});
    while (!_lateChoices.empty() && now - _lateChoices.front().at >= NOVICE_REACTION_SECONDS) {
        _steerLane = _lateChoices.front().lane;
        _lateChoices.pop_front();
    }
    return _steerLane;
}

void Autopilot::OnDestroy() {
    // This run's figures become part of the finished ones when its scene goes.
    auto& s = GetSubsystem<AutopilotStats>();
    s.finishedDistance += s.currentDistance;
    s.finishedCoins += s.currentCoins;
    s.currentDistance = 0;
    s.currentCoins = 0;
}

void Autopilot::CountProgress() {
    auto& stats = GetSubsystem<AutopilotStats>();
    if (score) stats.currentDistance = score->GetScore();
    if (coins) stats.currentCoins = static_cast<int>(coins->CoinCount());
    if (levelSpawner && !levelSpawner->ActiveTiles.empty() && levelSpawner->ActiveTiles.back() != _lastPiece) {
        _lastPiece = levelSpawner->ActiveTiles.back();
        ++stats.pieces;
    }
    if (kart && kart->Enabled() && !_riding) {
        _riding = true;
        ++stats.runs;
        _firstRun = stats.runs == 1;
    }
    CountRunTime();
}

float Autopilot::ChooseLane(const glm::vec3& pos, float here, float near) {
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
    // A pickup is worth a lane change when the lane stays free well past it and the way there
    // is clear; the lane it lies in must not be worse than one free for 18 units.
    float nearestPickup = lookAhead;
    for (float lane : kLanes) {
        const float pickup = PickupDistance(lane, pos);
        if (pickup >= nearestPickup || pickup < 4.0f) continue;
        const float free = lane == _targetLane ? here : FreeDistance(lane, pos);
        if (free < pickup + 8.0f || free < near) continue;
        if (lane != _targetLane && !SideClear(pos.x, lane, pos)) continue;
        nearestPickup = pickup;
        bestLane = lane;
    }
    // On open road with the bar not yet full it weaves into a free neighbouring lane, drifting,
    // as a player fills the nitro: only when both lanes stay free as far as it looks, and only
    // once the picture is up (nobody weaves on a road still fading in).
    const bool filling = skill == AutopilotSkill::Expert && ScreenFade::Alpha(GetWorld()) <= 0.0f && !kart->IsBoosting() &&
                         kart->CurrentDriftPower() < kart->driftPowerThreshold;
    if (filling && bestLane == _targetLane && here >= lookAhead && std::abs(pos.x - _targetLane) < 0.4f)
        for (float lane : {_targetLane + (_targetLane > 0 ? -3.0f : 3.0f), _targetLane + (_targetLane > 0 ? 3.0f : -3.0f)}) {
            if (lane < kLanes.front() || lane > kLanes.back()) continue;
            if (FreeDistance(lane, pos) < lookAhead || !SideClear(pos.x, lane, pos)) continue;
            bestLane = lane;
            break;
        }
    return bestLane;
}

void Autopilot::Steer(const glm::vec3& pos, float here) {
    auto& actions = GetSubsystem<InputActions>();
    const float dx = SteerLane(_targetLane) - pos.x;
    if (skill == AutopilotSkill::Novice) {
        // An unsteady hand: a slow random wobble on top of the aim, and no drift.
        std::normal_distribution<float> jitter(0.0f, 1.0f);
        _noise = std::clamp(_noise * 0.97f + jitter(_hand) * 0.05f, -NOVICE_STEER_NOISE, NOVICE_STEER_NOISE);
        const glm::vec2 move(std::clamp(dx / 1.5f + _noise, -1.0f, 1.0f), 0);
        actions.Defer([move](InputActions& a) { a.FeedValue("Move", move); });
        SetDrift(0);
        return;
    }
    const glm::vec2 move(std::clamp(dx / 1.5f, -1.0f, 1.0f), 0);
    actions.Defer([move](InputActions& a) { a.FeedValue("Move", move); });
    // Drift toward a lane that is more than half a lane away: it turns harder and fills the bar.
    if (std::abs(dx) > 1.5f)
        SetDrift(dx < 0 ? -1 : 1);
    else if (std::abs(dx) < 0.4f)
        SetDrift(0);

    // A full bar is kept for the road that needs it: the boost rides through whatever it sees ahead.
    if (!kart->IsBoosting() && kart->CurrentDriftPower() >= kart->driftPowerThreshold && here < lookAhead) {
        actions.Defer([](InputActions& a) { a.FeedPress("Boost"); });
        _boostHeld = true;
    }
}

void Autopilot::Update() {
    auto& actions = GetSubsystem<InputActions>();
    CountProgress();
    if (_boostHeld) {
        actions.Defer([](InputActions& a) { a.FeedRelease("Boost"); });
        _boostHeld = false;
    }
    if (!kart) return;
    if (!kart->Enabled()) {
        // Waiting in the menu (kept there by the options): a press on Boost starts the run.
        const bool inMenu = runStateMachine && runStateMachine->State() == RunState::Menu;
        if (inMenu && ++_startPresses % 30 == 0) {
            actions.Defer([](InputActions& a) { a.FeedPress("Boost"); });
            _boostHeld = true;
        }
        return;
    }
    const glm::vec3 pos = kart->transform().Position();
    WatchMagnet();

    _decisionTimer -= Clock().DeltaTime();
    // An expert reads what moves every frame (a rival rider that locks onto the lane comes fast); a
    // novice looks only when it decides.
    if (skill == AutopilotSkill::Expert || _decisionTimer <= 0) ReadHazards(pos);
    // Behind the shield an obstacle ahead is no danger: it rides on and lets the shield blow it up.
    // The last use is kept for what it cannot dodge.
    const bool shielded = _shield && _shield->IsEnable() && _shieldPowerUp && _shieldPowerUp->remainingUsage > 1;
    const float here = shielded ? lookAhead : FreeDistance(_targetLane, pos);
    // Closer than a second's ride to what blocks the lane, it decides at once.
    const float near = std::max(18.0f, kart->CurrentSpeed());
    if (_decisionTimer <= 0 || here < near) {
        _decisionTimer = 0.25f;
        _targetLane = ChooseLane(pos, here, near);
    }
    Steer(pos, here);
}

} // namespace Tolvan
