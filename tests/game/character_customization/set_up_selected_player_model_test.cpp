// The rider put together from the stored selection: fallbacks to the defaults, the rig bound to the
// new driver's bones, per-bike targets and plate, the boost time and the nitro effect reported.
#include <gtest/gtest.h>

#include <optional>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/event_channels/simple_event_channel.h"
#include "garage_fixture.h"
#include "platform/animation/position_constraint.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/render/text_mesh.h"
#include "scenes/install/player_model.h"
#include "scenes/install/run_flow.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::CharacterCustomization;
using namespace Tolvan::Platform;

namespace {

struct Rider : GarageTest::GarageFixture {
    GameObject* root = nullptr;
    SetUpSelectedPlayerModel* model = nullptr;
    std::optional<float> boostTime;
    ParticleSystem* nitro = nullptr;
    std::shared_ptr<SimpleEventChannel> loaded;

    // Builds the rider and lets the three loads finish. The record these cases give is the loaded one.
    void Assemble() {
        loaded = Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel);
        loaded->RaiseEvent();
        root = GameObject::Create("Player", world);
        root->SetActive(false);
        GameObject* visual = GameObject::Create("Visual", root->transform());
        model = Scenes::InstallPlayerModel(visual->transform(), record);
        model->onBikeModelLoaded.AddListener([this](float t) { boostTime = t; });
        model->onNitroModelLoaded.AddListener([this](ParticleSystem* p) { nitro = p; });
        root->SetActive(true);
        Frames(4);
    }
    // The item a placed copy was made from (copies carry their template's name and "(Clone)").
    static std::string Shown(GameObject* current) {
        if (!current) return "(none)";
        std::string name = current->Name();
        if (auto p = name.find("(Clone)"); p != std::string::npos) name.erase(p);
        return name;
    }
};

TEST_F(Rider, ANewPlayerRidesTheDefaults) {
    Assemble();
    EXPECT_EQ(Shown(model->currentSpawnedBikeModel), "Lead");
    EXPECT_EQ(Shown(model->currentSpawnedDriverModel), "Ninja");
    EXPECT_EQ(Shown(model->currentSpawnedNitroEffect), "nitro_blue");
    ASSERT_TRUE(boostTime.has_value());
    EXPECT_EQ(*boostTime, 3.0f);
    ASSERT_NE(nitro, nullptr);
    EXPECT_FALSE(nitro->IsPlaying()); // the run plays it on a boost
    EXPECT_EQ(model->plateNumberLine1->Text(), record->playerData.plateNumberLine1);
    EXPECT_EQ(model->plateNumberLine2->Text(), record->playerData.plateNumberLine2);
}

TEST_F(Rider, AnUnownedSelectionLoadsTheDefaultAndWritesItBack) {
    Prefs::SetString("BikeId", "golden_comet"); // not bought
    Prefs::SetString("DriverId", "blue_racer");  // bought
    Own("blue_racer");
    Assemble();
    EXPECT_EQ(Shown(model->currentSpawnedBikeModel), "Lead");
    EXPECT_EQ(Prefs::GetString("BikeId"), "lead_normal");
    EXPECT_EQ(Shown(model->currentSpawnedDriverModel), "Racer");
    EXPECT_EQ(Prefs::GetString("DriverId"), "blue_racer");
    // Written to disk at once: a fresh read of the file sees it.
    Prefs::Open(prefsDir / "prefs.json");
    EXPECT_EQ(Prefs::GetString("BikeId"), "lead_normal");
}

TEST_F(Rider, ASelectionAlreadyStoredIsNotWrittenAgainWhenTheRiderIsBuiltAgain) {
    // A new player owns none of the defaults: the first build stores them, once.
    Assemble();
    const auto file = prefsDir / "prefs.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(Prefs::GetString("BikeId"), "lead_normal");
    std::filesystem::remove(file);
    Destroy(root);
    Frames();
    // Every retry builds the rider again: the stored choice stands and the disk is left alone.
    Assemble();
    EXPECT_EQ(Shown(model->currentSpawnedBikeModel), "Lead");
    EXPECT_EQ(Shown(model->currentSpawnedDriverModel), "Ninja");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Rider, TheBoostTimeIncludesTheBikesUpgradeLevel) {
    // street_viper: 3.5 s and [1, 2, 3, 5] extra; level 1 gives 5.5 s.
    Own("street_viper");
    Prefs::SetString("BikeId", "street_viper");
    record->playerData.bikes["street_viper"] = 1;
    Assemble();
    ASSERT_TRUE(boostTime.has_value());
    EXPECT_FLOAT_EQ(*boostTime, 5.5f);
}

TEST_F(Rider, ABikePlacesTheTargetsMirroredAndThePlate) {
    Assemble();
    auto bike = std::make_shared<BikeSO>();
    bike->id = "test_bike";
    bike->itemTemplate = PrefabReference("garage/bikes/street_viper");
    bike->leftArmLocalOffset = {0.3f, 1.1f, 0.5f};
    bike->leftLegLocalOffset = {-0.2f, 0.4f, -0.1f};
    bike->plateLocalPosition = {0, 0.7f, -0.9f};
    GameObject* before = model->currentSpawnedBikeModel;
    model->ReplaceBikeModel(*bike);
    EXPECT_EQ(model->leftArmPositionConstraint->transform().LocalPosition(), glm::vec3(0.3f, 1.1f, 0.5f));
    EXPECT_EQ(model->rightArmPositionConstraint->transform().LocalPosition(), glm::vec3(-0.3f, 1.1f, 0.5f));
    EXPECT_EQ(model->leftLegPositionConstraint->transform().LocalPosition(), glm::vec3(-0.2f, 0.4f, -0.1f));
    EXPECT_EQ(model->rightLegPositionConstraint->transform().LocalPosition(), glm::vec3(0.2f, 0.4f, -0.1f));
    EXPECT_EQ(model->plate->transform().LocalPosition(), glm::vec3(0, 0.7f, -0.9f));
    // One bike remains under its parent from the end of the frame on.
    Frames();
    EXPECT_NE(model->currentSpawnedBikeModel, before);
    EXPECT_EQ(model->parentOfBikeModel->transform().ChildCount(), 1u);
}

TEST_F(Rider, TheRigHoldsTheNewDriversHandsOnTheBarsAndFeetOnThePegs) {
    Assemble();
    auto* leftArm = model->leftArmPositionConstraint;
    ASSERT_NE(leftArm->constrainedObject, nullptr);
    EXPECT_EQ(leftArm->constrainedObject->gameObject().Name(), "Arm1Left");
    EXPECT_TRUE(leftArm->constrainedObject->IsChildOf(model->currentSpawnedDriverModel->transform()));
    EXPECT_EQ(model->spineRotationConstraint->constrainedObject->gameObject().Name(), "Spine1");
    EXPECT_TRUE(model->leftLegPositionConstraint->gameObject().ActiveSelf());
    Frames(2);
    // Every hand and foot reaches its target on the default bike.
    for (PositionConstraint* c : {model->leftArmPositionConstraint, model->rightArmPositionConstraint,
                                  model->leftLegPositionConstraint, model->rightLegPositionConstraint}) {
        SCOPED_TRACE(c->gameObject().Name());
        ASSERT_NE(c->Tip(), nullptr);
        EXPECT_LT(glm::distance(c->Tip()->Position(), c->transform().Position()), 0.01f);
    }

    // Browsing another driver rebinds the rig to the new bones.
    AsyncHandle h = Assets::LoadAssetAsync("desert_fox");
    Frames();
    model->ReplaceDriverModel(*h.Asset<CustomizationItemSO>());
    Frames(2);
    EXPECT_EQ(Shown(model->currentSpawnedDriverModel), "Fox");
    EXPECT_TRUE(leftArm->constrainedObject->IsChildOf(model->currentSpawnedDriverModel->transform()));
    EXPECT_LT(glm::distance(leftArm->Tip()->Position(), leftArm->transform().Position()), 0.01f);
    h.Release();
}

TEST_F(Rider, ADriverWithoutLegsLeavesTheLegTargetsAsTheyWere) {
    Assemble();
    // A driver whose bones lack the legs, into a fresh rider whose leg targets are still off.
    AssetEntry e;
    e.address = "garage/drivers/legless";
    e.type = "prefab";
    e.data = {{"address", e.address}, {"type", "prefab"},
              {"root", {{"name", "Legless"}, {"children", {{{"name", "Spine1"}}, {{"name", "Arm1Left"}}}}}}};
    AssetRegistry::Get().Add(e);
    auto legless = std::make_shared<CustomizationItemSO>();
    legless->id = "legless";
    legless->itemTemplate = PrefabReference("garage/drivers/legless");
    GameObject* visual = GameObject::Create("Visual2", world);
    auto* fresh = Scenes::InstallPlayerModel(visual->transform(), record);
    fresh->ReplaceDriverModel(*legless);
    EXPECT_FALSE(fresh->leftLegPositionConstraint->gameObject().ActiveSelf());
    EXPECT_EQ(fresh->leftLegPositionConstraint->constrainedObject, nullptr);
    EXPECT_EQ(fresh->leftArmPositionConstraint->constrainedObject->gameObject().Name(), "Arm1Left");
}

TEST_F(Rider, MissingItemsLogTheirErrorsAndTheBikeStillLoads) {
    ExpectLoggedErrors expect{"Driver not found", "Nitro not found", "No asset for key 'gone_"};
    // Owned in the record but not in the catalogue, as after content was removed.
    Own("gone_driver");
    Own("gone_nitro");
    Prefs::SetString("DriverId", "gone_driver");
    Prefs::SetString("NitroId", "gone_nitro");
    LogCapture log;
    Assemble();
    EXPECT_EQ(log.Count(LogLevel::Error, "Driver not found"), 1);
    EXPECT_EQ(log.Count(LogLevel::Error, "Nitro not found"), 1);
    EXPECT_EQ(model->currentSpawnedDriverModel, nullptr);
    EXPECT_EQ(Shown(model->currentSpawnedBikeModel), "Lead");
    EXPECT_TRUE(boostTime.has_value());
}

TEST_F(Rider, TheGaragePreviewPlaysTheTrailAtOnce) {
    GameObject* visual = GameObject::Create("Preview", world);
    visual->SetActive(false);
    model = Scenes::InstallPlayerModel(visual->transform(), record, {.nitroPlaysAtOnce = true});
    visual->SetActive(true);
    Frames(4);
    auto* effect = model->currentSpawnedNitroEffect->GetComponentInChildren<ParticleSystem>(true);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->IsPlaying());
}

} // namespace
