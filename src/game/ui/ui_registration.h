#pragma once

namespace Tolvan::Menus {
// Registers the menu and HUD components for content files (screen layouts name them).
void RegisterMenuTypes();
} // namespace Tolvan::Menus
