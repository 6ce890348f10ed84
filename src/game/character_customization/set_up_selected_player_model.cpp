/*
 * Loads the selected nitro, driver and bike and builds the rider from them. Start asks for nitro
 * and driver at once and chains the bike to the end of the driver's load. Each request goes
 * through LoadItem, which settles the id with GetModelID, numbers the request and, on completion,
 * drops it if a newer one exists; the Replace methods then swap the model through PutInPlace.
 * ShowLoadedRecord compares the ids last asked for with what the record now allows and repeats
 * only the loads that differ. Completions can arrive after the component is gone, so they test a
 * life token before touching it.
 */
#include "game/character_customization/set_up_selected_player_model.h"

#include "game/character_customization/store_item_purchase_handler.h"
#include "game/core/level_purchase.h"
#include "game/movement/ragdoll_controller.h"
#include "game/movement/take_damage.h"
#include "platform/animation/animator.h"
#include "platform/animation/position_constraint.h"
#include "platform/animation/rig.h"
#include "platform/animation/rig_builder.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/prefs.h"
#include "platform/render/text_mesh.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

namespace {

// Replaces `current` with a copy of `templ` under `parent`; null (and `current` left) without a template.
GameObject* PutInPlace(GameObject*& current, const GameObject* templ, GameObject* parent, const std::string& what) {
    // Checked before anything is destroyed, so an item without a model leaves the old one
    // standing.
    if (!templ) {
        Log::Errorf("{} has no model to place", what);
        return nullptr;
    }
    if (current) Destroy(current);
    GameObject* copy = Instantiate(*templ, parent ? &parent->transform() : nullptr);
    // Switched on even if the template is inactive: ReplaceDriverModel passes over inactive
    // objects, so the bones of a copy left off would not be bound.
    copy->SetActive(true);
    current = copy;
    return copy;
}

// Sets the bone a constraint acts on. With `activate` false the constraint's object keeps the
// active state it had.
void Bind(RigConstraint* constraint, Transform& bone, bool activate) {
    if (!constraint) return;
    constraint->constrainedObject = &bone;
    if (activate) constraint->gameObject().SetActive(true);
}

// Moves the constraint's own transform, not the bone, so a new bike shifts hands and feet without
// binding the bones again.
void PlaceTarget(RigConstraint* constraint, const glm::vec3& local) {
    if (constraint) constraint->transform().SetLocalPosition(local);
}

// Bikes store offsets for the left side only; the right side is the mirror image, so (-0.3, 1,
// 0.2) gives (0.3, 1, 0.2).
glm::vec3 MirrorX(glm::vec3 v) {
    v.x = -v.x;
    return v;
}

} // namespace

void SetUpSelectedPlayerModel::Fields(FieldList& f) {
    f("parentOfDriverModel", parentOfDriverModel)("currentSpawnedDriverModel", currentSpawnedDriverModel)(
        "rigAnimator", rigAnimator)("parentOfBikeModel", parentOfBikeModel)("currentSpawnedBikeModel", currentSpawnedBikeModel)(
        "takeDamage", takeDamage)("onBikeModelLoaded", onBikeModelLoaded)("parentOfNitroEffect", parentOfNitroEffect)(
        "currentSpawnedNitroEffect", currentSpawnedNitroEffect)("nitroPlaysAtOnce", nitroPlaysAtOnce)(
        "onNitroModelLoaded", onNitroModelLoaded)("plateNumberLine1", plateNumberLine1)("plateNumberLine2", plateNumberLine2)(
        "plate", plate)("spineRotationConstraint", spineRotationConstraint)(
        "leftArmPositionConstraint", leftArmPositionConstraint)("rightArmPositionConstraint", rightArmPositionConstraint)(
        "leftLegPositionConstraint", leftLegPositionConstraint)("rightLegPositionConstraint", rightLegPositionConstraint)(
        "rigBuilder", rigBuilder)("rig", rig)("playerDataSO", playerDataSO)(
        "playerDataLoadedChannel", playerDataLoadedChannel);
}

void SetUpSelectedPlayerModel::Start() {
    LoadNitroModel();
    auto life = LifeToken();
    // The callback runs after a failed driver load too, so a missing driver does not cost the
    // player the bike.
    LoadDriverModel([this, life] {
        if (Alive(life)) LoadBikeModel();
    });
    // Waits for no load: the lines come straight from the record, and ShowLoadedRecord sets them
    // again later.
    ShowPlate();
}

void SetUpSelectedPlayerModel::ShowPlate() {
    if (!playerDataSO) return;
    if (plateNumberLine1) plateNumberLine1->SetText(playerDataSO->playerData.plateNumberLine1);
    if (plateNumberLine2) plateNumberLine2->SetText(playerDataSO->playerData.plateNumberLine2);
}

void SetUpSelectedPlayerModel::ShowLoadedRecord() {
    ShowPlate();
    // Before Start nothing is in place yet: Start loads the selection the record settles.
    if (_driverLoading.count == 0) return;
    // Compared with the id last asked for, not the model on screen, so a load still under way for
    // the right item is not started twice.
    if (GetModelID(NITRO_KEY, NITRO_DEFAULT) != _nitroLoading.id) LoadNitroModel();
    // A bike not asked for yet follows the driver's load; a driver load asked for again carries it.
    const bool bikeWaits = _bikeLoading.count == 0;
    // A new driver load makes the first one stale, and a stale completion returns before its
    // follow-up. If the bike was waiting on that follow-up, it has to be handed to the new load or
    // it would never be asked for.
    if (GetModelID(DRIVER_KEY, DRIVER_DEFAULT) != _driverLoading.id) {
        std::function<void()> then;
        if (bikeWaits) then = [this, life = LifeToken()] {
            if (Alive(life)) LoadBikeModel();
        };
        // Set before the load, because HookUpRagdoll reads it when the load completes.
        _driverReloaded = true;
        LoadDriverModel(std::move(then));
    }
    // A waiting bike needs nothing here: LoadBikeModel works out its id when the driver's load
    // ends, by then from the loaded record.
    if (!bikeWaits && GetModelID(BIKE_KEY, BIKE_DEFAULT) != _bikeLoading.id) LoadBikeModel();
}

// Covers the stored handles only. A load still under way releases its own handle when its
// completion finds the life token dead.
void SetUpSelectedPlayerModel::OnDestroy() {
    _driverHandle.Release();
    _bikeHandle.Release();
    _nitroHandle.Release();
}

std::string SetUpSelectedPlayerModel::GetModelID(const std::string& key, const std::string& defaultId) const {
    const std::string id = Prefs::GetString(key, defaultId);
    // Owned means an entry that is present and true; without a record nothing counts as owned.
    if (playerDataSO && IsOwned(playerDataSO->playerData, id)) return id;
    // The default stored already needs no write (the rider is built again at every retry).
    if (id == defaultId && Prefs::HasKey(key)) return defaultId;
    // Leaves the stored choice alone for now: the default is shown, and if the loaded record owns
    // the item, the next call returns it.
    if (!RecordLoaded()) return defaultId;
    // Also reached when the key was never stored. Afterwards the key holds the default, so later
    // calls return above without saving again.
    Prefs::SetString(key, defaultId);
    Prefs::Save();
    return defaultId;
}

// Without a record there is no level to look up, so the bike's plain boost time is used.
float SetUpSelectedPlayerModel::BoostTimeFor(const BikeSO& bike) const {
    if (!playerDataSO) return bike.BoostTime();
    return bike.BoostTimeAtLevel(StoredLevel(playerDataSO->playerData.bikes, bike.ID()));
}

// One body serves all three categories: the member pointers choose which handle and which Loading
// record it works on.
template <class Item>
void SetUpSelectedPlayerModel::LoadItem(const char* key, const char* defaultId, AsyncHandle SetUpSelectedPlayerModel::*handle,
                                        Loading SetUpSelectedPlayerModel::*loading, const char* notFound,
                                        std::function<void(const Item&)> placed, std::function<void()> finally) {
    Loading& latest = this->*loading;
    latest.id = GetModelID(key, defaultId);
    // The completion keeps its own copy of this number. If loads 1 and 2 overlap, the count is 2,
    // so completion 1 releases its handle and places nothing, whichever finishes first.
    const uint64_t count = ++latest.count;
    AsyncHandle load = Assets::LoadAssetAsync(latest.id);
    auto life = LifeToken();
    load.OnCompleted([this, life, handle, loading, count, notFound, placed = std::move(placed),
                      finally = std::move(finally)](AsyncHandle h) {
        // The life test must stay on the left, since the count is read through `this`.
        if (!Alive(life) || (this->*loading).count != count) {
            h.Release();
            return;
        }
        (this->*handle).Release();
        this->*handle = h;
        auto item = h.Asset<Item>();
        if (h.Status() != AsyncStatus::Succeeded || !item) {
            (this->*handle).Release();
            // The model in place stays. The Loading record keeps the failed id, so
            // ShowLoadedRecord does not ask for the same item again.
            Log::Error(notFound);
        } else {
            placed(*item);
        }
        if (finally) finally();
    });
}

void SetUpSelectedPlayerModel::LoadNitroModel() {
    LoadItem<CustomizationItemSO>(NITRO_KEY, NITRO_DEFAULT, &SetUpSelectedPlayerModel::_nitroHandle,
                                  &SetUpSelectedPlayerModel::_nitroLoading, "Nitro not found",
                                  [this](const CustomizationItemSO& nitro) {
                                      ReplaceNitroModel(nitro);
                                      // Read after the replace. If the item had no template this
                                      // is still the earlier effect, and listeners may also
                                      // receive null.
                                      ParticleSystem* effect = currentSpawnedNitroEffect
                                                                   ? currentSpawnedNitroEffect->GetComponentInChildren<ParticleSystem>(true)
                                                                   : nullptr;
                                      onNitroModelLoaded.Invoke(effect);
                                  });
}

void SetUpSelectedPlayerModel::LoadDriverModel(std::function<void()> onDriverModelLoaded) {
    LoadItem<CustomizationItemSO>(DRIVER_KEY, DRIVER_DEFAULT, &SetUpSelectedPlayerModel::_driverHandle,
                                  &SetUpSelectedPlayerModel::_driverLoading, "Driver not found",
                                  [this](const CustomizationItemSO& driver) {
                                      // Must come before HookUpRagdoll, which looks for the
                                      // ragdoll on the model just placed.
                                      ReplaceDriverModel(driver);
                                      HookUpRagdoll();
                                  },
                                  std::move(onDriverModelLoaded));
}

void SetUpSelectedPlayerModel::LoadBikeModel() {
    LoadItem<BikeSO>(BIKE_KEY, BIKE_DEFAULT, &SetUpSelectedPlayerModel::_bikeHandle, &SetUpSelectedPlayerModel::_bikeLoading,
                     "Bike not found", [this](const BikeSO& bike) {
        ReplaceBikeModel(bike);
        // Raised only for a loaded bike; a direct call of ReplaceBikeModel reports no boost time.
        onBikeModelLoaded.Invoke(BoostTimeFor(bike));
    });
}

void SetUpSelectedPlayerModel::ReplaceBikeModel(const BikeSO& bike) {
    PutInPlace(currentSpawnedBikeModel, bike.ItemTemplate(), parentOfBikeModel, "Bike '" + bike.ID() + "'");
    PlaceTarget(leftArmPositionConstraint, bike.LeftArmLocalOffset());
    PlaceTarget(rightArmPositionConstraint, MirrorX(bike.LeftArmLocalOffset()));
    PlaceTarget(leftLegPositionConstraint, bike.LeftLegLocalOffset());
    PlaceTarget(rightLegPositionConstraint, MirrorX(bike.LeftLegLocalOffset()));
    if (plate) plate->transform().SetLocalPosition(bike.PlateLocalPosition());
}

void SetUpSelectedPlayerModel::ReplaceDriverModel(const CustomizationItemSO& driver) {
    GameObject* model =
        PutInPlace(currentSpawnedDriverModel, driver.ItemTemplate(), parentOfDriverModel, "Driver '" + driver.ID() + "'");
    // With no new model the constraints keep the bones of the driver still in place.
    if (!model) return;
    // Bones by name, in hierarchy order: a later one of the same name wins.
    model->ForEachInHierarchy([this](GameObject& go) {
        // The walk covers the new copy only, so bones of the model just destroyed cannot be
        // picked.
        if (!go.ActiveInHierarchy()) return;
        const std::string& name = go.Name();
        if (name == "Spine1")
            Bind(spineRotationConstraint, go.transform(), false);
        else if (name == "Arm1Left")
            Bind(leftArmPositionConstraint, go.transform(), false);
        else if (name == "Arm1Right")
            Bind(rightArmPositionConstraint, go.transform(), false);
        else if (name == "Leg1Left")
            Bind(leftLegPositionConstraint, go.transform(), true);
        else if (name == "Leg1Right")
            Bind(rightLegPositionConstraint, go.transform(), true);
    });
    // Both follow the walk, when the constraints already point at the new bones.
    if (rigBuilder) rigBuilder->Build();
    if (rigAnimator) rigAnimator->Rebind();
}

void SetUpSelectedPlayerModel::ReplaceNitroModel(const CustomizationItemSO& nitro) {
    GameObject* effect =
        PutInPlace(currentSpawnedNitroEffect, nitro.ItemTemplate(), parentOfNitroEffect, "Nitro '" + nitro.ID() + "'");
    if (!effect || !nitroPlaysAtOnce) return;
    if (auto* particles = effect->GetComponentInChildren<ParticleSystem>(true)) particles->Play();
}

void SetUpSelectedPlayerModel::HookUpRagdoll() {
    // A driver that the loaded record put in place of the first one in the run needs its own
    // listeners (the first ones end with the first driver).
    if (_ragdollHookedUp && !_driverReloaded) return;
    // The rider's damage component reports death and revive; a scene without one (the garage) has no
    // ragdoll to switch.
    if (!takeDamage) {
        Log::Warning("TakeDamage not found");
        return;
    }
    auto* ragdoll = currentSpawnedDriverModel ? currentSpawnedDriverModel->GetComponent<Movement::RagdollController>() : nullptr;
    if (!ragdoll) {
        Log::Warning("RagdollController not found");
        return;
    }
    // Set only once a ragdoll is found, so a failed attempt leaves the next driver load free to
    // try again.
    _ragdollHookedUp = true;
    _driverReloaded = false;
    // The listeners outlive neither the ragdoll nor the rig's parts they reach.
    Movement::RagdollController* r = ragdoll;
    // The listeners hold the ragdoll and its token rather than `this`, so they do not depend on
    // this component.
    const auto life = ragdoll->LifeToken();
    Animator* animator = rigAnimator;
    Rig* weighted = rig;
    const auto animatorLife = animator ? animator->LifeToken() : std::weak_ptr<const void>();
    const auto rigLife = weighted ? weighted->LifeToken() : std::weak_ptr<const void>();
    auto animatorOn = [animator, animatorLife](bool on) {
        if (animator && Alive(animatorLife)) animator->SetEnabled(on);
    };
    auto rigWeight = [weighted, rigLife](float w) {
        if (weighted && Alive(rigLife)) weighted->SetWeight(w);
    };
    takeDamage->onPlayerDying.AddListener([r, life] { if (Alive(life)) r->SetRagdollActive(true); });
    takeDamage->onPlayerDying.AddListener([r, life] { if (Alive(life)) r->LaunchRagdollUp(); });
    // After a driver reload the animator and rig listeners exist twice; setting the same value
    // again changes nothing.
    takeDamage->onPlayerDying.AddListener([animatorOn] { animatorOn(false); });
    takeDamage->onPlayerDying.AddListener([rigWeight] { rigWeight(0); });
    takeDamage->onRevive.AddListener([r, life] { if (Alive(life)) r->SetRagdollActive(false); });
    takeDamage->onRevive.AddListener([r, life] { if (Alive(life)) r->ResetRagdollAnimation(); });
    // Held back until the revive completes, as an animator switched on at onRevive would pose the
    // bones still being eased back.
    takeDamage->onReviveComplete.AddListener([animatorOn] { animatorOn(true); });
    takeDamage->onReviveComplete.AddListener([rigWeight] { rigWeight(1); });
}

} // namespace Tolvan::CharacterCustomization
