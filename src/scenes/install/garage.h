#pragma once
// The garage: the room, the stand with the preview rider that a drag turns, the camera on it, and
// the garage screen over it.
#include "platform/scene.h"

namespace Tolvan::Scenes {

void InstallGarage(Platform::Scene& scene);
// The next garage opens at its shop tab (the menu's shop button).
void OpenGarageAtShop();

} // namespace Tolvan::Scenes
