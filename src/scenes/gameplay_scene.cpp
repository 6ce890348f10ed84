// The gameplay scene: the rider on the endless road, the follow camera, the curved world, the
// floating origin, the counters and the HUD, wired as a run needs them.
#include <memory>

#include "game/coin/coin_counter.h"
#include "game/core/origin_rebase.h"
#include "game/core/score_counter.h"
#include "game/gem/gem_counter.h"
#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/movement/procedural_animation.h"
#include "game/movement/ride_settings_so.h"
#include "game/movement/ride_trace.h"
#include "game/progress/player_data_so.h"
#include "game/power_ups/time_based_power_up.h"
#include "game/power_ups/usage_based_power_up.h"
#include "game/shader/curved_world.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"
#include "game/autopilot/autopilot.h"
#include "scenes/run_options.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "scenes/install/hud.h"
#include "scenes/install/audio.h"
#include "scenes/online_services.h"
#include "scenes/install/player_model.h"
#include "game/movement/rider_body.h"
#include "scenes/install/road.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "scenes/install/damage.h"
#include "scenes/install/head_starts.h"
#include "scenes/install/near_miss.h"
#include "scenes/install/power_ups.h"
#include "scenes/install/traffic.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {
constexpr const char* kFollowCameraPrefab = "cameras/follow_camera";
}

Routine BuildGameplayInSteps(Scene& scene) {
    auto playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress);
    const LayerMask obstacles = Layers::GetMask("Obstacle", "Traffic", "Enemy");
    // How the run rides and rewards (content); the built-in values when it is missing.
    std::shared_ptr<const Movement::RideSettingsSO> ride = Assets::Shared<Movement::RideSettingsSO>(kRideSettingsAddress);
    if (!ride) {
        Log::Warningf("No ride settings at '{}'; the run rides with the built-in ones", kRideSettingsAddress);
        ride = std::make_shared<Movement::RideSettingsSO>();
    }

    // The rider. Built inactive so that every field is set before anything wakes.
    GameObject* player = GameObject::Create("Player", &scene);
    player->SetActive(false);
    player->SetTag("Player");
    player->SetLayer(Layers::NameToLayer("Player"));
    player->transform().SetPosition({0, 0.1f, 0});
    Rigidbody* body = Movement::AddRiderBody(*player);
    GameObject* visual = GameObject::Create("Visual", player->transform());

    // Camera.
    GameObject* brainObject = GameObject::Create("CameraBrain", &scene);
    brainObject->AddComponent<CameraBrain>();
    // Its placement behind and above the rider is content.
    GameObject* camObject = Assets::BuildObject({{"prefab", kFollowCameraPrefab}}, scene, nullptr, "follow camera");
    if (!camObject) camObject = GameObject::Create("FollowCamera", &scene);
    auto* camera = camObject->GetComponent<VirtualCamera>();
    if (!camera) camera = camObject->AddComponent<VirtualCamera>();
    camera->follow = &player->transform();
    camera->lookAt = &player->transform();
    // Drifting beside a big vehicle, the camera stops at its side instead of passing into it.
    camera->obstructionLayers = obstacles;

    auto* kart = player->AddComponent<Movement::KartController>();
    kart->obstacleLayer = obstacles;
    kart->camera = camera;
    kart->driftPowerThreshold = ride->driftPowerThreshold;
    kart->driftPowerIncreaseSpeed = ride->driftPowerIncreaseSpeed;
    kart->SetEnabled(false);
    auto* ramp = player->AddComponent<Movement::IncreaseSpeed>();
    ramp->SetEnabled(false);
    InstallTraffic(*ramp, *ride);
    auto* riderModel = InstallPlayerModel(visual->transform(), playerData, {.kart = kart});
    // The driver's upper body leans against the bike's roll: the spine's pose target turns on an
    // object of its own, so that the bike and the rest of the driver keep the bike's lean.
    auto* lean = visual->AddComponent<Movement::ProceduralAnimation>();
    if (riderModel->spineRotationConstraint) {
        Transform& spineTarget = riderModel->spineRotationConstraint->transform();
        GameObject* upperBody = GameObject::Create("UpperBodyLean", *spineTarget.Parent());
        spineTarget.SetParent(&upperBody->transform(), false);
        lean->constraint = &upperBody->transform();
    }
    lean->kartController = kart;

    // Counters and score.
    GameObject* counters = GameObject::Create("Counters", &scene);
    counters->SetActive(false);
    auto* score = counters->AddComponent<ScoreCounter>();
    score->player = &player->transform();
    score->playerDataSO = playerData;
    score->SetEnabled(false);
    auto* coins = counters->AddComponent<Coin::CoinCounter>();
    coins->playerDataSO = playerData;
    auto* gems = counters->AddComponent<Gem::GemCounter>();
    gems->playerDataSO = playerData;
    auto* leaderboardUpdater = counters->AddComponent<Server::PlayerLeaderboardScoreUpdater>();
    leaderboardUpdater->playerDataSO = playerData;
    leaderboardUpdater->scoreCounter = score;
    OnlineServices::Attach(*leaderboardUpdater);
    counters->SetActive(true);

    // One power-up per kind: the road lays pickups for the kinds the player owns.
    GameObject* powerUps = GameObject::Create("PowerUps", &scene);
    powerUps->SetActive(false);
    auto addPowerUp = [&](auto* p, const char* address) {
        p->playerDataSO = playerData;
        p->powerUpSo = Assets::Shared<PowerUps::PowerUpSO>(address);
    };
    addPowerUp(powerUps->AddComponent<PowerUps::TimeBasedPowerUp>(), "data/power_ups/coin_magnet");
    addPowerUp(powerUps->AddComponent<PowerUps::UsageBasedPowerUp>(), "data/power_ups/shield");
    addPowerUp(powerUps->AddComponent<PowerUps::TimeBasedPowerUp>(), "data/power_ups/missile");
    powerUps->SetActive(true);

    co_await NextFrame{}; // the road next

    // The road and its spawners.
    RoadSettings roadSettings;
    roadSettings.powerUpList = powerUps;
    roadSettings.playerDataSO = playerData;
    roadSettings.coinCounter = coins;
    Road road = BeginRoad(scene, *player, roadSettings);
    road.levelSpawner->levelsBetweenPowerUps = ride->levelsBetweenPowerUps;
    // The level pieces in two steps.
    const size_t piecesPerStep = (road.levelPieces.size() + 1) / 2;
    while (!AddLevelPieces(scene, road, piecesPerStep)) co_await NextFrame{};
    FinishRoad(scene, *player, road);

    // A plain stretch of road behind the starting line, under the camera; it moves with the
    // level spawner's pieces when the origin shifts.
    if (!road.spawnerObjects.empty()) {
        Transform& levelRoot = road.spawnerObjects.front()->transform();
        for (int i = 1; i <= 4; ++i) {
            nlohmann::ordered_json node = {{"prefab", "levels/parts/road_tile"}, {"name", "StartRoad"},
                                           {"position", {0, 0, -30 * i}}};
            Assets::BuildObject(node, scene, &levelRoot, "start road");
        }
    }

    GameObject* worldObject = GameObject::Create("World", &scene);
    auto* curved = worldObject->AddComponent<Shader::CurvedWorld>();
    curved->curvature = {0.0f, 2.0f, 0.0f};
    curved->distance = 10.0f;
    auto* origin = worldObject->AddComponent<OriginRebase>();
    origin->player = body;
    origin->virtualCamera = camera;
    origin->spawners = road.spawnerObjects;

    co_await NextFrame{}; // the loads the road's pools asked for complete first
    co_await NextFrame{}; // the HUD next

    HudParts hudParts{kart, score, coins, gems, playerData};
    Menus::InGame::InGameUIController* hud = InstallHud(scene, hudParts);

    co_await NextFrame{}; // the run, its power-ups and sounds next

    // The run: its state machine, started from the menu; crashes end it.
    RunFlowParts runParts;
    runParts.kart = kart;
    runParts.ramp = ramp;
    runParts.score = score;
    runParts.coins = coins;
    runParts.gems = gems;
    runParts.leaderboardUpdater = leaderboardUpdater;
    const RunOptions& options = CurrentRunOptions(scene.GetWorld());
    // The end screen offers the retry; the autopilot rides on by itself.
    if (hud && !options.autopilot) runParts.retryDelay = -1;
    RunStateMachine* run = InstallRunFlow(scene, runParts);
    auto* damage = InstallDamage({player, kart, ramp, score, run, obstacles});
    // The driver falls as a ragdoll at a death and sits up again at a revive: the model assembly
    // joins them once its driver is placed.
    if (riderModel) riderModel->takeDamage = damage;
    const int ragdollLayer = Layers::NameToLayer("Ragdoll");
    Physics::IgnoreLayerCollision(scene.GetWorld(), player->Layer(), ragdollLayer, true);
    Physics::IgnoreLayerCollision(scene.GetWorld(), ragdollLayer, ragdollLayer, true);
    if (hud) {
        WireHudToRun(*hud, *run, damage);
        InstallHeadStarts(*hud, *kart, *run, playerData);
    }
    Transform* riding = hud && hud->inGameCanvasGroup ? &hud->inGameCanvasGroup->transform() : nullptr;
    Transform* slot = riding ? riding->Find("PowerUps") : nullptr;
    InstallPowerUps({player, camera, kart, damage, powerUps, &road, coins, gems, riding, slot, origin, obstacles, riderModel});
    auto* nearMiss = InstallNearMiss({kart, score, ride.get(), riding});

    if (options.autopilot) {
        auto* pilot = run->gameObject().AddComponent<Autopilot>();
        pilot->runStateMachine = run;
        pilot->kart = kart;
        pilot->score = score;
        pilot->coins = coins;
        pilot->levelSpawner = road.levelSpawner;
        pilot->obstacleLayer = obstacles;
        pilot->takeDamage = damage;
        pilot->nearMiss = nearMiss;
        pilot->skill = options.autopilotSkill == "novice" ? AutopilotSkill::Novice : AutopilotSkill::Expert;
        pilot->noiseSeed = static_cast<uint32_t>(options.seed.value_or(1) * 2654435761u + AutopilotStats::Get().runs);
    }
    if (options.trace) {
        auto* trace = run->gameObject().AddComponent<Movement::RideTrace>();
        trace->kartController = kart;
    }
    InstallGameplayAudio(scene);
    player->SetActive(true);
}

void BuildGameplay(Scene& scene) { RunToEnd(BuildGameplayInSteps(scene)); }

} // namespace Tolvan::Scenes
