#include "scenes/garage_installer.h"

#include "game/server/save_load/player_data_so.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/render/mesh_renderer.h"
#include "scenes/player_model_installer.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

namespace {

const glm::vec3 CAMERA_AIM{0, 0.85f, 0};
const glm::vec3 CAMERA_OFFSET{2.4f, 0.9f, 3.3f}; // front right of the rider, a little above
constexpr float STAND_HEIGHT = 0.08f; // the turntable's top above the floor
constexpr float PREVIEW_YAW = -30.0f;             // the rider is seen three-quarters from the front

} // namespace

void InstallGarage(Scene& scene) {
    auto playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress);

    GameObject* room = GameObject::Create("Room", &scene);
    room->AddComponent<MeshRenderer>()->model = "models/garage_room";
    GameObject* stand = GameObject::Create("Stand", &scene);
    stand->transform().SetPosition({0, STAND_HEIGHT, 0});
    stand->AddComponent<MeshRenderer>()->model = "models/garage_stand";

    // The preview rider stands still on the turntable; the trail burns to show it off.
    GameObject* preview = GameObject::Create("Preview", stand->transform());
    preview->SetActive(false);
    preview->transform().SetLocalEulerAngles({0, PREVIEW_YAW, 0});
    InstallPlayerModel(preview->transform(), playerData, {.nitroPlaysAtOnce = true});
    preview->SetActive(true);

    GameObject::Create("CameraBrain", &scene)->AddComponent<CameraBrain>();
    GameObject* aim = GameObject::Create("CameraAim", &scene);
    aim->transform().SetPosition(CAMERA_AIM);
    auto* camera = GameObject::Create("GarageCamera", &scene)->AddComponent<VirtualCamera>();
    camera->follow = camera->lookAt = &aim->transform();
    camera->followBinding = FollowBinding::World;
    camera->followOffset = CAMERA_OFFSET;
    camera->damping = glm::vec3(0);
    camera->lens.fieldOfView = 40;
}

} // namespace Tolvan::Scenes
