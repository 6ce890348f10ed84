// One session through the interface as a player plays it: from the menu into the garage, a bike
// that cannot be paid, then bought, selected and upgraded, a driver and a trail bought and
// selected, the plate edited and saved, a head start and the magnet's first level from the shop;
// back to the menu and a ride with all of it: the chosen models and plate, the head start and the
// upgraded boost.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <unistd.h>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/core/run_state_machine.h"
#include "game/movement/kart_controller.h"
#include "game/progress/player_data_so.h"
#include "game/utilities/display_utility.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/render/text_mesh.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/online_services.h"
#include "scenes/scenes.h"
#include "support/game_world.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct GarageSession : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tolvan-garage-session-" + std::to_string(::getpid()));
    std::unique_ptr<Testing::GameWorld> game;
    World* world = nullptr;
    UI::EventSystem* events = nullptr;

    void SetUp() override {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Prefs::Open(dir / "prefs.json");
        Server::SaveLoad::PlayerData start;
        start.highScore = 300; // a returning player: no age gate
        start.age = 30;
        start.coinCount = 9000;
        start.gemCount = 150;
        Scenes::OnlineOptions online;
        online.dataDir = dir;
        online.playerRecord = start;
        game = std::make_unique<Testing::GameWorld>(Testing::GameWorldOptions{
            .audio = false, .input = false, .screenWidth = 1920, .screenHeight = 1080, .online = online});
        world = game->world.get();
        events = game->events.get();
    }
    void TearDown() override {
        game.reset(); // the world's online services stop with it
        std::filesystem::remove_all(dir);
    }
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) world->Frame(1.0f / 60.0f);
    }
    bool WaitFor(const std::string& path, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (GameObject* go = UI::FindElement(path); go && go->ActiveInHierarchy()) return true;
            world->Frame(1.0f / 60.0f);
        }
        return false;
    }
    void Click(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        ASSERT_NE(go, nullptr) << path;
        const glm::vec2 at = go->GetComponent<UI::RectTransform>()->ScreenRect().Center();
        events->PointerDown(at);
        events->PointerUp(at);
        Run(0.4f);
    }
    void Key(SDL_Keycode key) {
        events->KeyDown(key);
        Run(0.1f);
    }
    std::string TextOf(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        auto* t = go ? go->GetComponent<UI::Text>() : nullptr;
        return t ? t->text : "(none)";
    }
    bool Shown(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        return go && go->ActiveInHierarchy();
    }
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> Record() {
        return Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress);
    }
    // The model a category shows, by the name its template gave the copy.
    static std::string Shown(GameObject* model) {
        if (!model) return "(none)";
        std::string name = model->Name();
        if (auto p = name.find("(Clone)"); p != std::string::npos) name.erase(p);
        return name;
    }
    // Buys the browsed item through the action button and selects it.
    void BuyAndSelect(const std::string& card) {
        Click(card);
        Click("GarageScreen/Action");
        ASSERT_TRUE(Shown("GarageScreen/PurchaseSuccessful")) << card;
        Click("GarageScreen/PurchaseSuccessful/Box/Close");
        Click("GarageScreen/Action");
        EXPECT_EQ(TextOf("GarageScreen/Action/Text"), "SELECTED") << card;
    }
};

TEST_F(GarageSession, BuyUpgradeAndRideWithIt) {
    const std::string list = "/List/Viewport/Content/";
    ASSERT_TRUE(WaitFor("MainMenu/Buttons/Garage", 10));
    Click("MainMenu/Buttons/Garage");
    ASSERT_TRUE(WaitFor("GarageScreen/Bikes", 10)) << "the garage opens from the menu";
    Run(0.5f);
    EXPECT_EQ(TextOf("GarageScreen/Coins"), "9,000");

    // 600 gems for the Comet, 150 held: the not-enough popup.
    Click("GarageScreen/Bikes" + list + "golden_comet/Press");
    Click("GarageScreen/Action");
    EXPECT_TRUE(Shown("GarageScreen/NotEnough"));
    Click("GarageScreen/NotEnough/Box/Close");
    EXPECT_FALSE(Record()->playerData.nonConsumableItems.contains("golden_comet"));

    BuyAndSelect("GarageScreen/Bikes" + list + "street_viper/Press");
    Click("GarageScreen/Upgrade");
    Click("GarageScreen/UpgradePanel/Box/Buy");
    EXPECT_EQ(TextOf("GarageScreen/UpgradePanel/Box/CurrentDuration"), "4.5s");
    Click("GarageScreen/UpgradePanel/Box/Close");
    Click("GarageScreen/Tabs/DriversTab");
    BuyAndSelect("GarageScreen/Drivers" + list + "blue_racer/Press");
    Click("GarageScreen/Tabs/NitroTab");
    BuyAndSelect("GarageScreen/Nitro" + list + "nitro_flame/Press");

    // The plate: two characters off the top line, saved for 100 gems.
    Click("GarageScreen/Tabs/PlateTab");
    Click("GarageScreen/Plate/Line1");
    Key(SDLK_BACKSPACE);
    Key(SDLK_BACKSPACE);
    Key(SDLK_RETURN);
    Click("GarageScreen/Plate/Save");
    EXPECT_EQ(Record()->playerData.plateNumberLine1, "14-");
    EXPECT_EQ(Record()->playerData.gemCount, 50);

    Click("GarageScreen/Tabs/ShopTab");
    Click("GarageScreen/Shop/Utilities/Viewport/Content/head_start/Buy");
    Click("GarageScreen/PurchaseSuccessful/Box/Close");
    Click("GarageScreen/Shop/CoinMagnet/Buy");
    const auto& record = Record()->playerData;
    EXPECT_EQ(record.consumableItems.at("head_start"), 1);
    ASSERT_TRUE(record.powerUps.contains(PowerUps::PowerUpType::CoinMagnet));
    // 9,000 − 2,500 bike − 800 upgrade − 1,500 driver − 1,200 trail − 500 head start − the magnet.
    const double magnetPrice = 9000 - 2500 - 800 - 1500 - 1200 - 500 - record.coinCount;
    EXPECT_GT(magnetPrice, 0);

    // Back to the menu and ride.
    Click("GarageScreen/Back");
    ASSERT_TRUE(WaitFor("MainMenu/Buttons/Garage", 10));
    Run(1.0f);
    world->Get<InputActions>().FeedPress("Boost");
    world->Get<InputActions>().FeedRelease("Boost");
    RunStateMachine* run = nullptr;
    for (int i = 0; i < 180 && !(run && run->State() == RunState::Running); ++i) {
        run = world->FindObjectOfType<RunStateMachine>();
        world->Frame(1.0f / 60.0f);
    }
    ASSERT_TRUE(run && run->State() == RunState::Running);

    auto* model = world->FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(Shown(model->currentSpawnedBikeModel), "Viper");
    EXPECT_EQ(Shown(model->currentSpawnedDriverModel), "Racer");
    EXPECT_EQ(Shown(model->currentSpawnedNitroEffect), "nitro_flame");
    EXPECT_EQ(model->plateNumberLine1->Text(), "14-");
    auto* kart = world->FindObjectOfType<Movement::KartController>();
    ASSERT_NE(kart, nullptr);
    EXPECT_FLOAT_EQ(kart->BoostTime(), 4.5f) << "the upgraded boost";

    // The held head start boosts the bike at once.
    ASSERT_TRUE(WaitFor("HUD/HeadStart/HeadStartNormal", 2));
    EXPECT_EQ(TextOf("HUD/HeadStart/HeadStartNormal/Amount"), "1");
    Click("HUD/HeadStart/HeadStartNormal");
    EXPECT_TRUE(kart->IsBoosting());
}

} // namespace
