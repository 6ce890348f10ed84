// Moving-obstacle and rival-rider templates built in code for the tests, with the structure the
// traffic levels rely on.
#pragma once
#include "game/obstacle/moving_to_player/moving_obstacle_path.h"
#include "game/obstacle/moving_to_player/moving_obstacle_straight.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_behavior.h"
#include "game/obstacle/racing_boy/racing_boy_controller.h"
#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/mesh_renderer.h"

namespace ObstacleTest {

using namespace Tolvan;
using namespace Tolvan::Platform;

// Root "Mover" at the obstacle's lane; child 0 "Point" (the intersection point) `ahead` in front;
// child 1 "Obstacle", the moving part, with a trigger volume reaching `reach` back toward the rider.
inline GameObject* StraightMover(World& world, Transform* parent = nullptr, float ahead = 20.0f, float reach = 40.0f) {
    GameObject* root = parent ? GameObject::Create("Mover", *parent) : GameObject::Create("Mover", world);
    root->SetActive(false);
    GameObject* point = GameObject::Create("Point", root->transform());
    point->transform().SetLocalPosition({0, 0, ahead});
    GameObject* moving = GameObject::Create("Obstacle", root->transform());
    moving->SetLayer(Layers::NameToLayer("Trigger"));
    auto* trigger = moving->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetCenter({0, 1, -reach / 2});
    trigger->SetSize({12, 2, reach});
    moving->AddComponent<Obstacle::MovingToPlayer::MovingObstacleStraight>()->intersectionPoint = point;
    return root;
}

// A rival rider: root "Rival" with the ambush and its trigger volume, child "Bike" (hidden, frozen,
// on "Enemy" with tag "RacingBoy") with the physical bike, child "Sign" with the warning.
inline GameObject* Rival(World& world, Transform* parent = nullptr, const char* name = "Rival") {
    GameObject* root = parent ? GameObject::Create(name, *parent) : GameObject::Create(name, world);
    root->SetActive(false);
    root->SetLayer(Layers::NameToLayer("Trigger"));
    auto* trigger = root->AddComponent<BoxCollider>();
    trigger->SetIsTrigger(true);
    trigger->SetCenter({0, 1, 0});
    trigger->SetSize({14, 2, 2});
    auto* behavior = root->AddComponent<Obstacle::RacingBoy::RacingBoyBehavior>();

    GameObject* bike = GameObject::Create("Bike", root->transform());
    bike->SetActive(false);
    bike->SetLayer(Layers::NameToLayer("Enemy"));
    bike->SetTag("RacingBoy");
    auto* box = bike->AddComponent<BoxCollider>();
    box->SetCenter({0, 0.6f, 0});
    box->SetSize({0.6f, 1.0f, 1.8f});
    auto* body = bike->AddComponent<Rigidbody>();
    body->SetConstraints(kFreezeAll);
    body->SetUseGravity(false);
    auto* controller = bike->AddComponent<Obstacle::RacingBoy::RacingBoyController>();

    GameObject* sign = GameObject::Create("Sign", root->transform());
    sign->transform().SetLocalPosition({0, 2.5f, 13});
    sign->AddComponent<MeshRenderer>();
    auto* flashing = sign->AddComponent<Obstacle::RacingBoy::Flashing>();

    behavior->flashing = flashing;
    behavior->bike = bike;
    behavior->controller = controller;
    return root;
}

} // namespace ObstacleTest
