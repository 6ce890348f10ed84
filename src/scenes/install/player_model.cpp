/*
 * Builds the object tree of the rider under one transform and hands its parts to a single
 * component, which later puts the selected models into them. The constraints hang under one rig
 * object, and that rig is the builder's only layer. The player record reaches the component
 * directly and again through the loaded channel, whose event makes it show the record. In a run
 * the component's load events also feed the kart, and the kart's boost events drive whichever
 * nitro trail was loaded last.
 */
#include "scenes/install/player_model.h"

#include "game/event_channels/event_subscribers.h"
#include "game/movement/kart_controller.h"
#include "platform/animation/animator.h"
#include "platform/animation/position_constraint.h"
#include "platform/animation/rig.h"
#include "platform/animation/rig_builder.h"
#include "platform/animation/rotation_constraint.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/particles/particle_system.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/text_mesh.h"
#include "scenes/install/run_flow.h"

namespace Tolvan::Scenes {

using namespace Platform;
using CharacterCustomization::SetUpSelectedPlayerModel;

namespace {

constexpr float SPINE_LEAN = 50.0f;           // degrees forward over the tank
constexpr float PLATE_CHARACTER_SIZE = 0.0055f; // six characters fill the plate's width
const glm::vec3 NITRO_EXHAUST{0, 0.55f, -0.95f};

// The active state is set before the constraint is added, so the constraint of an inactive target
// starts out on an inactive object.
PositionConstraint* Target(const char* name, Transform& rig, bool active) {
    GameObject* go = GameObject::Create(name, rig);
    go->SetActive(active);
    return go->AddComponent<PositionConstraint>();
}

TextMesh* PlateLine(const char* name, Transform& plate, float y) {
    GameObject* go = GameObject::Create(name, plate);
    go->transform().SetLocalPosition({0, y, -0.006f});
    auto* text = go->AddComponent<TextMesh>();
    text->characterSize = PLATE_CHARACTER_SIZE;
    text->depth = 0.004f;
    return text;
}

// The run's side: the bike's boost time reaches the bike controller, and the nitro trail burns
// while it boosts.
void WireToRide(SetUpSelectedPlayerModel& model, Movement::KartController& kart) {
    model.onBikeModelLoaded.AddListener(&kart, &Movement::KartController::SetBoostTime);
    // The trail can be destroyed while the kart still holds its listeners, so the pointer is kept
    // with the effect's life token. Live() gives null before the first load, after a null load and
    // once the effect is gone.
    struct Trail {
        ParticleSystem* effect = nullptr;
        std::weak_ptr<const void> life;
        ParticleSystem* Live() const { return effect && Alive(life) ? effect : nullptr; }
    };
    // The three listeners below capture this one record by value, so it outlives the function and
    // a newly loaded trail is seen by both boost listeners.
    auto trail = std::make_shared<Trail>();
    model.onNitroModelLoaded.AddListener([trail](ParticleSystem* effect) {
        trail->effect = effect;
        trail->life = effect ? effect->LifeToken() : std::weak_ptr<const void>();
    });
    // The trail is looked up at the moment of the boost, not at wiring time, so a boost before any
    // trail is loaded simply shows none.
    kart.onBoost.AddListener([trail] {
        if (auto* e = trail->Live()) e->Play();
    });
    kart.onBoostComplete.AddListener([trail] {
        if (auto* e = trail->Live()) e->Stop();
    });
}

} // namespace

// The component's fields are filled after it is added, so the rider has to stay inactive until
// this returns. The returned component belongs to the object of `visual`, not to the caller.
SetUpSelectedPlayerModel* InstallPlayerModel(Transform& visual, std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData,
                                             const PlayerModelOptions& options) {
    GameObject* bikeParent = GameObject::Create("BikeParent", visual);
    GameObject* driverParent = GameObject::Create("DriverParent", visual);
    GameObject* nitroParent = GameObject::Create("NitroParent", visual);
    nitroParent->transform().SetLocalPosition(NITRO_EXHAUST);

    auto* animator = driverParent->AddComponent<Animator>();
    animator->clip = Assets::Shared<AnimationClip>("animations/riding_pose");
    auto* builder = driverParent->AddComponent<RigBuilder>();
    GameObject* rigObject = GameObject::Create("Rig", driverParent->transform());
    auto* rig = rigObject->AddComponent<Rig>();
    builder->layers = {rig};
    GameObject* spineBend = GameObject::Create("SpineBend", rigObject->transform());
    // The lean is the rotation of this helper object about its x axis; the constraint on the same
    // object is what the model component receives as its spine constraint.
    spineBend->transform().SetLocalEulerAngles({SPINE_LEAN, 0, 0});
    auto* spine = spineBend->AddComponent<RotationConstraint>();

    GameObject* plate = GameObject::Create("Plate", visual);
    plate->AddComponent<MeshRenderer>()->model = "models/licence_plate";

    auto* model = visual.gameObject().AddComponent<SetUpSelectedPlayerModel>();
    model->parentOfDriverModel = driverParent;
    model->rigAnimator = animator;
    model->parentOfBikeModel = bikeParent;
    model->parentOfNitroEffect = nitroParent;
    model->nitroPlaysAtOnce = options.nitroPlaysAtOnce;
    model->plate = plate;
    model->plateNumberLine1 = PlateLine("Line1", plate->transform(), 0.026f);
    model->plateNumberLine2 = PlateLine("Line2", plate->transform(), -0.026f);
    model->spineRotationConstraint = spine;
    model->leftArmPositionConstraint = Target("LeftArmTarget", rigObject->transform(), true);
    model->rightArmPositionConstraint = Target("RightArmTarget", rigObject->transform(), true);
    // The feet follow only once a driver with legs is bound.
    model->leftLegPositionConstraint = Target("LeftLegTarget", rigObject->transform(), false);
    model->rightLegPositionConstraint = Target("RightLegTarget", rigObject->transform(), false);
    model->rigBuilder = builder;
    model->rig = rig;
    model->playerDataSO = std::move(playerData);
    // The record may come after the rider is built (a slow connection, a record only the service
    // holds) or again (another account): the rider then shows its plate and selection.
    model->playerDataLoadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    GameObject* loaded = GameObject::Create("RecordLoaded", visual);
    // The subscriber's object is switched off while its channel and listener are set, and switched
    // on afterwards, so it never becomes active without a channel.
    loaded->SetActive(false);
    auto* onLoaded = loaded->AddComponent<SimpleEventSubscriber>();
    onLoaded->simpleEventChannel = model->playerDataLoadedChannel;
    onLoaded->onEventRaised.AddListener(model, &SetUpSelectedPlayerModel::ShowLoadedRecord);
    loaded->SetActive(true);
    // The garage preview passes no kart, so it gets no boost wiring.
    if (options.kart) WireToRide(*model, *options.kart);
    return model;
}

} // namespace Tolvan::Scenes
