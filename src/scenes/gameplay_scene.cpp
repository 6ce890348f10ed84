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
#include "platform/world.h"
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
#include "scenes/install/content_object.h"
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
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/movement/near_miss.h"
#include "game/movement/take_damage.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {

constexpr const char* kFollowCameraPrefab = "cameras/follow_camera";
constexpr const char* kCurvedWorldPrefab = "world/curved_world";
constexpr const char* kStartRoadTilePrefab = "levels/parts/road_tile";
constexpr int kStartRoadTiles = 4;          // tiles of plain road behind the starting line
constexpr float kStartRoadTileLength = 30;  // each this long

// What the gameplay scene's steps build and hand on to the later ones.
struct Gameplay {
    Scene& scene;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData;
    std::shared_ptr<const Movement::RideSettingsSO> ride;
    LayerMask obstacles = 0;
    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    GameObject* visual = nullptr;
    VirtualCamera* camera = nullptr;
    Movement::KartController* kart = nullptr;
    Movement::IncreaseSpeed* ramp = nullptr;
    CharacterCustomization::SetUpSelectedPlayerModel* riderModel = nullptr;
    ScoreCounter* score = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Gem::GemCounter* gems = nullptr;
    Server::PlayerLeaderboardScoreUpdater* leaderboardUpdater = nullptr;
    GameObject* powerUps = nullptr;
    Road road{};
    OriginRebase* origin = nullptr;
    Menus::InGame::InGameUIController* hud = nullptr;
    RunStateMachine* run = nullptr;
    PowerUps::Shield::TakeDamage* damage = nullptr;
    Movement::NearMiss* nearMiss = nullptr;
};

// How the run rides and rewards (content); the built-in values when it is missing.
std::shared_ptr<const Movement::RideSettingsSO> LoadRideSettings() {
    std::shared_ptr<const Movement::RideSettingsSO> ride = Assets::Shared<Movement::RideSettingsSO>(kRideSettingsAddress);
    if (ride) return ride;
    Log::Warningf("No ride settings at '{}'; the run rides with the built-in ones", kRideSettingsAddress);
    return std::make_shared<Movement::RideSettingsSO>();
}

// The rider. Built inactive so that every field is set before anything wakes.
void AddRider(Gameplay& g) {
    g.player = GameObject::Create("Player", &g.scene);
    g.player->SetActive(false);
    g.player->SetTag("Player");
    g.player->SetLayer(Layers::NameToLayer("Player"));
    g.player->transform().SetPosition({0, 0.1f, 0});
    g.body = Movement::AddRiderBody(*g.player);
    g.visual = GameObject::Create("Visual", g.player->transform());
}

// The follow camera: its placement behind and above the rider is content.
void AddFollowCamera(Gameplay& g) {
    GameObject::Create("CameraBrain", &g.scene)->AddComponent<CameraBrain>();
    g.camera = ComponentOf<VirtualCamera>(*BuildContentObject(g.scene, kFollowCameraPrefab, "FollowCamera", "follow camera"));
    g.camera->follow = &g.player->transform();
    g.camera->lookAt = &g.player->transform();
    // Drifting beside a big vehicle, the camera stops at its side instead of passing into it.
    g.camera->obstructionLayers = g.obstacles;
}

// The bike's controller and speed ramp (both off until the run starts), the traffic and the model.
void AddRiding(Gameplay& g) {
    g.kart = g.player->AddComponent<Movement::KartController>();
    g.kart->obstacleLayer = g.obstacles;
    g.kart->camera = g.camera;
    g.kart->driftPowerThreshold = g.ride->driftPowerThreshold;
    g.kart->driftPowerIncreaseSpeed = g.ride->driftPowerIncreaseSpeed;
    g.kart->SetEnabled(false);
    g.ramp = g.player->AddComponent<Movement::IncreaseSpeed>();
    g.ramp->SetEnabled(false);
    InstallTraffic(*g.ramp, *g.ride);
    g.riderModel = InstallPlayerModel(g.visual->transform(), g.playerData, {.kart = g.kart});
    // The driver's upper body leans against the bike's roll: the spine's pose target turns on an
    // object of its own, so that the bike and the rest of the driver keep the bike's lean.
    auto* lean = g.visual->AddComponent<Movement::ProceduralAnimation>();
    if (g.riderModel->spineRotationConstraint) {
        Transform& spineTarget = g.riderModel->spineRotationConstraint->transform();
        GameObject* upperBody = GameObject::Create("UpperBodyLean", *spineTarget.Parent());
        spineTarget.SetParent(&upperBody->transform(), false);
        lean->constraint = &upperBody->transform();
    }
    lean->kartController = g.kart;
}

// Counters and score.
void AddCounters(Gameplay& g) {
    GameObject* counters = GameObject::Create("Counters", &g.scene);
    counters->SetActive(false);
    g.score = counters->AddComponent<ScoreCounter>();
    g.score->player = &g.player->transform();
    g.score->playerDataSO = g.playerData;
    g.score->SetEnabled(false);
    g.coins = counters->AddComponent<Coin::CoinCounter>();
    g.coins->playerDataSO = g.playerData;
    g.gems = counters->AddComponent<Gem::GemCounter>();
    g.gems->playerDataSO = g.playerData;
    g.leaderboardUpdater = counters->AddComponent<Server::PlayerLeaderboardScoreUpdater>();
    g.leaderboardUpdater->playerDataSO = g.playerData;
    g.leaderboardUpdater->scoreCounter = g.score;
    OnlineServices::Attach(*g.leaderboardUpdater);
    counters->SetActive(true);
}

// One power-up per kind: the road lays pickups for the kinds the player owns.
void AddPowerUpList(Gameplay& g) {
    g.powerUps = GameObject::Create("PowerUps", &g.scene);
    g.powerUps->SetActive(false);
    auto addPowerUp = [&](auto* p, const char* address) {
        p->playerDataSO = g.playerData;
        p->powerUpSo = Assets::Shared<PowerUps::PowerUpSO>(address);
    };
    addPowerUp(g.powerUps->AddComponent<PowerUps::TimeBasedPowerUp>(), "data/power_ups/coin_magnet");
    addPowerUp(g.powerUps->AddComponent<PowerUps::UsageBasedPowerUp>(), "data/power_ups/shield");
    addPowerUp(g.powerUps->AddComponent<PowerUps::TimeBasedPowerUp>(), "data/power_ups/missile");
    g.powerUps->SetActive(true);
}

// The road's pools and spawners, asleep; returns how many level pieces each later step builds (two steps).
size_t BeginGameplayRoad(Gameplay& g) {
    g.road = BeginRoad(g.scene, *g.player,
                       {.powerUpList = g.powerUps, .playerDataSO = g.playerData, .coinCounter = g.coins});
    g.road.levelSpawner->levelsBetweenPowerUps = g.ride->levelsBetweenPowerUps;
    return (g.road.levelPieces.size() + 1) / 2;
}

// A plain stretch of road behind the starting line, under the camera; it moves with the level
// spawner's pieces when the origin shifts.
void AddStartRoad(Gameplay& g) {
    if (g.road.spawnerObjects.empty()) return;
    Transform& levelRoot = g.road.spawnerObjects.front()->transform();
    for (int i = 1; i <= kStartRoadTiles; ++i) {
        nlohmann::ordered_json node = {{"prefab", kStartRoadTilePrefab}, {"name", "StartRoad"},
                                       {"position", {0, 0, -kStartRoadTileLength * i}}};
        Assets::BuildObject(node, g.scene, &levelRoot, "start road");
    }
}

// The curved world (its bend is content) and the floating origin.
void AddWorld(Gameplay& g) {
    GameObject* worldObject = BuildContentObject(g.scene, kCurvedWorldPrefab, "World", "curved world");
    ComponentOf<Shader::CurvedWorld>(*worldObject);
    g.origin = worldObject->AddComponent<OriginRebase>();
    g.origin->player = g.body;
    g.origin->virtualCamera = g.camera;
    g.origin->spawners = g.road.spawnerObjects;
}

// The run: its state machine, started from the menu; crashes end it.
void AddRun(Gameplay& g) {
    const RunOptions& options = CurrentRunOptions(g.scene.GetWorld());
    RunFlowParts runParts{.kart = g.kart, .ramp = g.ramp, .score = g.score, .coins = g.coins, .gems = g.gems,
                          .leaderboardUpdater = g.leaderboardUpdater};
    // The end screen offers the retry; the autopilot rides on by itself.
    if (g.hud && !RetriesByItself(options)) runParts.retryDelay = -1;
    g.run = InstallRunFlow(g.scene, runParts);
    g.damage = InstallDamage({.player = g.player, .kart = g.kart, .ramp = g.ramp, .score = g.score, .run = g.run,
                              .obstacleLayer = g.obstacles});
    // The driver falls as a ragdoll at a death and sits up again at a revive: the model assembly
    // joins them once its driver is placed.
    if (g.riderModel) g.riderModel->takeDamage = g.damage;
    const int ragdollLayer = Layers::NameToLayer("Ragdoll");
    Physics::IgnoreLayerCollision(g.scene.GetWorld(), g.player->Layer(), ragdollLayer, true);
    Physics::IgnoreLayerCollision(g.scene.GetWorld(), ragdollLayer, ragdollLayer, true);
    if (g.hud) {
        WireHudToRun(*g.hud, *g.run, g.damage);
        InstallHeadStarts(*g.hud, *g.kart, *g.run, g.playerData);
    }
}

// The power-ups and the near misses, shown on the HUD's running group.
void AddPowerUpsAndNearMisses(Gameplay& g) {
    Transform* riding = g.hud && g.hud->inGameCanvasGroup ? &g.hud->inGameCanvasGroup->transform() : nullptr;
    Transform* slot = riding ? riding->Find("PowerUps") : nullptr;
    InstallPowerUps({.player = g.player,
                     .camera = g.camera,
                     .kart = g.kart,
                     .damage = g.damage,
                     .powerUpList = g.powerUps,
                     .road = &g.road,
                     .coins = g.coins,
                     .gems = g.gems,
                     .hud = riding,
                     .hudSlot = slot,
                     .origin = g.origin,
                     .obstacleLayer = g.obstacles,
                     .model = g.riderModel});
    g.nearMiss = InstallNearMiss({.kart = g.kart, .score = g.score, .ride = g.ride.get(), .riding = riding});
}

// What the options ask for besides the ride: the autopilot, the ride's trace.
void AddRideAids(Gameplay& g) {
    const RunOptions& options = CurrentRunOptions(g.scene.GetWorld());
    if (options.autopilot) {
        auto* pilot = g.run->gameObject().AddComponent<Autopilot>();
        pilot->runStateMachine = g.run;
        pilot->kart = g.kart;
        pilot->score = g.score;
        pilot->coins = g.coins;
        pilot->levelSpawner = g.road.levelSpawner;
        pilot->obstacleLayer = g.obstacles;
        pilot->takeDamage = g.damage;
        pilot->nearMiss = g.nearMiss;
        pilot->skill = options.autopilotSkill == "novice" ? AutopilotSkill::Novice : AutopilotSkill::Expert;
        pilot->noiseSeed = static_cast<uint32_t>(options.seed.value_or(1) * 2654435761u + g.scene.GetWorld().Get<AutopilotStats>().runs);
    }
    if (options.trace) {
        auto* trace = g.run->gameObject().AddComponent<Movement::RideTrace>();
        trace->kartController = g.kart;
    }
}

} // namespace

Routine BuildGameplayInSteps(Scene& scene) {
    Gameplay g{.scene = scene,
               .playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress),
               .ride = LoadRideSettings(),
               .obstacles = Layers::GetMask("Obstacle", "Traffic", "Enemy")};
    AddRider(g);
    AddFollowCamera(g);
    AddRiding(g);
    AddCounters(g);
    AddPowerUpList(g);
    co_await NextFrame{}; // the road next

    const size_t piecesPerStep = BeginGameplayRoad(g);
    while (!AddLevelPieces(scene, g.road, piecesPerStep)) co_await NextFrame{};
    FinishRoad(scene, *g.player, g.road);
    AddStartRoad(g);
    AddWorld(g);
    co_await NextFrame{}; // the loads the road's pools asked for complete first
    co_await NextFrame{}; // the HUD next

    g.hud = InstallHud(scene, {.kart = g.kart, .score = g.score, .coins = g.coins, .gems = g.gems,
                               .playerData = g.playerData});
    co_await NextFrame{}; // the run, its power-ups and sounds next

    AddRun(g);
    AddPowerUpsAndNearMisses(g);
    AddRideAids(g);
    InstallGameplayAudio(scene);
    g.player->SetActive(true);
}

void BuildGameplay(Scene& scene) { RunToEnd(BuildGameplayInSteps(scene)); }

} // namespace Tolvan::Scenes
