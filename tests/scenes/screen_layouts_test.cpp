// The shipped screen layouts: every file under assets/ui/ builds without a warning, and the HUD's
// wiring finds every element it names.
#include <gtest/gtest.h>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/hud_installer.h"
#include "scenes/scenes.h"
#include "scenes/shipped_content_world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct ScreenLayouts : ShippedContentWorld {
    UI::EventSystem events{world};
};

TEST_F(ScreenLayouts, EveryShippedLayoutBuildsWithoutAWarning) {
    int layouts = 0;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        ++layouts;
        GameObject* root = UI::LoadLayout(e->address, *scene);
        ASSERT_NE(root, nullptr);
        world.Frame(1.0f / 60.0f);
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
    EXPECT_GE(layouts, 2);
    ExpectQuietLog();
}

TEST_F(ScreenLayouts, TheHudFindsEveryElementItWires) {
    Scenes::HudParts parts;
    ASSERT_NE(Scenes::InstallHud(*scene, parts), nullptr);
    world.Frame(1.0f / 60.0f);
    ExpectQuietLog();
}

} // namespace
