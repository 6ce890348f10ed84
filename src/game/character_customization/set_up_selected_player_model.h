#pragma once
// Puts the rider together from the three selected customization items, in the run and in the garage
// preview: the bike model, the driver model (bound to the rig that keeps hands on the bars and feet
// on the pegs) and the nitro trail; places the licence plate with the player's text; reports the
// bike's boost time and the nitro effect; and connects the driver's ragdoll to death and revive.
#include <functional>
#include <memory>
#include <string>

#include "game/character_customization/bike_so.h"
#include "game/character_customization/customization_item_so.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/progress/player_data_so.h"
#include "platform/assets/assets.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::Platform {
class Animator;
class ParticleSystem;
class PositionConstraint;
class Rig;
class RigBuilder;
class RotationConstraint;
class TextMesh;
} // namespace Tolvan::Platform

namespace Tolvan::PowerUps::Shield {
class TakeDamage;
}

namespace Tolvan::CharacterCustomization {

class SetUpSelectedPlayerModel : public Platform::Component {
public:
    static constexpr const char* DRIVER_KEY = "DriverId";
    static constexpr const char* DRIVER_DEFAULT = "ninja_lead";
    static constexpr const char* BIKE_KEY = "BikeId";
    static constexpr const char* BIKE_DEFAULT = "lead_normal";
    static constexpr const char* NITRO_KEY = "NitroId";
    static constexpr const char* NITRO_DEFAULT = "nitro_blue";

    // Driver.
    Platform::GameObject* parentOfDriverModel = nullptr;
    Platform::GameObject* currentSpawnedDriverModel = nullptr; // a stand-by model until the first replace
    Platform::Animator* rigAnimator = nullptr;                 // off while the ragdoll is active
    PowerUps::Shield::TakeDamage* takeDamage = nullptr;        // the run's rider; none in the garage
    // Bike.
    Platform::GameObject* parentOfBikeModel = nullptr;
    Platform::GameObject* currentSpawnedBikeModel = nullptr;
    Platform::Hook<float> onBikeModelLoaded; // the bike's total boost time, seconds
    // Nitro.
    Platform::GameObject* parentOfNitroEffect = nullptr;
    Platform::GameObject* currentSpawnedNitroEffect = nullptr;
    bool nitroPlaysAtOnce = false; // the garage preview plays the trail as soon as it is placed
    Platform::Hook<Platform::ParticleSystem*> onNitroModelLoaded;
    // Plate.
    Platform::TextMesh* plateNumberLine1 = nullptr;
    Platform::TextMesh* plateNumberLine2 = nullptr;
    Platform::GameObject* plate = nullptr;
    // Rig.
    Platform::RotationConstraint* spineRotationConstraint = nullptr;
    Platform::PositionConstraint* leftArmPositionConstraint = nullptr;
    Platform::PositionConstraint* rightArmPositionConstraint = nullptr;
    Platform::PositionConstraint* leftLegPositionConstraint = nullptr;
    Platform::PositionConstraint* rightLegPositionConstraint = nullptr;
    Platform::RigBuilder* rigBuilder = nullptr;
    Platform::Rig* rig = nullptr;

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    // Raised once the player's record has loaded; until then the record is a stand-in, which settles
    // no selection for good. None: the record is the loaded one.
    std::shared_ptr<SimpleEventChannel> playerDataLoadedChannel;

    void Fields(Platform::FieldList& f) override;

    // Swap a category's model in place (the garage tabs call these while browsing).
    void ReplaceBikeModel(const BikeSO& bike);
    void ReplaceDriverModel(const CustomizationItemSO& driver);
    void ReplaceNitroModel(const CustomizationItemSO& nitro);

    // The id to load for a category: the stored selection when the player owns it; otherwise the
    // default, which is written back to the preference store once the record has loaded (a stand-in
    // record may not yet know the item is owned).
    std::string GetModelID(const std::string& key, const std::string& defaultId) const;
    void LoadNitroModel();
    void LoadDriverModel(std::function<void()> onDriverModelLoaded = {});
    void LoadBikeModel();

    // The record has loaded (or loaded again): the plate shows its lines, and a category whose
    // selection it settles differently from the model in place is loaded again.
    void ShowLoadedRecord();

    // Joins the placed driver's ragdoll to the rider's death and revive, once for the component's
    // life (a driver placed later binds nothing new): dying turns the ragdoll on, launches it and
    // lets go of the rig; a revive turns it off and eases the bones back; the revive's end gives the
    // rig back. Runs after every successful driver load; a driver loaded again for the loaded record
    // is joined too.
    void HookUpRagdoll();
    bool RagdollHookedUp() const { return _ragdollHookedUp; }

    // The boost a bike gives at the upgrade level the record holds for it.
    float BoostTimeFor(const BikeSO& bike) const;

    void Start() override;
    // Shows the record's plate lines (again, when a load replaced the record after the start).
    void ShowPlate();
    void OnDestroy() override;

private:
    // A category's latest load: the id asked for, and a count that tells a superseded load's
    // completion from the latest one's.
    struct Loading {
        std::string id;
        uint64_t count = 0;
    };
    // Loads the selected item of a category by its address and keeps the load in `handle`; `placed`
    // runs on success, `finally` after success or failure. Only the latest load of a category places
    // its item.
    template <class Item>
    void LoadItem(const char* key, const char* defaultId, Platform::AsyncHandle SetUpSelectedPlayerModel::*handle,
                  Loading SetUpSelectedPlayerModel::*loading, const char* notFound, std::function<void(const Item&)> placed,
                  std::function<void()> finally = {});
    bool RecordLoaded() const { return !playerDataLoadedChannel || playerDataLoadedChannel->RaiseCount() > 0; }
    bool _ragdollHookedUp = false;
    bool _driverReloaded = false; // the record asked for another driver than the one first loaded
    Loading _driverLoading, _bikeLoading, _nitroLoading;
    Platform::AsyncHandle _driverHandle;
    Platform::AsyncHandle _bikeHandle;
    Platform::AsyncHandle _nitroHandle;
};

} // namespace Tolvan::CharacterCustomization
