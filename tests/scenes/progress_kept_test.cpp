// The whole game online (the embedded service in a fresh data folder): every change to the record
// made in the menus and the garage is on the device's disk and in the service before anything else
// happens, so a game that is never closed properly (killed, the power gone) loses none of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/server/online_test_support.h"
#include "game/progress/player_data_so.h"
#include "game/server/save_load/saver.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/input_field.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_layout.h"
#include "scenes/scenes.h"
#include "support/game_world.h"
#include "support/screen_element.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using namespace Platform;
using json = nlohmann::ordered_json;

// The record in the device's copy as the disk holds it now (read past the background writer).
std::optional<PlayerData> CopyOnDisk(const fs::path& dataDir) {
    std::ifstream in(dataDir / OnlineServices::kLocalRecordFile);
    if (!in) return std::nullopt;
    const json j = json::parse(in, nullptr, false);
    if (!j.is_object() || !j.contains("record")) return std::nullopt;
    return Server::SaveLoad::FromJson(j["record"]);
}

// The game booted into its scenes against the embedded service of `dataDir`, headless.
class GameOnline {
public:
    explicit GameOnline(const fs::path& dataDir) {
        Prefs::Open(dataDir / "prefs.json");
        OnlineOptions online;
        online.dataDir = dataDir;
        online.headless = true;
        game = std::make_unique<Testing::GameWorld>(
            Testing::GameWorldOptions{.input = false, .screenWidth = 1920, .screenHeight = 1080, .online = online});
        world = game->world.get();
        events = game->events.get();
    }
    // The game's state is dropped as a killed process drops it: no end of the run, no save, no wait.
    ~GameOnline() {
        game.reset(); // the world's online services stop with it
    }
    bool PumpUntil(const std::function<bool()>& done, int frames = kFrameCap) {
        return OnlineTesting::PumpUntil(*world, done, frames);
    }
    static bool Shown(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        return go && go->ActiveInHierarchy();
    }
    bool WaitShown(const std::string& path) {
        return PumpUntil([&] { return Shown(path); });
    }
    void Click(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        ASSERT_TRUE(go && go->ActiveInHierarchy()) << path;
        const glm::vec2 at = go->GetComponent<UI::RectTransform>()->ScreenRect().Center();
        events->PointerDown(at);
        events->PointerUp(at);
        PumpFrames(*world, 24);
    }
    PlayerData& Record() { return Assets::Shared<PlayerDataSO>(Scenes::kPlayerDataAddress)->playerData; }
    bool SaverIdle() {
        Saver* saver = world->FindObjectOfType<Saver>();
        return saver && !saver->Busy();
    }

    LogCapture log;
    std::unique_ptr<Testing::GameWorld> game;
    World* world = nullptr;
    UI::EventSystem* events = nullptr;
};

#if TOLVAN_TEST_HAS_CLOUD
TEST(ProgressKept, EachChangeInTheMenusAndTheGarageIsOnDiskAndOnlineAtOnce) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    {
        // A new player who has 3,000 coins and 150 gems and never finished a run: the age gate asks.
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        first.Record().coinCount = 3000;
        first.Record().gemCount = 150;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }

    struct Step {
        const char* what;
        std::function<void(GameOnline&)> act;
        std::function<bool(const PlayerData&)> kept;
    };
    const std::vector<Step> steps = {
        {"the age gate",
         [](GameOnline& g) {
             ASSERT_TRUE(g.WaitShown("MainMenu/AgeGate/Panel/Confirm"));
             Testing::ScreenElement<UI::Slider>("MainMenu/AgeGate/Panel/AgeSlider").SetValue(31);
             g.Click("MainMenu/AgeGate/Panel/Confirm");
         },
         [](const PlayerData& r) { return r.age == 31; }},
        {"a head start from the shop",
         [](GameOnline& g) {
             ASSERT_TRUE(g.WaitShown("MainMenu/Buttons/Garage"));
             g.Click("MainMenu/Buttons/Garage");
             ASSERT_TRUE(g.WaitShown("GarageScreen/Tabs/ShopTab"));
             PumpFrames(*g.world, 30);
             g.Click("GarageScreen/Tabs/ShopTab");
             ASSERT_TRUE(g.WaitShown("GarageScreen/Shop/Utilities/Viewport/Content/head_start/Buy"));
             g.Click("GarageScreen/Shop/Utilities/Viewport/Content/head_start/Buy");
             g.Click("GarageScreen/PurchaseSuccessful/Box/Close");
         },
         [](const PlayerData& r) {
             return r.consumableItems.contains("head_start") && r.consumableItems.at("head_start") == 1 &&
                    r.coinCount <= 2500;
         }},
        {"the magnet's upgrade",
         [](GameOnline& g) { g.Click("GarageScreen/Shop/CoinMagnet/Buy"); },
         [](const PlayerData& r) { return r.powerUps.contains(PowerUps::PowerUpType::CoinMagnet) && r.coinCount < 2500; }},
        {"a saved plate",
         [](GameOnline& g) {
             g.Click("GarageScreen/Tabs/PlateTab");
             Testing::ScreenElement<UI::InputField>("GarageScreen/Plate/Line1").SetText("GO-1");
             g.Click("GarageScreen/Plate/Save");
         },
         [](const PlayerData& r) { return r.plateNumberLine1 == "GO-1" && r.gemCount == 50; }},
    };

    PlayerData last;
    {
        GameOnline game(device.Path());
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int sent = CountStartingWith(game.log, "Saved player data: ");
            step.act(game);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
            ASSERT_TRUE(step.kept(game.Record())) << "the change reached the record";
            EXPECT_TRUE(game.PumpUntil([&] {
                const auto copy = CopyOnDisk(device.Path());
                return copy && step.kept(*copy);
            }, 600)) << "the device's copy on disk holds the change";
            EXPECT_TRUE(game.PumpUntil([&] {
                return CountStartingWith(game.log, "Saved player data: ") > sent && game.SaverIdle();
            }, 600)) << "the change was sent to the service";
        }
        last = game.Record();
    } // dropped without closing

    OnlineRun next(device.Path());
    ASSERT_TRUE(next.WaitLoaded());
    ASSERT_FALSE(next.loader->HoldsOfflineStandIn());
    const std::optional<PlayerData> stored = next.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    for (const Step& step : steps) {
        EXPECT_TRUE(step.kept(*stored)) << step.what << " is stored by the service: " << ToJsonText(*stored);
        EXPECT_TRUE(step.kept(next.Record())) << step.what << " is what the next start plays with";
    }
    EXPECT_EQ(next.Record(), last);
}

// A device whose storage takes nothing more: the notice is on screen over the menu, and it goes
// once the copy can be written again.
TEST(ProgressKept, ThePlayerIsShownWhenProgressCannotBeKeptOnTheDevice) {
    ExpectLoggedErrors expect{"could not be kept on this device"};
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    // The copy's temporary file is a folder: no write of the copy can land.
    fs::create_directories(device.Path() / "player-data.json.tmp" / "in-the-way");
    GameOnline game(device.Path());
    ASSERT_TRUE(game.WaitShown("MainMenu/AgeGate/Panel/Confirm"));
    game.Click("MainMenu/AgeGate/Panel/Confirm");
    ASSERT_TRUE(game.WaitShown("ProgressNotice/Panel"));
    auto* text = &Testing::ScreenElement<UI::Text>("ProgressNotice/Panel/Text");
    EXPECT_NE(text->text.find("Progress cannot be kept on this device"), std::string::npos) << text->text;
    fs::remove_all(device.Path() / "player-data.json.tmp");
    EXPECT_TRUE(game.PumpUntil([] { return !GameOnline::Shown("ProgressNotice/Panel"); }, 1200));
    EXPECT_TRUE(CopyOnDisk(device.Path()).has_value());
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
