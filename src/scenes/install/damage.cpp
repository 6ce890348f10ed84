/*
 * Wires a crash and a revive into the ride. InstallDamage puts TakeDamage on the player and hangs
 * the rest on its events: dying stops the kart, the speed ramp and the score, and a completed
 * revive starts them again. A rider guard feeds the same path by calling KillPlayer. The run's
 * state machine hears of dying, death and revival through listeners of its own.
 */
#include "scenes/install/damage.h"

#include "game/core/score_counter.h"
#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/movement/rider_guard.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::Scenes {

using namespace Platform;
using PowerUps::Shield::TakeDamage;

TakeDamage* InstallDamage(const DamageParts& parts) {
    // The player is required and is dereferenced unchecked; the kart, ramp, score and run may each
    // be null and are then left out.
    GameObject& player = *parts.player;
    auto* damage = player.AddComponent<TakeDamage>();
    damage->obstacleLayer = parts.obstacleLayer;
    damage->clearAheadDistance = kReviveClearAhead;
    if (parts.kart) {
        parts.kart->boostPassLayers = parts.obstacleLayer;
        parts.kart->clearAheadSeconds = kBoostEndClearSeconds;
    }
    if (Scene* scene = player.GetScene()) {
        nlohmann::ordered_json node = {{"prefab", kBikeSparkPrefab}};
        if (GameObject* spark = Assets::BuildObject(node, *scene, &player.transform(), "bike spark")) {
            spark->SetActive(true);
            damage->spark = spark->GetComponent<ParticleSystem>();
        }
    }

    // A ride that cannot go on (caught on the road, fallen off it) ends as a crash.
    if (parts.kart) {
        auto* guard = player.AddComponent<Movement::RiderGuard>();
        guard->kartController = parts.kart;
        guard->damage = damage;
        guard->onCrash.AddListener(damage, &TakeDamage::KillPlayer);
    }

    // Copied out of `parts` because the listeners outlive this call, while `parts` may refer to a
    // temporary.
    Movement::KartController* kart = parts.kart;
    Movement::IncreaseSpeed* ramp = parts.ramp;
    ScoreCounter* score = parts.score;
    damage->onPlayerDying.AddListener([kart, ramp, score] {
        if (kart) {
            kart->EndBoost(); // nothing is cleared around the wreck
            kart->SetEnabled(false);
        }
        if (ramp) ramp->Pause();
        if (score) score->SetEnabled(false);
    });
    damage->onReviveComplete.AddListener([kart, ramp, score] {
        if (kart) kart->SetEnabled(true);
        if (ramp) ramp->Resume();
        if (score) score->SetEnabled(true);
    });
    // The run hears of the revival at onRevive, whereas the riding parts wait for
    // onReviveComplete.
    if (RunStateMachine* run = parts.run) {
        damage->onPlayerDying.AddListener(run, &RunStateMachine::ReportDying);
        damage->onPlayerDies.AddListener(run, &RunStateMachine::ReportDead);
        damage->onRevive.AddListener(run, &RunStateMachine::ReportRevived);
    }
    return damage;
}

} // namespace Tolvan::Scenes
