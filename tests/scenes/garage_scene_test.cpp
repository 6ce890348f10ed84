// The garage scene through its screen, pressed as a player presses it: browse a bike, fail to buy
// it, buy and select it, upgrade it, edit and save the plate, and in the shop buy a head start and
// a magnet level; the balances follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <unistd.h>

#include "../platform/ui/ui_test_support.h"
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/progress/power_up_type.h"
#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/camera/camera_brain.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/prefs.h"
#include "platform/render/mesh_renderer.h"
#include "platform/screen.h"
#include "platform/render/text_mesh.h"
#include "platform/tween/tween.h"
#include "platform/ui/input_field.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_tree.h"
#include "scenes/scenes.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct GarageScene : UI::Testing::UIWorld {
    std::filesystem::path prefsDir =
        std::filesystem::temp_directory_path() / ("tolvan-garage-scene-" + std::to_string(::getpid()));
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record;

    void SetUp() override {
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        Scenes::RegisterAll();
        std::filesystem::remove_all(prefsDir);
        Prefs::Open(prefsDir / "prefs.json");
        record = Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress);
        ASSERT_NE(record, nullptr);
        record->playerData = {};
        Scene* scene = world.CreateScene("garage", "scenes/garage");
        world.SetActiveScene(scene);
        Scenes::BuildGarage(*scene);
        Run(0.5f);
    }
    void TearDown() override {
        std::vector<Scene*> scenes;
        for (auto& s : world.Scenes()) scenes.push_back(s.get());
        for (Scene* s : scenes) world.UnloadScene(s);
        Assets::Shutdown();
        std::filesystem::remove_all(prefsDir);
    }

    GameObject* Element(const std::string& path) {
        GameObject* go = UI::FindElement("GarageScreen/" + path);
        EXPECT_NE(go, nullptr) << path;
        return go;
    }
    std::string TextOf(const std::string& path) {
        GameObject* go = Element(path);
        auto* t = go ? go->GetComponent<UI::Text>() : nullptr;
        return t ? t->text : "(no text)";
    }
    bool Shown(const std::string& path) {
        GameObject* go = UI::FindElement("GarageScreen/" + path);
        return go && go->ActiveInHierarchy();
    }
    void Press(const std::string& path) {
        GameObject* go = Element(path);
        if (!go) return;
        Click(go->GetComponent<UI::RectTransform>()->ScreenRect().Center());
        Run(0.4f);
    }
    // A label's text under the i-th card of a tab's list (the template is not counted).
    std::string CardText(const std::string& tab, int i, const std::string& path) {
        GameObject* content = Element(tab + "/List/Viewport/Content");
        int n = -1;
        for (Transform* c : content->transform().Children()) {
            if (!c->gameObject().ActiveSelf() || ++n != i) continue;
            Transform* label = c->Find(path);
            auto* t = label ? label->gameObject().GetComponent<UI::Text>() : nullptr;
            return t ? t->text : "(no text)";
        }
        ADD_FAILURE() << "no card " << i << " on " << tab;
        return "(no card)";
    }
    void PressCard(const std::string& tab, int i) {
        GameObject* content = Element(tab + "/List/Viewport/Content");
        int n = -1;
        for (Transform* c : content->transform().Children()) {
            if (!c->gameObject().ActiveSelf() || ++n != i) continue;
            Transform* press = c->Find("Press");
            ASSERT_NE(press, nullptr);
            Click(press->gameObject().GetComponent<UI::RectTransform>()->ScreenRect().Center());
            Run(0.4f);
            return;
        }
        ADD_FAILURE() << "no card " << i << " on " << tab;
    }
    // Where the turntable's forward points.
    glm::vec3 StandFacing() {
        for (GameObject* root : world.ActiveScene()->RootObjects())
            if (root->Name() == "Stand") return root->transform().LocalRotation() * glm::vec3(0, 0, 1);
        ADD_FAILURE() << "no stand";
        return glm::vec3(0);
    }
    // Where the rider and bike on the stand are on screen (pixels, top-left origin): the box around
    // the corners of their meshes as the garage's camera sees them.
    UI::UIRect RiderOnScreen() {
        CameraBrain* brain = CameraBrain::Active(world);
        GameObject* preview = nullptr;
        for (GameObject* root : world.ActiveScene()->RootObjects())
            if (root->Name() == "Stand")
                if (Transform* t = root->transform().Find("Preview")) preview = &t->gameObject();
        std::vector<MeshRenderer*> meshes;
        if (preview) preview->GetComponentsInChildren(meshes);
        UI::UIRect box{glm::vec2(1e9f), glm::vec2(-1e9f)};
        if (!brain || meshes.empty()) {
            ADD_FAILURE() << "no camera or no rider";
            return box;
        }
        const float h = static_cast<float>(Screen::Height());
        for (MeshRenderer* m : meshes) {
            const Bounds b = m->GetBounds();
            for (int i = 0; i < 8; ++i) {
                const glm::vec3 corner = b.center + b.extents * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
                const glm::vec3 p = brain->WorldToScreenPoint(corner, Screen::Width(), Screen::Height());
                box.min = glm::min(box.min, glm::vec2(p.x, h - p.y));
                box.max = glm::max(box.max, glm::vec2(p.x, h - p.y));
            }
        }
        return box;
    }
    std::string PreviewBike() {
        auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
        return model && model->currentSpawnedBikeModel ? model->currentSpawnedBikeModel->Name() : "(none)";
    }
};

TEST_F(GarageScene, APlayerBuysSelectsAndUpgradesABikeEditsThePlateAndShops) {
    // A new player: the default bike selected, nothing to pay.
    EXPECT_EQ(TextOf("Coins"), "0");
    EXPECT_EQ(TextOf("Action/Text"), "SELECTED");
    EXPECT_TRUE(Shown("Upgrade"));
    // The fourth bike by price is the 2,500-coin one; the preview shows it at once.
    PressCard("Bikes", 3);
    EXPECT_EQ(TextOf("Action/Text"), "2,500");
    EXPECT_EQ(TextOf("Bikes/List/Viewport/Content/street_viper/Title"), "Viper"); // cards go by their item's id
    EXPECT_EQ(PreviewBike(), "Viper(Clone)");
    EXPECT_FALSE(Shown("Upgrade"));
    Press("Action");
    EXPECT_TRUE(Shown("NotEnough"));
    Press("NotEnough/Box/Close");
    EXPECT_FALSE(Shown("NotEnough"));

    record->playerData.coinCount = 4000;
    record->playerData.gemCount = 150;
    Press("Action");
    EXPECT_TRUE(Shown("PurchaseSuccessful"));
    Press("PurchaseSuccessful/Box/Close");
    Run(2.0f); // the balance counts down
    EXPECT_EQ(TextOf("Coins"), "1,500");
    EXPECT_EQ(TextOf("Action/Text"), "SELECT");
    Press("Action");
    EXPECT_EQ(TextOf("Action/Text"), "SELECTED");
    EXPECT_EQ(Prefs::GetString("BikeId"), "street_viper");

    // Upgrade it once: 800 coins, level 1 of 4 on its card.
    EXPECT_TRUE(Shown("Upgrade"));
    Press("Upgrade");
    EXPECT_TRUE(Shown("UpgradePanel"));
    EXPECT_EQ(TextOf("UpgradePanel/Box/Buy/Price"), "800");
    EXPECT_EQ(TextOf("UpgradePanel/Box/CurrentDuration"), "3.5s");
    Press("UpgradePanel/Box/Buy");
    EXPECT_EQ(record->playerData.bikes["street_viper"], 0);
    EXPECT_EQ(TextOf("UpgradePanel/Box/CurrentDuration"), "4.5s");
    EXPECT_EQ(CardText("Bikes", 3, "Levels/Current"), "1");
    EXPECT_EQ(CardText("Bikes", 3, "Levels/Max"), "4");
    EXPECT_EQ(CardText("Bikes", 0, "Levels/Max"), "3");
    Press("UpgradePanel/Box/Close");
    Run(2.0f);
    EXPECT_EQ(TextOf("Coins"), "700");

    // The plate: the stand turns to show it; typed, shown on the bike, saved for 100 gems.
    Press("Tabs/PlateTab");
    Run(0.5f);
    // Turned about three-quarters back, so that the tail with the plate faces the camera.
    EXPECT_LT(StandFacing().z, -0.3f);
    EXPECT_LT(StandFacing().x, -0.8f);
    EXPECT_FALSE(Shown("Action"));
    auto* line1 = Element("Plate/Line1")->GetComponent<UI::InputField>();
    Press("Plate/Line1");
    events.TextInput("GO");
    EXPECT_EQ(line1->GetText(), record->playerData.plateNumberLine1 + "GO");
    auto* model = world.FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    EXPECT_EQ(model->plateNumberLine1->Text(), line1->GetText());
    Press("Plate/Save");
    EXPECT_EQ(record->playerData.plateNumberLine1, line1->GetText());
    EXPECT_EQ(record->playerData.gemCount, 50);

    // The shop: a head start and the magnet's first level.
    Press("Tabs/ShopTab");
    GameObject* utilities = Element("Shop/Utilities/Viewport/Content");
    std::string firstItem;
    for (Transform* c : utilities->transform().Children())
        if (c->gameObject().ActiveSelf() && firstItem.empty()) firstItem = "Shop/Utilities/Viewport/Content/" + c->gameObject().Name();
    ASSERT_FALSE(firstItem.empty());
    EXPECT_EQ(TextOf(firstItem + "/Name"), "Head Start");
    EXPECT_EQ(TextOf(firstItem + "/Held"), "Held: 0");
    record->playerData.coinCount = 2000;
    Press(firstItem + "/Buy");
    EXPECT_EQ(record->playerData.consumableItems["head_start"], 1);
    EXPECT_EQ(TextOf(firstItem + "/Held"), "Held: 1");
    Press("PurchaseSuccessful/Box/Close");
    EXPECT_EQ(TextOf("Shop/CoinMagnet/Current"), "0s");
    Press("Shop/CoinMagnet/Buy");
    EXPECT_TRUE(record->playerData.powerUps.contains(PowerUps::PowerUpType::CoinMagnet));
    EXPECT_NE(TextOf("Shop/CoinMagnet/Current"), "0s");
    EXPECT_LT(record->playerData.coinCount, 1500);

    // Back to the bikes: the selection and its upgrade are still there.
    Press("Tabs/BikesTab");
    Run(0.5f);
    EXPECT_GT(StandFacing().z, 0.99f) << "the rider's front again";
    EXPECT_TRUE(Shown("Action"));
    EXPECT_EQ(TextOf("Action/Text"), "SELECTED");
}

// A phone held upright shows each tab's list or plate below the rider, the tabs and balances above
// him, and nothing of the screen over him: the rider and his bike are seen whole and large, as
// they are on a screen held sideways.
TEST_F(GarageScene, OnEveryScreenEachTabLeavesTheRiderInViewAndWhole) {
    struct Shape {
        int w, h;
    };
    struct Tab {
        const char* button;
        const char* panel;
    };
    const Tab tabs[] = {{"Tabs/BikesTab", "Bikes"}, {"Tabs/DriversTab", "Drivers"}, {"Tabs/NitroTab", "Nitro"},
                        {"Tabs/PlateTab", "Plate"}};
    CameraBrain::Install(world); // the garage's camera places the picture
    for (Shape shape : {Shape{720, 1280}, Shape{1080, 2400}, Shape{768, 1024}}) {
        Screen::SetSize(shape.w, shape.h);
        Run(0.2f);
        for (const Tab& tab : tabs) {
            SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h) + " " + tab.panel);
            Press(tab.button);
            Run(0.8f); // the stand turns to the tab's heading
            ASSERT_TRUE(Shown(tab.panel));
            const UI::UIRect rider = RiderOnScreen();
            EXPECT_GE(rider.min.x, 0);
            EXPECT_GE(rider.min.y, 0);
            EXPECT_LE(rider.max.x, shape.w);
            EXPECT_LE(rider.max.y, shape.h);
            EXPECT_GE(rider.Width(), 0.3f * std::min(shape.w, shape.h)) << "seen large enough to choose by";
            std::vector<UI::UIElement> drawn;
            UI::UITree::Collect(drawn);
            for (const UI::UIElement& e : drawn) {
                if (e.alpha <= 0 || e.graphic->color.a <= 0) continue;
                if (auto* t = dynamic_cast<UI::Text*>(e.graphic); t && t->text.empty()) continue;
                const UI::UIRect over = e.screenRect.Intersect(rider);
                EXPECT_FALSE(over.Width() > 0.5f && over.Height() > 0.5f)
                    << UI::PathOf(e.graphic->gameObject()) << " lies over the rider";
            }
        }
    }
    Screen::SetSize(1920, 1080);
}

// A finger put down on the rider and dragged sideways turns the stand, wherever the screen's
// shape puts the rider; one put down far from him (on the list) does not.
TEST_F(GarageScene, DraggingOnTheRiderTurnsTheStandOnEveryScreen) {
    CameraBrain::Install(world);
    InputActions& input = world.Get<InputActions>();
    // A finger down at `from`, moved sideways over a third of a second, then lifted.
    auto dragFrom = [&](glm::vec2 from) {
        input.FeedPress("Drift", from);
        input.FeedValue("Drift Direction", from);
        for (int i = 0; i < 20; ++i) {
            input.FeedValue("Rotate", {4, 0});
            world.Frame(1.0f / 60.0f);
        }
        input.FeedRelease("Drift");
        input.FeedValue("Rotate", {0, 0});
        world.Frame(1.0f / 60.0f);
    };
    struct Shape {
        int w, h;
    };
    for (Shape shape : {Shape{1280, 720}, Shape{720, 1280}}) {
        SCOPED_TRACE(std::to_string(shape.w) + "x" + std::to_string(shape.h));
        Screen::SetSize(shape.w, shape.h);
        Run(0.8f);
        const glm::vec3 before = StandFacing();
        const glm::vec2 rider = RiderOnScreen().Center();
        dragFrom(rider);
        const glm::vec3 turned = StandFacing();
        EXPECT_LT(glm::dot(before, turned), 0.9f) << "the stand turned";
        // A press on the list, far from the rider, is no drag on him.
        const glm::vec2 list = Element("Bikes/List")->GetComponent<UI::RectTransform>()->ScreenRect().Center();
        if (glm::distance(list, rider) >= 500) {
            dragFrom(list);
            EXPECT_GT(glm::dot(turned, StandFacing()), 0.999f) << "a press far from the rider turns nothing";
        }
    }
}

// Every buying button shows whether the balance pays for it: dull and see-through while it does
// not, ready once it does; a press without the money still tells the player so.
TEST_F(GarageScene, EveryBuyButtonShowsWhetherThePlayerCanPay) {
    auto button = [&](const std::string& path) {
        GameObject* go = Element(path);
        return go ? go->GetComponent<Menus::CustomButton>() : nullptr;
    };
    auto firstUtility = [&] {
        for (Transform* c : Element("Shop/Utilities/Viewport/Content")->transform().Children())
            if (c->gameObject().ActiveSelf()) return "Shop/Utilities/Viewport/Content/" + c->gameObject().Name() + "/Buy";
        return std::string("(no utility)");
    };
    struct Case {
        const char* what;
        std::function<std::string()> open; // shows the button, answers its path
    } cases[] = {
        {"a bike to buy", [&] { PressCard("Bikes", 3); return std::string("Action"); }},
        {"a bike upgrade", [&] {
             PressCard("Bikes", 0);
             Press("Upgrade");
             return std::string("UpgradePanel/Box/Buy");
         }},
        {"a plate", [&] {
             Press("UpgradePanel/Box/Close");
             Press("Tabs/PlateTab");
             Press("Plate/Line1");
             events.TextInput("X");
             return std::string("Plate/Save");
         }},
        {"a head start", [&] { Press("Tabs/ShopTab"); return firstUtility(); }},
        {"a magnet level", [] { return std::string("Shop/CoinMagnet/Buy"); }},
        {"a shield level", [] { return std::string("Shop/Shield/Buy"); }},
        {"a missile level", [] { return std::string("Shop/Missile/Buy"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record->playerData.coinCount = 0;
        record->playerData.gemCount = 0;
        const std::string path = c.open();
        Run(0.3f);
        Menus::CustomButton* b = button(path);
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(Shown(path)) << path;
        EXPECT_TRUE(b->ShownUnavailable()) << path;
        EXPECT_LE(b->ContentAlpha(), 0.6f) << path;
        record->playerData.coinCount = 1e6;
        record->playerData.gemCount = 1e6;
        Run(0.3f);
        EXPECT_FALSE(b->ShownUnavailable()) << path;
        EXPECT_NEAR(b->ContentAlpha(), 1, 1e-3f) << path;
    }
    // Without the coins a press still explains itself.
    record->playerData.coinCount = 0;
    Run(0.3f);
    Press("Shop/CoinMagnet/Buy");
    EXPECT_TRUE(Shown("NotEnough"));
}

} // namespace
