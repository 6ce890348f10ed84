#pragma once
// The main menu's overlay: the layout "ui/main_menu" with the menu manager, the age gate, the
// leaderboard lists, the settings and the popups wired to their buttons; the ads start once the age
// gate is passed.
#include "platform/scene.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_layout.h"
#include "scenes/install/audio.h" // the volume channels

namespace Tolvan::Scenes {

void InstallMainMenu(Platform::Scene& scene);
// Every element of "ui/main_menu" that the menu's code binds.
const Platform::UI::LayoutPaths& MainMenuLayoutPaths();

// Moving a volume slider raises its channel with the new value (0 to 1).
void WireVolumeSliders(Platform::UI::Slider* sfx, Platform::UI::Slider* music);

void RegisterMainMenuTypes();

} // namespace Tolvan::Scenes
