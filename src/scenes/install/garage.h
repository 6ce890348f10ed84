#pragma once
// The garage: the room, the stand with the preview rider that a drag turns, the camera on it, and
// the garage screen over it.
#include "platform/scene.h"
#include "platform/ui/ui_layout.h"

namespace Tolvan::Scenes {

void InstallGarage(Platform::Scene& scene);
// Every element of "ui/garage" that the garage screen's code binds.
const Platform::UI::LayoutPaths& GarageLayoutPaths();
// The next garage opens at its shop tab (the menu's shop button).
void OpenGarageAtShop();

} // namespace Tolvan::Scenes
