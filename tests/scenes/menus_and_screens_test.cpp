// The menus and the HUD's screens with their shipped layouts, driven through real pointer events:
// the weekly reset text, the player's tier tab, settings kept on close, the age gate and the ads'
// child flag, rewarded videos and the revive they grant, the revive countdown and the pause screen.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <thread>

#include "game/advertisement/advertisement.h"
#include "game/advertisement/advertisement_subscriber.h"
#include "game/coin/coin_counter.h"
#include "game/core/score_counter.h"
#include "game/gem/gem_counter.h"
#include "game/event_channels/float_event_channel.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/movement/kart_controller.h"
#include "game/progress/player_data_so.h"
#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/ads/ad_mediation.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/input/input_actions.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/install/hud.h"
#include "scenes/install/main_menu.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"
#include "support/screen_element.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Menus::MainMenu::MainMenuUIManager;
using Menus::InGame::InGameUIController;

namespace {

// Fixture for the menu and HUD tests. Time moves only when a test runs frames of 1/60 s by hand,
// so durations in the tests are frame counts and not waiting. `events` takes `world` in its
// initialiser, so `world` has to stay declared before it; it is also destroyed after it.
struct Screens : ::testing::Test {
    World world;
    UI::EventSystem events{world};
    Scene* scene = nullptr;
    // The same object that the code under test gets through the player data address, so a test
    // prepares a player by writing to its fields.
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record;
    std::shared_ptr<SimpleEventChannel> loaded;
    void SetUp() override {
        // The size fixes the pixel coordinates used further down: the taps at {1400, 500} and the
        // 1920 by 1080 bounds that the end screen's score block is checked against.
        Screen::SetSize(1920, 1080);
        // No stored setting survives from an earlier test; the tests that check `HasKey` before a
        // panel closes depend on this.
        Prefs::DeleteAll();
        // Cleared and scanned again, so a layout entry that another test put in the registry does
        // not reach this one.
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        Scenes::RegisterAll();
        scene = world.CreateScene("test", "scenes/test");
        world.SetActiveScene(scene);
        record = Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress);
        // The shared record is reset in place and not replaced, so everything that looks it up by
        // its address sees the same object. The default score of 0 makes the player a new one
        // until a test sets `highScore`.
        record->playerData = {};
        record->PlayerScore.reset();
    }
    void TearDown() override {
        // The channel came from the assets, so this reference is dropped before they shut down.
        loaded.reset();
        Assets::Shutdown();
        world.Get<Time>().SetTimeScale(1);
        // Preferences and screen size are static state that outlives the fixture's world, so they
        // are put back by hand.
        Prefs::DeleteAll();
        Screen::SetSize(1280, 720);
    }
    // Runs the nearest whole number of frames. The added half guards against a float product just
    // below a whole number: 1/60 s gives 1.5, cut to 1 frame, and 0.1 s gives 6.5, cut to 6.
    // Without it a one-frame run could come out as none.
    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) world.Frame(1.0f / 60.0f);
    }
    // Finds an element's middle in screen pixels. A missing element fails the test with its path
    // but does not end it: the result is then (-1, -1), a point outside the screen. The element
    // must have a RectTransform.
    static glm::vec2 Centre(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        EXPECT_NE(go, nullptr) << path;
        return go ? go->GetComponent<UI::RectTransform>()->ScreenRect().Center() : glm::vec2(-1);
    }
    // Presses and releases at one point, measured once before the press, then runs a single frame.
    // What the click starts over time, such as a panel opening or closing, needs a `Run` after it.
    void Click(const std::string& path) {
        const glm::vec2 at = Centre(path);
        events.PointerDown(at);
        events.PointerUp(at);
        world.Frame(1.0f / 60.0f);
    }
    // An element that does not exist counts as not shown, so false means either absent or
    // inactive. Where the difference matters, a test looks the element up itself, as the one for
    // "AdVideo" does.
    static bool Shown(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        return go && go->ActiveInHierarchy();
    }
    // The persistent scene's ads, waiting for the age gate.
    Monetization::Advertisement* AddAds() {
        // The object is made inactive before the component is added, so the ads are not enabled
        // until the age gate, or a test, activates the object.
        GameObject* go = GameObject::Create("Ads", scene);
        go->SetActive(false);
        auto* ads = go->AddComponent<Monetization::Advertisement>();
        ads->playerDataSO = record;
        return ads;
    }
    // The menu as a new start builds it: the record has loaded.
    MainMenuUIManager* Menu(const std::string& probeUrl = "") {
        // Kept in the fixture so that a test can raise the channel again while the menu is up, as
        // the one for the balances does.
        loaded = Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel);
        // Raised before the menu is installed, so the menu finds the record already loaded. Tests
        // must therefore fill in the record before they call `Menu`.
        loaded->RaiseEvent();
        Scenes::InstallMainMenu(*scene);
        // The address is set before the first frame runs, so the menu does not start its probe
        // with another one.
        if (auto* waiting = world.FindObjectOfType<MainMenuUIManager>(true)) waiting->connectivityProbeUrl = probeUrl;
        Run(0.5f);
        // Null when no active menu manager is found, which is why callers assert on the result
        // before they use it.
        return world.FindObjectOfType<MainMenuUIManager>();
    }
};

// Builds a time from a day number counted from 1 January 1970, the epoch of `system_clock`. No
// time zone comes into it, so the cases give the same result on a machine set to any local time.
std::chrono::system_clock::time_point Utc(int daysSinceEpoch, int hour, int minute) {
    using namespace std::chrono;
    return system_clock::time_point(hours(24 * daysSinceEpoch + hour) + minutes(minute));
}

// Whole days and hours are cut, not rounded. Saturday 18:00 has 6 hours left that day and all of
// Sunday, so "1d 6h"; Sunday 22:15 has 1 h 45 min left, so "1h". Monday 00:00 already counts to
// the following Monday, and the full week reads "6d 24h", not "7d 0h".
TEST(WeeklyReset, CountsToMondayMidnightUtc) {
    // 3 January 2026 is a Saturday (day 20456 after 1 January 1970).
    const int saturday = 20456;
    struct Case {
        int day, hour, minute;
        const char* text;
    } cases[] = {
        {saturday, 18, 0, "1d 6h"},     {saturday + 1, 22, 15, "1h"},     {saturday + 1, 22, 59, "1h"},
        {saturday + 2, 10, 30, "6d 13h"}, {saturday + 2, 0, 0, "6d 24h"}, {saturday - 2, 12, 0, "3d 12h"},
        {saturday, 23, 30, "1d 0h"},
        // Under an hour to the reset the minutes are shown, rounded up so that the last one reads 1m.
        {saturday + 1, 23, 30, "30m"}, {saturday + 1, 23, 4, "56m"}, {saturday + 1, 23, 0, "1h"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Menus::MainMenu::TimeUntilNextMonday(Utc(c.day, c.hour, c.minute)), c.text)
            << "day " << c.day << " " << c.hour << ":" << c.minute;
}

// Seconds round up to the next minute: 60 s is still "1m" and 61 s is "2m". The top is held at 59:
// 3599 s would round up to 60, but the text expected is "59m", and a full hour is where "1h" takes
// over.
TEST(WeeklyReset, TheLastMinutesCountDownToOneMinute) {
    using namespace std::chrono;
    const auto monday = Utc(20458, 0, 0);
    struct Case {
        seconds before;
        const char* text;
    } cases[] = {{seconds(1), "1m"}, {seconds(59), "1m"}, {seconds(60), "1m"}, {seconds(61), "2m"}, {seconds(3599), "59m"}};
    for (const Case& c : cases)
        EXPECT_EQ(Menus::MainMenu::TimeUntilNextMonday(monday - c.before), c.text) << c.before.count() << " s before";
}

TEST_F(Screens, AGoldPlayerSeesTheLeaderboardOpenOnTheThirdTabWithItsMarker) {
    // The tier is set before the menu is built, because the menu picks its tab and marker from the
    // record at that time.
    record->PlayerScore = Server::SaveLoad::LeaderboardEntry{};
    record->PlayerScore->tierId = "gold";
    record->playerData.highScore = 500; // a returning player: no age gate
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // Tabs count from 0 in the order Champion, Diamond, Gold, so Gold is 2.
    EXPECT_EQ(menu->tabGroup->DefaultTab(), 2);
    Click("MainMenu/Buttons/Leaderboard");
    Run(0.5f);
    EXPECT_TRUE(Shown("MainMenu/Leaderboard/Panel/Lists/Gold"));
    EXPECT_FALSE(Shown("MainMenu/Leaderboard/Panel/Lists/Champion"));
    const char* tiers[] = {"Champion", "Diamond", "Gold", "Silver", "Bronze"};
    // Checks all five tabs, so that a marker left on at a second tier fails as well as one missing
    // at Gold.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Shown(std::string("MainMenu/Leaderboard/Panel/Tabs/") + tiers[i] + "Tab/Indicator"), i == 2) << tiers[i];
    // Only the start of the text is compared, since the rest depends on the day and hour at which
    // the test runs.
    EXPECT_TRUE(menu->timeTillReset->text.starts_with("Reset after: ")) << menu->timeTillReset->text;
    // A tap on another tab shows that tier's list.
    events.PointerDown(Centre("MainMenu/Leaderboard/Panel/Tabs/BronzeTab"));
    events.PointerUp(Centre("MainMenu/Leaderboard/Panel/Tabs/BronzeTab"));
    Run(0.2f);
    EXPECT_TRUE(Shown("MainMenu/Leaderboard/Panel/Lists/Bronze"));
    EXPECT_FALSE(Shown("MainMenu/Leaderboard/Panel/Lists/Gold"));
    Click("MainMenu/Leaderboard/Panel/Close");
    Run(0.5f);
    EXPECT_FALSE(Shown("MainMenu/Leaderboard"));
    EXPECT_FALSE(Shown("MainMenu/BlackBG"));
}

// Three answers are tried: a page that answers normally, one that answers with status 503, and an
// address where the connection is expected to fail. The last two must both count as offline, so an
// answer alone is not enough.
TEST_F(Screens, TheProbeCoversTheMenuOnlyWhenItsPageDoesNotAnswer) {
    httplib::Server server;
    server.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("{\"ok\":true}", "application/json"); });
    server.Get("/broken", [](const httplib::Request&, httplib::Response& r) { r.status = 503; });
    // Binding comes before the thread starts, so the port is known when the addresses are put
    // together. The system picks a free one, which keeps parallel test runs apart.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string url;
        bool offline;
    } cases[] = {{base + "/health", false}, {base + "/broken", true}, {"http://127.0.0.1:1/health", true}};
    record->playerData.highScore = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        MainMenuUIManager* menu = Menu(c.url);
        ASSERT_NE(menu, nullptr);
        // The probe's answer arrives in real time, while frames here take almost none, so each
        // turn sleeps 10 ms and then runs one frame for the menu to notice the result. The limit
        // of 300 turns gives it at least 3 s before the assertion below fails.
        for (int i = 0; i < 300 && !menu->ProbeFinished(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            Run(1.0f / 60.0f);
        }
        ASSERT_TRUE(menu->ProbeFinished());
        Run(0.5f);
        EXPECT_EQ(Shown("MainMenu/NoInternet"), c.offline);
        EXPECT_EQ(Shown("MainMenu/NoInternetOverlay"), c.offline);
        if (c.offline) {
            // OK closes the popup and its dimming, but not the overlay, which goes on marking the
            // menu as offline.
            Click("MainMenu/NoInternet/Panel/Ok");
            Run(0.5f);
            EXPECT_FALSE(Shown("MainMenu/NoInternet"));
            EXPECT_FALSE(Shown("MainMenu/BlackBG"));
            EXPECT_TRUE(Shown("MainMenu/NoInternetOverlay")) << "until the menu starts again";
        }
        Destroy(&menu->gameObject());
        // The manager and the layout's root are separate objects, and both must go before the next
        // case. Otherwise the path lookups could find the old menu. The frames after this let the
        // removal take effect.
        if (GameObject* old = UI::FindElement("MainMenu")) Destroy(old);
        Run(0.1f);
    }
    // `listen_after_bind` returns only once the server is stopped, so joining first would wait
    // forever.
    server.stop();
    serving.join();
}

// The checks stand on both sides of the three seconds: about 2.5 s after the click the menu is
// still dimmed, and about 3.5 s after it the dimming is gone, with room for its fade.
TEST_F(Screens, TheGoogleButtonDimsTheMenuForThreeSecondsThenReadsTheLinkAgain) {
    record->playerData.highScore = 500;
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    Click("MainMenu/Google/GoogleButton");
    Run(0.5f);
    EXPECT_TRUE(Shown("MainMenu/BlackBG"));
    EXPECT_TRUE(Menus::MainMenu::MainMenuCoversTheRoad(world));
    Run(2.0f);
    EXPECT_TRUE(Shown("MainMenu/BlackBG"));
    Run(1.0f);
    EXPECT_FALSE(Shown("MainMenu/BlackBG"));
    EXPECT_EQ(menu->buttonText->text, "CONNECT") << "without a signed-in service nothing is linked";
    EXPECT_EQ(menu->statusText->text, "Not Linked");
}

// A tier that is not in the list falls back to tab 0 and must not mark the player there, since the
// first tab belongs to Champion.
TEST_F(Screens, AnUnknownTierPreselectsNoTab) {
    record->PlayerScore = Server::SaveLoad::LeaderboardEntry{};
    record->PlayerScore->tierId = "platinum";
    record->playerData.highScore = 500;
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->tabGroup->DefaultTab(), 0);
    // `ActiveSelf` and not `Shown`: the leaderboard is not opened here, so its markers would count
    // as hidden whatever their own state.
    for (GameObject* marker : menu->leaderboardPlayerIndicator) EXPECT_FALSE(marker->ActiveSelf());
}

TEST_F(Screens, SettingsAreStoredOnCloseTheSlidersRaiseTheVolumeChannelsAndTiltStartsOn) {
    // The listeners are added before the menu is built and record every value raised; the checks
    // look only at the last one, since a drag raises many on its way.
    std::vector<float> sfx, music;
    auto sfxChannel = Assets::Shared<FloatEventChannel>(Scenes::kSfxVolumeChannel);
    auto musicChannel = Assets::Shared<FloatEventChannel>(Scenes::kMusicVolumeChannel);
    sfxChannel->OnEventRaised.AddListener([&](float v) { sfx.push_back(v); });
    musicChannel->OnEventRaised.AddListener([&](float v) { music.push_back(v); });
    record->playerData.highScore = 500;
    // Must come before the menu is built, because the toggle's first state depends on whether
    // there is a tilt sensor.
    world.Get<Input>().SimulateAccelerometer(glm::vec3(0, 0, 1)); // a phone
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->tiltToSteerToggle->IsOn()) << "no preference, a tilt sensor: tilt is on";
    Click("MainMenu/Buttons/Settings");
    Run(0.5f);
    ASSERT_TRUE(Shown("MainMenu/Settings"));
    EXPECT_TRUE(Shown("MainMenu/BlackBG"));
    // Drag the music slider's handle to the left end, press the sound-effect slider at its middle.
    const UI::UIRect bar = Testing::ScreenElement<UI::RectTransform>("MainMenu/Settings/Panel/MusicSlider").ScreenRect();
    events.PointerDown(bar.Center());
    world.Frame(1.0f / 60.0f);
    // The drag moves 40 pixels a frame and ends up to 40 pixels beyond the bar's left edge, so the
    // value has to stop at 0 and not go below it.
    for (float x = bar.Center().x; x > bar.min.x - 40; x -= 40) {
        events.PointerMove({x, bar.Center().y});
        world.Frame(1.0f / 60.0f);
    }
    events.PointerUp({bar.min.x - 40, bar.Center().y});
    world.Frame(1.0f / 60.0f);
    Click("MainMenu/Settings/Panel/SfxSlider");
    Click("MainMenu/Settings/Panel/TiltToSteer");
    // The fallback is 1, so a result of 0 can only come from a stored value. The volume checks
    // below use a fallback of 1 in the same way.
    EXPECT_EQ(Prefs::GetInt("TiltToSteer", 1), 0) << "written as the toggle changes";
    ASSERT_FALSE(music.empty());
    EXPECT_NEAR(music.back(), 0, 1e-3f);
    ASSERT_FALSE(sfx.empty());
    EXPECT_NEAR(sfx.back(), 0.5f, 0.05f);
    EXPECT_FALSE(Prefs::HasKey("MusicVolume")) << "stored only when the panel closes";
    Click("MainMenu/Settings/Panel/Close");
    Run(0.5f);
    EXPECT_FALSE(Shown("MainMenu/Settings"));
    EXPECT_NEAR(Prefs::GetFloat("MusicVolume", 1), 0, 1e-3f);
    EXPECT_NEAR(Prefs::GetFloat("SFXVolume", 1), 0.5f, 0.05f);

    // The menu built again shows the stored values.
    Destroy(&menu->gameObject());
    // The layout goes as well as the manager, so the values read next come from newly built
    // sliders and not from the ones just dragged.
    if (GameObject* old = UI::FindElement("MainMenu")) Destroy(old);
    Run(0.1f);
    MainMenuUIManager* again = Menu();
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->musicSlider->Value(), 0, 1e-3f);
    EXPECT_NEAR(again->sfxSlider->Value(), 0.5f, 0.05f);
    EXPECT_FALSE(again->tiltToSteerToggle->IsOn());
}

// A desktop has no tilt sensor: its settings do not claim tilt-to-steer, and the keys steer.
TEST_F(Screens, WithoutATiltSensorTiltToSteerStartsOff) {
    // Guards the premise: if an accelerometer were reported here, the checks below would test
    // something else.
    ASSERT_FALSE(world.Get<Input>().HasAccelerometer());
    record->playerData.highScore = 500;
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->tiltToSteerToggle->IsOn());
    EXPECT_FALSE(Movement::TiltToSteerOn(world));
}

// One player at the age gate. `highScore` decides whether the gate appears (0 is a new player),
// `slider` is the age chosen there, and `child` is the text expected in the ads' metadata, "true"
// or "false".
struct AgeGateCase {
    const char* what;
    double highScore;
    int storedAge;
    float slider; // < 0: the gate is not expected
    const char* child;
};

struct AgeGate : Screens, ::testing::WithParamInterface<AgeGateCase> {};

// New and returning players end in the same checks: ads enabled, three metadata keys with the same
// answer, and one log line. Only a new player goes through the gate first. The returning player is
// expected to count as no child without being asked.
TEST_P(AgeGate, DecidesTheAdsChildFlagAndAReturningPlayerSkipsIt) {
    const AgeGateCase& c = GetParam();
    record->playerData.highScore = c.highScore;
    record->playerData.age = c.storedAge;
    Monetization::Advertisement* ads = AddAds();
    // Capture starts before the menu is built, since for a returning player the gate is passed
    // while `Menu` runs.
    LogCapture log;
    Menu();
    EXPECT_EQ(Shown("MainMenu/AgeGate"), c.slider >= 0);
    if (c.slider >= 0) {
        EXPECT_FALSE(ads->gameObject().ActiveSelf()) << "the ads wait for the gate";
        // Boost is pressed under the open gate to show that the key does not get past it: the menu
        // must still cover the road afterwards.
        world.Get<InputActions>().FeedPress("Boost");
        world.Get<InputActions>().FeedRelease("Boost");
        EXPECT_TRUE(Menus::MainMenu::MainMenuCoversTheRoad(world)) << "no run starts under the gate";
        Testing::ScreenElement<UI::Slider>("MainMenu/AgeGate/Panel/AgeSlider").SetValue(c.slider);
        EXPECT_EQ(Testing::ScreenElement<UI::Text>("MainMenu/AgeGate/Panel/Age").text,
                  std::to_string(static_cast<int>(c.slider)));
        Click("MainMenu/AgeGate/Panel/Confirm");
        Run(0.5f);
        EXPECT_FALSE(Shown("MainMenu/AgeGate"));
        EXPECT_FALSE(Menus::MainMenu::MainMenuCoversTheRoad(world));
        // The chosen age replaces the stored 50, so this fails if CONFIRM closes the gate without
        // recording anything.
        EXPECT_EQ(record->playerData.age, static_cast<int>(c.slider));
    }
    EXPECT_TRUE(ads->IsActiveAndEnabled());
    const auto& meta = Ads::AdMediation::Get(world).MetaData();
    for (const char* key : {"is_child_directed", "is_deviceid_optout", "Google_Family_Self_Certified_SDKS"}) {
        ASSERT_TRUE(meta.contains(key)) << key;
        EXPECT_EQ(meta.at(key), c.child) << key;
    }
    EXPECT_TRUE(Ads::AdMediation::Get(world).Initialized());
    const bool child = std::string(c.child) == "true";
    // Exactly one line, so passing the gate must not be handled twice.
    EXPECT_EQ(log.Count(LogLevel::Info, child ? "Age gate passed, this is a child" : "Age gate passed, this is not a child"), 1);
}

// 13 and 14 are the two sides of the limit: 13 is a child, 14 is not.
INSTANTIATE_TEST_SUITE_P(Players, AgeGate,
                         ::testing::Values(AgeGateCase{"new13", 0, 50, 13, "true"}, AgeGateCase{"new14", 0, 50, 14, "false"},
                                           AgeGateCase{"returning", 1200, 50, -1, "false"}),
                         [](const auto& info) { return std::string(info.param.what); });

// A new player chooses an age: the gate opens with none, CONFIRM waits for the slider, and until an
// age is confirmed nothing is recorded and the ads stay off.
TEST_F(Screens, TheAgeGateOpensWithNoAgeAndConfirmWaitsForTheSlider) {
    record->playerData.highScore = 0;
    // A known value to compare with: as long as the record still says 50, no age has been written.
    record->playerData.age = 50;
    Monetization::Advertisement* ads = AddAds();
    LogCapture log;
    Menu();
    ASSERT_TRUE(Shown("MainMenu/AgeGate"));
    auto* age = &Testing::ScreenElement<UI::Text>("MainMenu/AgeGate/Panel/Age");
    auto* slider = &Testing::ScreenElement<UI::Slider>("MainMenu/AgeGate/Panel/AgeSlider");
    auto* confirm = &Testing::ScreenElement<Menus::CustomButton>("MainMenu/AgeGate/Panel/Confirm");
    // Looks for digits and not for a certain placeholder, so the wording shown before a choice can
    // change without breaking the test.
    const auto noAgeShown = [&] { return age->text.find_first_of("0123456789") == std::string::npos; };
    // With no age chosen, CONFIRM is disabled and a press on it does nothing: no age, no ads, the gate stays.
    const auto expectNoAgeAndConfirmDoesNothing = [&](const char* when) {
        EXPECT_TRUE(noAgeShown()) << when << ": " << age->text;
        EXPECT_TRUE(confirm->IsDisabled()) << when;
        Click("MainMenu/AgeGate/Panel/Confirm");
        Run(0.5f);
        EXPECT_TRUE(Shown("MainMenu/AgeGate")) << when;
        EXPECT_FALSE(ads->gameObject().ActiveSelf()) << when;
        EXPECT_EQ(record->playerData.age, 50) << when;
        EXPECT_FALSE(log.Contains("Age gate passed")) << when;
        // Empty metadata means that the ad network has not been told anything about the player
        // yet, not even a default answer.
        EXPECT_TRUE(Ads::AdMediation::Get(world).MetaData().empty()) << when;
    };
    expectNoAgeAndConfirmDoesNothing("opened");

    // A press on the slider chooses an age; back at its start there is none again.
    events.PointerDown(Centre("MainMenu/AgeGate/Panel/AgeSlider"));
    events.PointerUp(Centre("MainMenu/AgeGate/Panel/AgeSlider"));
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(noAgeShown()) << age->text;
    EXPECT_FALSE(confirm->IsDisabled());
    // The slider's lowest value stands for "no age", so going back to it must disable CONFIRM
    // again after it was enabled.
    slider->SetValue(slider->minValue);
    expectNoAgeAndConfirmDoesNothing("slid back to the start");

    slider->SetValue(30);
    EXPECT_EQ(age->text, "30");
    Click("MainMenu/AgeGate/Panel/Confirm");
    Run(0.5f);
    EXPECT_FALSE(Shown("MainMenu/AgeGate"));
    EXPECT_EQ(record->playerData.age, 30);
    EXPECT_EQ(Ads::AdMediation::Get(world).MetaData().at("is_child_directed"), "false");
    EXPECT_EQ(log.Count(LogLevel::Info, "Age gate passed, this is not a child"), 1);
}

TEST_F(Screens, ARewardedVideoRevivesOnceWatchedToTheEndAndNeverWhenClosedEarlyOrAfterTheScreenClosed) {
    record->playerData.highScore = 10;
    Monetization::Advertisement* ads = AddAds();
    // No menu is built in this test, so the ads are activated by hand, and the frames after this
    // let the network start.
    ads->gameObject().SetActive(true);
    Run(0.1f);
    // The cast reaches the length of the video and whether it is showing. The waits are built from
    // `videoSeconds`, so a different length does not break them.
    auto* sdk = dynamic_cast<Ads::StandInAdNetwork*>(&Ads::AdMediation::Get(world));
    ASSERT_NE(sdk, nullptr);
    GameObject* screen = GameObject::Create("ReviveScreen", scene);
    auto* subscriber = screen->AddComponent<Monetization::AdvertisementSubscriber>();
    subscriber->advertisement = ads;
    int revives = 0;
    subscriber->subscribeToRewardAd.AddListener([&] { ++revives; });

    // Two presses of the control: two subscriptions, one reward, one revive.
    subscriber->Subscribe();
    ads->ShowRewardedVideo();
    subscriber->Subscribe();
    ads->ShowRewardedVideo(); // already showing: not available
    EXPECT_TRUE(sdk->VideoShowing());
    EXPECT_EQ(world.Get<Time>().TimeScale(), 0) << "the game stands still behind the video";
    // The frames go on with the time scale at 0, so the video must count unscaled time; on game
    // time it would not end. This stops 0.5 s before the end and the next run goes 0.5 s past it.
    Run(sdk->videoSeconds - 0.5f);
    EXPECT_EQ(revives, 0) << "no reward before the end";
    Run(1.0f);
    EXPECT_EQ(revives, 1);
    EXPECT_FALSE(sdk->VideoShowing());
    EXPECT_EQ(world.Get<Time>().TimeScale(), 1);

    // Closed early: nothing.
    subscriber->Subscribe();
    ads->ShowRewardedVideo();
    Run(1.0f);
    Click("AdVideo/Panel/Close");
    // Waits a full video length after the close, so a reward that still came at the planned end
    // would be counted.
    Run(sdk->videoSeconds);
    EXPECT_EQ(revives, 1);
    EXPECT_FALSE(sdk->VideoShowing());

    // Subscribed, then the revive screen closes before the reward: nothing.
    subscriber->Subscribe();
    ads->ShowRewardedVideo();
    // Hiding the screen must drop its subscription while the video plays on. The empty callback
    // checked below shows that nothing stays registered for a later video.
    screen->SetActive(false);
    Run(sdk->videoSeconds + 0.5f);
    EXPECT_EQ(revives, 1);
    EXPECT_TRUE(ads->RewardedVideoCallback.empty());
}

TEST_F(Screens, WithoutAStartedNetworkNoVideoIsShown) {
    Monetization::Advertisement* ads = AddAds(); // the gate not passed: never enabled
    LogCapture log;
    ads->ShowRewardedVideo();
    EXPECT_EQ(log.Count(LogLevel::Info, "Rewarded Video is not available"), 1);
    // Nothing may be built at all, so the lookup itself must come back empty, not merely hidden.
    EXPECT_EQ(UI::FindElement("AdVideo"), nullptr);
}

// Adds the HUD to the fixture, given only the player's record and no counters, and counts in
// `ends` how often it asks for the run to end.
struct Hud : Screens {
    InGameUIController* hud = nullptr;
    int ends = 0;
    void SetUp() override {
        // First, because the HUD needs the scene and the record made there.
        Screens::SetUp();
        Scenes::HudParts parts;
        parts.playerData = record;
        hud = Scenes::InstallHud(*scene, parts);
        ASSERT_NE(hud, nullptr);
        hud->endGameEventChannel.AddListener([this] { ++ends; });
        Run(0.1f);
        hud->canvas->SetActive(true); // as when a run starts
    }
    // Sends a tap as a press of the Drift action with a position, and not through the pointer
    // calls that `Click` uses. This is the way a tap reaches the revive countdown.
    void Tap(glm::vec2 at) {
        world.Get<InputActions>().FeedPress("Drift", at);
        world.Get<InputActions>().FeedRelease("Drift");
        world.Frame(1.0f / 60.0f);
    }
};

// Checked at 4.8 s and 5.2 s, on both sides of the five seconds. At 4.8 s the ring is 4.8 / 5 =
// 0.96 full, hence the limit of 0.9.
TEST_F(Hud, TheReviveCountdownEndsTheRunAfterFiveSecondsOfGameTime) {
    hud->ShowReviveScreen();
    Run(4.8f);
    EXPECT_EQ(ends, 0);
    EXPECT_GT(hud->reviveScreenFillImage->FillAmount(), 0.9f);
    Run(0.4f);
    EXPECT_EQ(ends, 1);
    Run(2);
    EXPECT_EQ(ends, 1) << "once";
}

// A background tap multiplies the elapsed time by 1.5. At about 1.03 s it jumps to 1.55, and the
// frame that follows makes it about 1.57; without the jump it would be about 1.05, far outside the
// tolerance. The same rule explains the first tap: 0 times 1.5 is still 0.
TEST_F(Hud, TapsOnTheBackgroundShortenTheCountdownAndTapsOnButtonsDoNot) {
    hud->ShowReviveScreen();
    Tap({1400, 500}); // at elapsed 0: no change
    EXPECT_LT(hud->ElapsedTime(), 0.1f);
    Run(1.0f);
    const float before = hud->ElapsedTime();
    Tap(Centre("HUD/Revive/WatchVideo"));
    EXPECT_NEAR(hud->ElapsedTime(), before + 1.0f / 60.0f, 0.02f) << "a tap on a button is the button's";
    const float beforeBackground = hud->ElapsedTime();
    Tap({1400, 500});
    EXPECT_NEAR(hud->ElapsedTime(), beforeBackground * 1.5f + 1.0f / 60.0f, 0.03f);
}

TEST_F(Hud, AReviveDuringTheCountdownStopsItAndTheRunGoesOn) {
    hud->ShowReviveScreen();
    Run(2.0f);
    hud->HideReviveScreen();
    // Together with the 2 s before, this is 8 s, well past the five at which a countdown still
    // running would have ended the run.
    Run(6.0f);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(Shown("HUD/Revive"));
}

TEST_F(Hud, PauseShowsAtOnceInRealTimeAndResumeStoresTheSlidersEvenUnmoved) {
    Click("HUD/Running/PauseButton");
    // Checked after the single frame that `Click` runs, so the pause may not wait for an
    // animation.
    EXPECT_EQ(world.Get<Time>().TimeScale(), 0);
    EXPECT_TRUE(Shown("HUD/Pause"));
    EXPECT_TRUE(Shown("HUD/BlackBG"));
    Run(0.3f); // game time stands still; the dimming fades in real time
    EXPECT_NEAR(hud->blackBG->color.a, InGameUIController::BLACK_BG_ALPHA, 1e-3f);
    EXPECT_FALSE(Prefs::HasKey("SFXVolume"));
    Click("HUD/Pause/Resume");
    EXPECT_EQ(world.Get<Time>().TimeScale(), 1);
    EXPECT_FALSE(Shown("HUD/Pause"));
    EXPECT_TRUE(Prefs::HasKey("SFXVolume"));
    EXPECT_TRUE(Prefs::HasKey("MusicVolume"));
    // The fallback is 0, so the 1 read here was stored by the resume, although the slider was not
    // touched.
    EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 0), 1);
}

TEST_F(Hud, APauseDuringTheReviveCountdownShowsOnTopHoldsTheCountdownAndResumes) {
    hud->ShowReviveScreen();
    Run(1.0f);
    Click("HUD/Running/PauseButton");
    ASSERT_EQ(world.Get<Time>().TimeScale(), 0);
    ASSERT_TRUE(Shown("HUD/Pause"));
    const float held = hud->ElapsedTime();
    // About 4 s of the countdown are left, so 6 s would use them up if the countdown ran on
    // unscaled time.
    Run(6.0f);
    EXPECT_EQ(ends, 0) << "the countdown waits while the game is paused";
    EXPECT_FLOAT_EQ(hud->ElapsedTime(), held);
    // The pause screen is in front of the revive screen: its button is the one clicked.
    Click("HUD/Pause/Resume");
    EXPECT_EQ(world.Get<Time>().TimeScale(), 1);
    EXPECT_FALSE(Shown("HUD/Pause"));
    EXPECT_TRUE(Shown("HUD/Revive"));
    // About 1 s before the pause and 4.5 s now make 5.5, past the limit. A countdown that began
    // again on resume would be at 4.5 and `ends` would still be 0.
    Run(4.5f);
    EXPECT_EQ(ends, 1) << "the countdown goes on from where it stood";
}

// The end screen's score block never shows larger than the screen: on every frame of its opening it
// is wholly on screen whenever it can be seen, and it settles at its authored size.
TEST_F(Hud, TheEndScreensScoreBlockIsNeverSeenLargerThanTheScreen) {
    // The second number is the one shown, as the text expected at the end confirms.
    hud->UpdateScoreText(0, 1234567);
    hud->UpdateCoinCount(0, 89);
    hud->ShowEndScreen();
    GameObject* block = UI::FindElement("HUD/End/ScoreGroup");
    ASSERT_NE(block, nullptr);
    auto* rect = block->GetComponent<UI::RectTransform>();
    int seen = 0;
    // 150 frames are 2.5 s, enough for the opening to finish, so the checks after the loop see the
    // block at rest.
    for (int frame = 0; frame < 150; ++frame) {
        world.Frame(1.0f / 60.0f);
        const float alpha = UI::CanvasGroup::Of(*block).alpha;
        const UI::UIRect r = rect->ScreenRect();
        // A frame on which the block is as good as transparent may have any size, since nobody can
        // see it. `seen` makes sure that some frames were in fact checked.
        if (alpha <= 0.02f) continue;
        ++seen;
        EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= 1920 && r.max.y <= 1080)
            << "frame " << frame << ": alpha " << alpha << ", block " << r.Width() << "x" << r.Height() << " at "
            << r.min.x << "," << r.min.y;
        // A closer limit than the screen: at most 1125 pixels wide, so a small overshoot is
        // allowed on the way to the final size.
        EXPECT_LE(r.Width(), 900 * 1.25f) << "frame " << frame;
    }
    EXPECT_GT(seen, 0);
    EXPECT_NEAR(block->transform().LocalScale().x, 1, 1e-3f);
    EXPECT_NEAR(UI::CanvasGroup::Of(*block).alpha, 1, 1e-3f);
    EXPECT_EQ(Testing::ScreenElement<UI::Text>("HUD/End/ScoreGroup/Score").text, "1,234,567");
}

TEST_F(Hud, TheBoostButtonRaisesTheBoostAction) {
    int boosts = 0;
    const uint64_t id = world.Get<InputActions>().Boost().onPress.AddListener([&] { ++boosts; });
    Click("HUD/Running/BoostButton");
    // The listener refers to the local `boosts`, so it is removed before the test returns.
    world.Get<InputActions>().Boost().onPress.RemoveListener(id);
    EXPECT_EQ(boosts, 1);
}

} // namespace

namespace {

// The HUD wired to the run's real counters, as the gameplay scene wires it.
struct CountedHud : Screens {
    InGameUIController* hud = nullptr;
    GameObject* rider = nullptr;
    ScoreCounter* score = nullptr;
    Coin::CoinCounter* coins = nullptr;
    Gem::GemCounter* gems = nullptr;
    void SetUp() override {
        Screens::SetUp();
        // Set before the HUD is installed, so the best score reads "1,000" from the first check
        // on.
        record->playerData.highScore = 1000;
        rider = GameObject::Create("Rider", scene);
        GameObject* counters = GameObject::Create("Counters", scene);
        score = counters->AddComponent<ScoreCounter>();
        // The score follows this transform, so moving the rider is all a test needs to do to
        // change it.
        score->player = &rider->transform();
        score->playerDataSO = record;
        coins = counters->AddComponent<Coin::CoinCounter>();
        coins->playerDataSO = record;
        gems = counters->AddComponent<Gem::GemCounter>();
        gems->playerDataSO = record;
        Scenes::HudParts parts;
        parts.playerData = record;
        parts.score = score;
        parts.coins = coins;
        parts.gems = gems;
        hud = Scenes::InstallHud(*scene, parts);
        ASSERT_NE(hud, nullptr);
        Run(0.1f);
        hud->canvas->SetActive(true); // as when a run starts
    }
    // Reads an element's text whether or not it is showing, which lets a test check the end
    // screen's numbers before that screen opens. A missing element or text fails the test and
    // gives an empty string.
    static std::string TextOf(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        auto* text = go ? go->GetComponent<UI::Text>() : nullptr;
        EXPECT_NE(text, nullptr) << path;
        return text ? text->text : std::string();
    }
    // Puts the rider at a distance along z in one jump and runs one frame, enough for the score
    // and its text to follow.
    void RideTo(float z) {
        rider->transform().SetPosition({0, 0, z});
        Run(1.0f / 60.0f);
    }
};

} // namespace

// Every number the running HUD and the end screen show follows the run: coins (2 a pickup, prizes
// counted up over 2 s), gems, the score with thousands separators, and the best once it is passed.
TEST_F(CountedHud, TheRunningCountersAndTheEndScreenShowTheRunsNumbersAsTheyChange) {
    for (const char* path : {"HUD/Running/Coins", "HUD/Running/Gems", "HUD/Running/Score", "HUD/End/ScoreGroup/Coins",
                             "HUD/End/ScoreGroup/Score"})
        EXPECT_EQ(TextOf(path), "0") << path;
    EXPECT_EQ(TextOf("HUD/Running/HighScore"), "1,000");

    // Three pickups at 2 coins each make 6.
    for (int i = 0; i < 3; ++i) coins->AddSingleCoin();
    Run(0.1f);
    EXPECT_EQ(TextOf("HUD/Running/Coins"), "6");
    coins->AddCoins(1000);
    // Half of the 2 s count, so the text must show neither the old 6 nor the final 1,006. The run
    // after it brings the total to 2.2 s, past the end.
    Run(1.0f);
    const std::string midway = TextOf("HUD/Running/Coins");
    EXPECT_NE(midway, "6") << "counting up";
    EXPECT_NE(midway, "1,006");
    Run(1.2f);
    EXPECT_EQ(TextOf("HUD/Running/Coins"), "1,006");
    gems->AddGems(1500);
    Run(2.2f);
    EXPECT_EQ(TextOf("HUD/Running/Gems"), "1,500");

    // 600.4 reads as 600 and stays below the best of 1,000, so the best must not move yet.
    RideTo(600.4f);
    EXPECT_EQ(TextOf("HUD/Running/Score"), "600");
    EXPECT_EQ(TextOf("HUD/Running/HighScore"), "1,000") << "not passed yet";
    RideTo(1234.4f);
    EXPECT_EQ(TextOf("HUD/Running/Score"), "1,234");
    EXPECT_EQ(TextOf("HUD/Running/HighScore"), "1,234") << "the best follows the score once passed";
    RideTo(2000.0f);
    EXPECT_EQ(TextOf("HUD/Running/Score"), "2,000") << "and keeps following it";
    EXPECT_EQ(TextOf("HUD/Running/HighScore"), "2,000");

    hud->ShowEndScreen();
    Run(2.0f);
    EXPECT_EQ(TextOf("HUD/End/ScoreGroup/Score"), "2,000");
    EXPECT_EQ(TextOf("HUD/End/ScoreGroup/Coins"), "1,006");
}

// The end screen's label under the run's coins says that they count double.
TEST_F(Hud, TheEndScreenSaysThatTheRunsCoinsCountDouble) {
    // Hidden before the end screen opens, so the later check shows that opening it is what brings
    // the label up.
    EXPECT_FALSE(Shown("HUD/End/ScoreGroup/DoubleCoin"));
    hud->ShowEndScreen();
    Run(2.0f);
    ASSERT_TRUE(Shown("HUD/End/ScoreGroup/DoubleCoin"));
    const std::string text = hud->endScreenDoubleCoinText->GetComponent<UI::Text>()->text;
    EXPECT_NE(text.find("double"), std::string::npos) << text;
}

// The menu's balances follow the record when it loads again while the menu is up (after a switch
// of cloud account from the link-conflict popup): they count to the new balances over 2 s.
TEST_F(Screens, TheMenusBalancesCountToTheRecordWhenItLoadsAgain) {
    // The two balances move in opposite directions later, coins from 1,200 up to 56,000 and gems
    // from 30 down to 4, so counting is tested both ways.
    record->playerData.coinCount = 1200;
    record->playerData.gemCount = 30;
    MainMenuUIManager* menu = Menu();
    ASSERT_NE(menu, nullptr);
    // Only half a second has passed since the menu was built, so the first balances are shown at
    // once and not counted up over 2 s.
    EXPECT_EQ(menu->coinText->text, "1,200");
    EXPECT_EQ(menu->gemText->text, "30");
    record->playerData.coinCount = 56000;
    record->playerData.gemCount = 4;
    loaded->RaiseEvent();
    Run(1.0f);
    EXPECT_NE(menu->coinText->text, "1,200") << "counting";
    EXPECT_NE(menu->coinText->text, "56,000");
    Run(1.2f);
    EXPECT_EQ(menu->coinText->text, "56,000");
    EXPECT_EQ(menu->gemText->text, "4");
}
