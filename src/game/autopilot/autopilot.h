#pragma once
// Rides the game through the same input actions a player uses: it reads the road ahead with ray
// casts and sphere overlaps, picks a free lane, steers and drifts toward it, boosts from a full bar,
// and starts the run (and every run after a crash). What it did is counted across runs.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/layers.h"

#include "game/coin/coin_counter.h"
#include "game/core/run_state_machine.h"
#include "game/core/score_counter.h"
#include "game/level/infinite_level_spawner.h"
#include "game/movement/kart_controller.h"
#include "game/movement/near_miss.h"
#include "game/power_ups/power_up.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/movement/take_damage.h"

namespace Tolvan {

struct AutopilotStats {
    double finishedDistance = 0, currentDistance = 0; // forward distance of ended runs and of this one
    int finishedCoins = 0, currentCoins = 0;
    int runs = 0;
    int deaths = 0;       // rides that ended in a crash
    uint64_t pieces = 0; // level pieces laid
    int powerUps = 0;     // power-up activations
    int bonusRuns = 0;    // flights started
    int mysteryBoxes = 0; // boxes opened
    // Per power-up kind (by its name): how often it started, acted and stopped. It acts when the
    // shield absorbs a hit, a rocket hits an obstacle, or the magnet is seen pulling coins.
    struct PowerUpSeen {
        int started = 0, acted = 0, stopped = 0;
    };
    std::map<std::string, PowerUpSeen> byKind;
    int nearMisses = 0;
    // Each run's length in seconds of game time: those that ended in a crash, and the one riding now.
    std::vector<double> runSeconds;
    double openRunSeconds = 0;
    // Seconds into the first run at which it first boosted; none when it has not.
    std::optional<double> firstBoostSeconds;
    // The cruising speed at the start of the first run and 180 seconds into the first run that
    // lasted that long.
    std::optional<double> cruiseSpeedAtStart, cruiseSpeedAt180s;
    double Distance() const { return finishedDistance + currentDistance; }
    int Coins() const { return finishedCoins + currentCoins; }
    static AutopilotStats& Get();
};

// How the autopilot rides. An expert reads the road at once, drifts into lane changes, weaves on
// open road to fill the bar and boosts from a full bar; a novice acts on what it saw about 0.4 seconds late, steers unsteadily and
// never drifts on purpose.
enum class AutopilotSkill { Expert, Novice };

class Autopilot : public Platform::Component {
public:
    static constexpr float NOVICE_REACTION_SECONDS = 0.4f;
    static constexpr float NOVICE_STEER_NOISE = 0.35f; // largest wobble on the steering input

    RunStateMachine* runStateMachine = nullptr; // pressed to start only in its menu state
    Movement::KartController* kart = nullptr;
    ScoreCounter* score = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Level::InfiniteLevelSpawner* levelSpawner = nullptr;
    PowerUps::Shield::TakeDamage* takeDamage = nullptr; // its deaths are counted
    Movement::NearMiss* nearMiss = nullptr;              // and its near misses
    Platform::LayerMask obstacleLayer = 0;
    float lookAhead = 70.0f;
    AutopilotSkill skill = AutopilotSkill::Expert;
    uint32_t noiseSeed = 1; // the novice's unsteady hand (its own generator, not the game's)
    void Fields(Platform::FieldList& f) override {
        f("runStateMachine", runStateMachine)("kart", kart)("score", score)("coins", coins)("levelSpawner", levelSpawner)("takeDamage", takeDamage)("nearMiss", nearMiss)("obstacleLayer", obstacleLayer)(
            "lookAhead", lookAhead)("skill", skill)("noiseSeed", noiseSeed);
    }
    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    // What moves on the road, read once per decision: a vehicle pulling across blocks the lane it
    // aims at from where it will meet the rider, a weaver the lanes of its path, and a rival rider
    // that has locked onto a lane blocks that lane at once (it launches along it).
    struct Hazard {
        float x, distance; // the lane's x, and how far ahead it is blocked from
    };
    void ReadHazards(const glm::vec3& from);
    float HazardDistance(float laneX) const;
    std::vector<Hazard> _hazards;
    float FreeDistance(float laneX, const glm::vec3& from) const;
    bool SideClear(float fromX, float toX, const glm::vec3& at) const;
    // Distance to the nearest power-up pickup or bonus-run gate ahead in the lane; lookAhead when none.
    float PickupDistance(float laneX, const glm::vec3& from) const;
    void WatchMagnet();
    void SetDrift(int direction); // -1 left, 0 none, +1 right
    void CountRunTime();
    // The counts of the ride so far (distance, coins, pieces, runs) and the run's time.
    void CountProgress();
    // The lane to ride for now, from `pos` with the current lane free for `here`; `near` is what
    // counts as close.
    float ChooseLane(const glm::vec3& pos, float here, float near);
    // Steers and drifts toward the target lane, and boosts on a full bar when the road ahead needs it.
    void Steer(const glm::vec3& pos, float here);
    // The lane to steer for: the one chosen now, or for a novice the one chosen a reaction ago.
    float SteerLane(float chosen);
    struct LateChoice {
        float at, lane;
    };
    std::deque<LateChoice> _lateChoices;
    float _steerLane = 0;
    float _noise = 0;
    std::mt19937 _hand;
    double _runSeconds = 0;
    bool _runEnded = false;
    bool _boostedThisRun = false;
    bool _firstRun = false;
    float _targetLane = 0;
    int _drift = 0;
    bool _boostHeld = false;
    int _startPresses = 0;
    float _decisionTimer = 0;
    bool _riding = false;
    const void* _lastPiece = nullptr;
    PowerUps::PowerUp* _magnet = nullptr;
    std::string _magnetName;
    const PowerUps::Shield::ShieldBehavior* _shield = nullptr;
    const PowerUps::PowerUp* _shieldPowerUp = nullptr;
    bool _magnetSeenPulling = false;
    float _magnetCheck = 0;
};

} // namespace Tolvan
