/*
 * Fills the registries for asset types, component types and scene builders in one call, each entry
 * under a string key. Types with a registration function of their own are added through it, the
 * rest directly here. The scene builders are only handed over as functions at the end; no scene is
 * built during the call.
 */
#include "scenes/install/main_menu.h"
#include "game/level/scene_loader.h"
#include "game/core/scene_object_pool.h"
#include "game/core/temp.h"
#include "game/event_channels/event_subscribers.h"
#include "game/event_channels/float_event_channel.h"
#include "platform/assets/assets.h"
#include "platform/sprite.h"
#include "scenes/scenes.h"
#include "game/core/start_signal.h"
#include "game/character_customization/character_customization_registration.h"
#include "game/utilities/utilities_registration.h"
#include "game/coin/coin_registration.h"
#include "game/core/origin_rebase.h"
#include "game/core/score_counter.h"
#include "game/curve/curve_registration.h"
#include "game/gem/gem_registration.h"
#include "game/level/level_registration.h"
#include "game/movement/movement_registration.h"
#include "game/obstacle/obstacle_registration.h"
#include "game/power_ups/power_up_registration.h"
#include "game/bonus_run/bonus_run_registration.h"
#include "game/core/scene_behaviours_registration.h"
#include "game/mystery_box/mystery_box_registration.h"
#include "game/vfx/vfx_registration.h"
#include "game/progress/player_data_registration.h"
#include "game/shader/curved_world.h"
#include "platform/animation/animation_registration.h"
#include "platform/physics/physics_registration.h"
#include "platform/render/register_render_types.h"
#include "platform/ui/ui_factory.h"
#include "game/audio/audio_registration.h"
#include "scenes/install/audio.h"
#include "game/autopilot/autopilot.h"
#include "game/ui/ui_registration.h"
#include "scenes/install/run_flow.h"
#include "game/movement/take_damage.h"

namespace Tolvan::Scenes {

using namespace Platform;

void RegisterAll() {
    // The channels are assets because several components share one through shared_ptr fields, such
    // as RunStarter::autoStartChannel and MenuStartInput::startGameEventChannel. Their subscribers
    // are components and go through the other template below.
    Asset::Register<Sprite>("Sprite");
    Asset::Register<SimpleEventChannel>("SimpleEventChannel");
    Asset::Register<FloatEventChannel>("FloatEventChannel");
    Asset::Register<ScoreIncreaseEventChannel>("ScoreIncreaseEventChannel");
    Asset::Register<PowerUpUpdateEventChannel>("PowerUpUpdateEventChannel");

    // Each key is a literal, not derived from the class: renaming a class leaves its key
    // unchanged, while editing the string changes the name under which the type is registered.
    Component::Register<Temp>("Temp");
    Component::Register<SceneLoader>("SceneLoader");
    Component::Register<SceneObjectPool>("SceneObjectPool");
    Component::Register<SimpleEventSubscriber>("SimpleEventSubscriber");
    Component::Register<ScoreIncreaseEventSubscriber>("ScoreIncreaseEventSubscriber");
    Component::Register<PowerUpUpdateEventSubscriber>("PowerUpUpdateEventSubscriber");
    Component::Register<StartSignal>("StartSignal");
    Component::Register<Autopilot>("Autopilot");
    // Adds RunStarter, MenuStartInput and FrontCrash; a new component in run_flow.cpp belongs in
    // that function, not in this list.
    RegisterRunFlowTypes();
    RegisterMainMenuTypes();
    PowerUps::Shield::RegisterTakeDamageType();

    RegisterPhysicsTypes();
    RegisterAnimationTypes();
    RegisterRenderTypes();
    UI::RegisterUIComponents();
    Menus::RegisterMenuTypes();
    RegisterRunScoreTypes();
    RegisterOriginRebaseType();
    Movement::RegisterMovementTypes();
    Shader::RegisterShaderTypes();
    PowerUps::RegisterPowerUpTypes();
    Mystery::RegisterMysteryBoxTypes();
    BonusRun::RegisterBonusRunTypes();
    Vfx::RegisterVfxTypes();
    RegisterSceneBehaviourTypes();
    Curve::RegisterCurveTypes();
    Coin::RegisterCoinTypes();
    Gem::RegisterGemTypes();
    Level::RegisterLevelTypes();
    Obstacle::RegisterObstacleTypes();
    Server::SaveLoad::RegisterSaveLoadTypes();
    Audio::RegisterAudioTypes();
    RegisterAudioSceneTypes();
    CharacterCustomization::RegisterCharacterCustomizationTypes();
    Utilities::RegisterUtilitiesTypes();

    // The key, not the function's name, identifies a scene: BuildMainMenu is registered as
    // "main_menu_ui".
    Assets::RegisterSceneBuilder("boot", BuildBoot);
    Assets::RegisterSceneBuilder("persistent", BuildPersistent);
    Assets::RegisterSceneBuilder("main_menu_ui", BuildMainMenu);
    // The staged call takes a builder that returns a Routine, so the work can be spread over
    // frames; the other four builders return void and finish in one call. BuildGameplay, the
    // whole-at-once form, is not the one registered.
    Assets::RegisterStagedSceneBuilder("gameplay", BuildGameplayInSteps);
    Assets::RegisterSceneBuilder("garage", BuildGarage);
}

} // namespace Tolvan::Scenes
