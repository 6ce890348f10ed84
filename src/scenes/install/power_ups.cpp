/*
 * Wires the power-ups of a ride: it finds them by type in one list object and connects their
 * start, stop and renew events to behaviours on the rider, to spawners in the scene and to the
 * HUD. The camera effects are built first, because the missile and shield wiring need the shake
 * they return. Without a HUD the missiles, magnet, shield and bonus run are still wired, but there
 * are no bars, shield icons or mystery box. Objects whose components need several fields are kept
 * inactive until those are filled. Listeners made from lambdas check a life token before they
 * touch their target.
 */
#include "scenes/install/power_ups.h"

#include <string>

#include "game/bonus_run/activate_flying.h"
#include "game/bonus_run/bonus_run_trigger.h"
#include "game/bonus_run/coin_spawner.h"
#include "game/mystery_box/mystery_box.h"
#include "game/mystery_box/mystery_item_subscriber.h"
#include "game/power_ups/magnet/move_to_target.h"
#include "game/power_ups/missile/missile_spawner.h"
#include "game/power_ups/power_up.h"
#include "game/power_ups/power_up_ui_manager.h"
#include "game/power_ups/power_up_usage_ui_updater.h"
#include "game/power_ups/shield/shield_behavior.h"
#include "game/power_ups/usage_based_power_up.h"
#include "game/vfx/shield_effect_trigger.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/ui/ui_factory.h"
#include "scenes/install/effects.h"

namespace Tolvan::Scenes {

using namespace Platform;
using PowerUps::PowerUp;
using PowerUps::PowerUpType;

namespace {

// Strengths handed to the camera shake; a hit on the shield shakes twice as hard as a rocket's
// hit.
constexpr float kShieldHitShake = 3.0f;
constexpr float kRocketHitShake = 1.5f;

// What each prize of the mystery box grants.
struct PrizeGrant {
    const char* prize;
    // True pays the amount into the gem counter, false into the coin counter.
    bool gems;
    float amount;
};
constexpr PrizeGrant kPrizeGrants[] = {
    {"mystery_box/prizes/coins_small", false, 50},  {"mystery_box/prizes/coins_large", false, 250},
    {"mystery_box/prizes/gems_small", true, 2},     {"mystery_box/prizes/gems_large", true, 10},
};

// Returns the first match, so a second power-up of the same type is ignored. Components without
// power-up data are skipped, which lets callers read `powerUpSo` of the result without a check. A
// missing list and a missing type both give null.
PowerUp* Find(GameObject* list, PowerUpType type) {
    if (!list) return nullptr;
    for (auto& c : list->Components())
        if (auto* p = dynamic_cast<PowerUp*>(c.get()); p && p->powerUpSo && p->powerUpSo->powerUpType == type) return p;
    return nullptr;
}

// Wraps the path in a one-entry node, so a prefab is built the same way as an object described in
// data. The active state is set only once the object exists, and a failed build gives null, which
// callers have to check.
GameObject* Build(const char* prefab, Scene& scene, Transform* parent, bool active = true) {
    nlohmann::ordered_json node = {{"prefab", prefab}};
    GameObject* go = Assets::BuildObject(node, scene, parent, prefab);
    if (go) go->SetActive(active);
    return go;
}

// A plain callable that calls `fn` only while `target` lives.
template <class T, class F>
auto While(T* target, F fn) {
    // The token is taken right here, so `target` must not be null; callers test it first. The
    // pointer is passed to `fn` as an argument, so `fn` needs no capture of its own that could
    // outlive the target.
    return [target, life = target->LifeToken(), fn] {
        if (Alive(life)) fn(target);
    };
}

// Start and stop switch the behaviour, the damage and the bubble together, while a hit reports to
// the power-up, the log, the camera and the icons. A shield in the list that is not usage-based
// counts as absent, because its Check is needed for the hits. A null `hudTop` leaves out only the
// icons.
void InstallShield(const PowerUpParts& parts, Scene& scene, Vfx::CameraShake* shake, UI::RectTransform* hudTop) {
    auto* shield = dynamic_cast<PowerUps::UsageBasedPowerUp*>(Find(parts.powerUpList, PowerUpType::Shield));
    if (!shield) return;
    GameObject& player = *parts.player;
    auto* behavior = player.AddComponent<PowerUps::Shield::ShieldBehavior>();
    behavior->enemyLayer = parts.obstacleLayer;
    shield->onStartPowerUp.AddListener(behavior, &PowerUps::Shield::ShieldBehavior::Enable);
    shield->onStopPowerUp.AddListener(behavior, &PowerUps::Shield::ShieldBehavior::Disable);
    // While the shield is up nothing kills.
    if (PowerUps::Shield::TakeDamage* damage = parts.damage) {
        // The setter needs a bool that the event does not supply, so a lambda provides it; damage
        // goes off at the start and on again at the stop.
        shield->onStartPowerUp.AddListener(While(damage, [](auto* d) { d->SetIsEnable(false); }));
        shield->onStopPowerUp.AddListener(While(damage, [](auto* d) { d->SetIsEnable(true); }));
    }
    behavior->onShieldHit.AddListener(shield, &PowerUps::UsageBasedPowerUp::Check);
    behavior->onShieldHit.AddListener([] { Log::Info("The shield took a hit"); });
    if (shake) behavior->onShieldHit.AddListener(While(shake, [](auto* s) { s->ExplodeCamera(kShieldHitShake); }));

    // The bubble around the rider.
    if (GameObject* bubble = Build(kShieldBubblePrefab, scene, &player.transform())) {
        auto* effect = player.AddComponent<Vfx::ShieldEffectTrigger>();
        effect->shield = bubble;
        shield->onStartPowerUp.AddListener(effect, &Vfx::ShieldEffectTrigger::ActivateShield);
        shield->onStopPowerUp.AddListener(effect, &Vfx::ShieldEffectTrigger::DeactivateShield);
    }

    // One icon per use, in the HUD's list, or top right.
    if (!hudTop) return;
    auto* row = UI::CreateRect("ShieldUses", parts.hudSlot ? *parts.hudSlot : hudTop->transform());
    // Five icons of 64 with a spacing of 6 need 5 * 64 + 4 * 6 = 344, which fits the width of 5 *
    // 70 = 350. In the HUD's slot the row sits in the top left corner without an offset.
    if (parts.hudSlot) row->Place({0, 1}, {0, 1}, {0, 0}, {5 * 70, 64});
    else row->Place({1, 1}, {1, 1}, {-30, -180}, {5 * 70, 64});
    auto* layout = row->gameObject().AddComponent<UI::HorizontalLayoutGroup>();
    layout->spacing = 6;
    UI::Image* use = UI::CreateImage("Use", row->transform());
    use->sprite = shield->powerUpSo->powerUpIcon;
    use->gameObject().GetComponent<UI::RectTransform>()->sizeDelta = {64, 64};
    // This image is only the template for the icons, so it stays hidden itself.
    use->gameObject().SetActive(false);
    auto* uses = row->gameObject().AddComponent<PowerUps::PowerUpUsageUIUpdater>();
    uses->usageImageTemplate = use;
    // A renewal refreshes the row and each hit takes one icon away, so both events are needed to
    // keep it in step with the uses left.
    shield->onRenewPowerUp.AddListener(uses, &PowerUps::PowerUpUsageUIUpdater::UpdateUI);
    behavior->onShieldHit.AddListener(uses, &PowerUps::PowerUpUsageUIUpdater::RemoveOne);
}

// Needs both the power-up and the rocket prefab; without either one no spawner is made. Launcher
// and rockets live in the scene rather than under the rider, so rockets in flight don't follow the
// rider's movement.
void InstallMissiles(const PowerUpParts& parts, Scene& scene, Vfx::CameraShake* shake) {
    PowerUp* missile = Find(parts.powerUpList, PowerUpType::Missile);
    GameObject* rocket = Assets::BuildPrefab(kRocketPrefab, scene);
    if (!missile || !rocket) return;
    if (auto* propel = rocket->GetComponent<PowerUps::Missile::RocketPropel>()) propel->obstacleLayer = parts.obstacleLayer;
    // Rockets in flight move with the road when the origin shifts.
    GameObject* rockets = GameObject::Create("Rockets", &scene);
    if (parts.origin) parts.origin->spawners.push_back(rockets);
    GameObject* launcher = GameObject::Create("MissileSpawner", &scene);
    // Off until the body, template, spawn point and parent are set, so the spawner isn't activated
    // half filled.
    launcher->SetActive(false);
    GameObject* point = GameObject::Create("MissileSpawnPoint", parts.player->transform());
    // The point is a child of the rider, so it moves and turns along: 1.1 above and 3 ahead of the
    // rider's origin.
    point->transform().SetLocalPosition({0, 1.1f, 3.0f});
    auto* spawner = launcher->AddComponent<PowerUps::Missile::MissileSpawner>();
    spawner->playerBody = parts.player->GetComponent<Rigidbody>();
    spawner->rocketTemplate = rocket->GetComponent<PowerUps::Missile::RocketPropel>();
    spawner->spawnPoint = &point->transform();
    spawner->spawnRate = 0.5f;
    spawner->rocketParent = &rockets->transform();
    launcher->SetActive(true);
    missile->onStartPowerUp.AddListener(spawner, &PowerUps::Missile::MissileSpawner::StartSpawning);
    missile->onStopPowerUp.AddListener(spawner, &PowerUps::Missile::MissileSpawner::StopSpawning);
    if (shake) spawner->onRocketHit.AddListener(While(shake, [](auto* s) { s->ExplodeCamera(kRocketHitShake); }));
    spawner->onRocketHit.AddListener([] { Log::Info("A rocket hit an obstacle"); });
}

// The detector is a child of the rider, built switched off; starting and stopping the magnet only
// toggles it. The prefab isn't built at all when the list has no magnet. Where the coins fly to is
// set separately in AimCoins.
void InstallMagnet(const PowerUpParts& parts, Scene& scene) {
    PowerUp* magnet = Find(parts.powerUpList, PowerUpType::CoinMagnet);
    GameObject* detector = magnet ? Build(kCoinDetectorPrefab, scene, &parts.player->transform(), false) : nullptr;
    if (!detector) return;
    magnet->onStartPowerUp.AddListener([detector, life = detector->LifeToken()] {
        if (Alive(life)) detector->SetActive(true);
    });
    magnet->onStopPowerUp.AddListener([detector, life = detector->LifeToken()] {
        if (Alive(life)) detector->SetActive(false);
    });
}

// Every coin flies to the rider once the magnet marks it.
void AimCoins(const PowerUpParts& parts) {
    if (!parts.road || !parts.road->coinPool) return;
    GameObject* coin = parts.road->coinPool->templateObject;
    // Only the pool's template gets the target; no single coin is visited here.
    auto* mover = coin ? coin->GetComponent<PowerUps::Magnet::MoveToTarget>() : nullptr;
    if (mover) mover->target = &parts.player->transform();
    else Log::Warning("The coin template has no MoveToTarget; the magnet pulls no coins");
}

void InstallBars(const PowerUpParts& parts, UI::RectTransform& hudTop) {
    // A column of bars in the HUD's list, or under the counters top left.
    auto* column = UI::CreateRect("PowerUpBars", parts.hudSlot ? *parts.hudSlot : hudTop.transform());
    // Each bar takes 64 plus a spacing of 12, so 2 * 76 = 152 holds two bars, one for each type
    // subscribed at the end.
    if (parts.hudSlot) column->Place({0, 1}, {0, 1}, {0, 0}, {420, 2 * 76});
    else column->Place({0, 1}, {0, 1}, {30, -200}, {420, 2 * 76});
    // The column stays off until its manager has the bar template, and is switched on before the
    // renew events are bound.
    column->gameObject().SetActive(false);
    auto* layout = column->gameObject().AddComponent<UI::VerticalLayoutGroup>();
    layout->spacing = 12;
    GameObject* bar = GameObject::Create("PowerUpBar", column->transform());
    // The bar is a template and is never switched on here, so it doesn't show as an empty bar.
    bar->SetActive(false);
    auto* rect = bar->AddComponent<UI::RectTransform>();
    rect->sizeDelta = {420, 64};
    UI::Image* icon = UI::CreateImage("Icon", bar->transform());
    icon->gameObject().GetComponent<UI::RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {64, 64});
    UI::Slider* slider = UI::CreateSlider("Slider", bar->transform());
    // The icon covers 0 to 64, then a gap of 16; the slider runs from 80 to 80 + 340 = 420, the
    // full width of the bar.
    slider->gameObject().GetComponent<UI::RectTransform>()->Place({0, 0.5f}, {0, 0.5f}, {80, 0}, {340, 48});
    // The slider only displays a value, so it takes no input and its handle is hidden.
    slider->interactable = false;
    if (GameObject* handle = slider->handleRect ? &slider->handleRect->gameObject() : nullptr) handle->SetActive(false);
    auto* updater = bar->AddComponent<PowerUps::PowerUpUIUpdater>();
    updater->slider = slider;
    updater->fillImage = slider->fillRect ? slider->fillRect->gameObject().GetComponent<UI::Image>() : nullptr;
    updater->icon = icon;
    // Green, yellow and red, in the order the updater receives them.
    updater->colors = {{0.25f, 0.9f, 0.35f, 1}, {1.0f, 0.82f, 0.15f, 1}, {0.95f, 0.25f, 0.2f, 1}};
    auto* manager = column->gameObject().AddComponent<PowerUps::PowerUpUIManager>();
    manager->powerUpUITemplate = updater;
    column->gameObject().SetActive(true);
    // The shield is left out because its uses are shown as icons instead of a bar.
    for (PowerUpType type : {PowerUpType::CoinMagnet, PowerUpType::Missile})
        if (PowerUp* p = Find(parts.powerUpList, type))
            p->onRenewPowerUp.AddListener(manager, &PowerUps::PowerUpUIManager::AddPowerUpUI);
}

// The panel shows the box, while the payout hangs on a separate object with one subscriber per
// prize. A panel without a MysteryBox component is treated like a missing one: a warning, a null
// result and no grants.
GameObject* InstallMysteryBox(const PowerUpParts& parts, Scene& scene, UI::RectTransform& hudTop) {
    GameObject* panel = Build(kMysteryBoxPanelPrefab, scene, &hudTop.transform());
    auto* box = panel ? panel->GetComponent<Mystery::MysteryBox>() : nullptr;
    if (!box) {
        Log::Warningf("No mystery box panel at '{}'; mystery boxes stay shut", kMysteryBoxPanelPrefab);
        return nullptr;
    }
    GameObject* grants = GameObject::Create("MysteryBoxGrants", &scene);
    // Off until every subscriber has its prize and its listener.
    grants->SetActive(false);
    for (const PrizeGrant& g : kPrizeGrants) {
        auto* sub = grants->AddComponent<Mystery::MysteryItemSubscriber>();
        sub->mysteryItemSO = Assets::Shared<Mystery::MysteryItemSO>(g.prize);
        // A prize that can't be loaded is logged and the loop goes on, so the others still pay
        // out.
        if (!sub->mysteryItemSO) Log::Warningf("No mystery-box prize at '{}'", g.prize);
        const float amount = g.amount;
        // The gems_large row has the gem flag set and an amount of 10, so its prize ends in
        // AddGems(10); coins_small ends in AddCoins(50). A prize whose counter is missing gets no
        // listener and pays nothing.
        if (g.gems && parts.gems)
            sub->onItemReceived.AddListener(While(parts.gems, [amount](auto* gems) {
                gems->AddGems(amount);
                Log::Infof("The mystery box granted {} gems", amount);
            }));
        else if (!g.gems && parts.coins)
            sub->onItemReceived.AddListener(While(parts.coins, [amount](auto* coins) {
                coins->AddCoins(amount);
                Log::Infof("The mystery box granted {} coins", amount);
            }));
    }
    grants->SetActive(true);
    return panel;
}

// Needs the road's level spawner, which receives the trigger list at the end; the coin spawner and
// the flight share one object, and that object is returned.
GameObject* InstallBonusRun(const PowerUpParts& parts, Scene& scene) {
    if (!parts.road || !parts.road->levelSpawner) return nullptr;
    GameObject* flight = GameObject::Create("BonusRun", &scene);
    flight->SetActive(false);
    auto* coins = flight->AddComponent<BonusRun::CoinSpawner>();
    coins->coinPool = parts.road->coinPool;
    auto* flying = flight->AddComponent<BonusRun::ActivateFlying>();
    flying->coinSpawner = coins;
    flying->player = parts.player->GetComponent<Rigidbody>();
    // The coin line is laid in world space: it moves with the road when the origin shifts.
    if (parts.origin) parts.origin->spawners.push_back(flight);
    flight->SetActive(true);

    // The trigger template the road copies onto its bonus-run points.
    GameObject* list = GameObject::Create("BonusRunList", &scene);
    // Both the list and the trigger in it are inactive, so the template itself can't set off a
    // bonus run.
    list->SetActive(false);
    GameObject* trigger = Build(kBonusRunTriggerPrefab, scene, &list->transform(), false);
    // The trigger has to know the flight it starts, so the link is set on the template, after the
    // flight object has been completed.
    if (auto* t = trigger ? trigger->GetComponent<BonusRun::BonusRunTrigger>() : nullptr) t->activateFlying = flying;
    else Log::Warningf("No bonus-run trigger at '{}'", kBonusRunTriggerPrefab);
    parts.road->levelSpawner->bonusRunList = list;
    return flight;
}

// Each power-up's start and stop in the log, for whoever follows a ride.
void LogPowerUps(GameObject* list) {
    if (!list) return;
    for (auto& c : list->Components()) {
        auto* p = dynamic_cast<PowerUp*>(c.get());
        if (!p || !p->powerUpSo) continue;
        // Copied into a string that each listener captures by value, so the log text doesn't
        // depend on the power-up's data later on.
        const std::string name(p->powerUpSo->PowerUpName());
        p->onStartPowerUp.AddListener([name] { Log::Infof("Power-up {} started", name); });
        p->onStopPowerUp.AddListener([name] { Log::Infof("Power-up {} stopped", name); });
    }
}

} // namespace

// Gives an empty result when there is no player or the player is in no scene; the helpers rely on
// this and use the player without a check. In the result `mysteryBox` stays null without a HUD or
// a usable panel, and `bonusRun` without a road or its level spawner, so callers have to test
// both.
PowerUpScene InstallPowerUps(const PowerUpParts& parts) {
    PowerUpScene out;
    Scene* scene = parts.player ? parts.player->GetScene() : nullptr;
    if (!scene) return out;
    const Effects effects = InstallEffects(
        {.player = parts.player, .camera = parts.camera, .kart = parts.kart, .damage = parts.damage, .model = parts.model});
    LogPowerUps(parts.powerUpList);

    UI::RectTransform* hudTop = nullptr;
    // One shared parent for the bars, the mystery box and the shield icons; bars and icons move to
    // the HUD's slot when there is one.
    if (parts.hud) hudTop = UI::CreateRect("PowerUpHud", *parts.hud);
    InstallMissiles(parts, *scene, effects.shake);
    InstallMagnet(parts, *scene);
    AimCoins(parts);
    InstallShield(parts, *scene, effects.shake, hudTop);
    if (hudTop) {
        InstallBars(parts, *hudTop);
        out.mysteryBox = InstallMysteryBox(parts, *scene, *hudTop);
    }
    out.bonusRun = InstallBonusRun(parts, *scene);
    return out;
}

} // namespace Tolvan::Scenes
