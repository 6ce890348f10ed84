#include "platform/game_object.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

void BuildMainMenu(Scene& scene) { GameObject::Create("MainMenu", &scene); }

void BuildGarage(Scene& scene) { GameObject::Create("Garage", &scene); }

} // namespace Tolvan::Scenes
