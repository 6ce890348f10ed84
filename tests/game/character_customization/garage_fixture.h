/*
 * Prepares a world in which components can load real content: SetUp rescans the asset registry,
 * registers the scenes, installs assets and tweens, and opens an empty preference file. Tests then
 * mark items as owned, build buttons and step frames. The registry, the model library and the
 * preferences are shared by the whole process, so SetUp resets them before each test.
 */
#pragma once
// A world with the shipped content, a temporary preference file and a fresh player record: what the
// garage's and the rider's components need.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/prefs.h"
#include "platform/assets/model.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_factory.h"
#include "platform/world.h"
#include "scenes/scenes.h"

namespace GarageTest {

struct GarageFixture : ::testing::Test {
    Tolvan::Platform::World world;
    // SetUp does not hand this to anything. A test passes it to the components that need it.
    std::shared_ptr<Tolvan::Server::SaveLoad::PlayerDataSO> record =
        std::make_shared<Tolvan::Server::SaveLoad::PlayerDataSO>();
    std::filesystem::path prefsDir;

    void SetUp() override {
        using namespace Tolvan::Platform;
        // Entries from an earlier test in the same process would otherwise still be there.
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        ModelLibrary::Get().Clear();
        Tolvan::Scenes::RegisterAll();
        Assets::Install(world);
        Tweens::Install(world);
        prefsDir = std::filesystem::temp_directory_path() /
                   ("tolvan-garage-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
    }
    void TearDown() override {
        using namespace Tolvan::Platform;
        // Runs while the world still exists, as the member is destroyed only after TearDown.
        Assets::Shutdown();
        ModelLibrary::Get().Clear();
        std::filesystem::remove_all(prefsDir);
    }
    void Frames(int n = 1) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    // Marks the item in the record in memory. Repeating it for the same id changes nothing.
    void Own(const std::string& id) { record->playerData.nonConsumableItems[id] = true; }
    // A game button as the layouts make it: a background image with a child label "Text".
    static Tolvan::Menus::CustomButton* MakeButton(const std::string& name, Tolvan::Platform::Transform& parent,
                                                   const std::string& label) {
        using namespace Tolvan::Platform;
        UI::Image* back = UI::CreateImage(name, parent);
        UI::CreateText("Text", back->transform(), label);
        // Added last, so the image and its label are in place when the button joins them.
        return back->gameObject().AddComponent<Tolvan::Menus::CustomButton>();
    }
};

} // namespace GarageTest
