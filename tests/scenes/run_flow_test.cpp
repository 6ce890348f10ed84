// A run through its scene wiring: a scripted ride into a parked obstacle dies and ends the run on
// its channel; coins and gems that come after the end reach the record and are saved again; through the real scenes, a death is followed by a retry, and every run raises the
// start-game channel once, and a control that changes the scene, pressed again and again, changes it
// once.
#include <gtest/gtest.h>

#include "platform/ui/event_system.h"
#include "platform/ui/slider.h"
#include "platform/ui/ui_layout.h"

#include "../game/movement/ride_fixture.h"
#include "game/coin/coin_counter.h"
#include "game/core/play_time_tracker.h"
#include "game/core/run_state_machine.h"
#include "game/gem/gem_counter.h"
#include "game/progress/player_data_so.h"
#include "game/movement/take_damage.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "scenes/install/damage.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"
#include "shipped_ride.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

using ScriptedRide = Testing::ShippedRide;

} // namespace

TEST_F(ScriptedRide, StraightAtAParkedObstacleTheRiderDiesAndTheRunEndsOnItsChannel) {
    LogCapture log;
    BuildRoad();
    BuildBike();
    kart->SetEnabled(false);
    GameObject* truck = GameObject::Create("Truck", world);
    truck->SetLayer(Layers::NameToLayer("Obstacle"));
    truck->transform().SetPosition({0, 1, 60});
    truck->AddComponent<BoxCollider>()->SetSize({2.5f, 2, 6});

    Scenes::RunFlowParts parts;
    parts.kart = kart;
    parts.retryDelay = -1;
    RunStateMachine* run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
    Scenes::InstallDamage({.player = bike, .kart = kart, .run = run, .obstacleLayer = Layers::GetMask("Obstacle")});
    auto runEnded = Assets::Shared<SimpleEventChannel>(Scenes::kRunEndedChannel);
    const uint64_t endedBefore = runEnded->RaiseCount();
    runEnded->OnEventRaised.AddListener([] {}); // the saver's place

    // Pressing before the record has loaded starts nothing.
    InputScriptPlayer script(world, InputScript::Parse("0.5 Boost press\n0.6 Boost release\n"
                                                       "2.0 Boost press\n2.1 Boost release\n"));
    Seconds(1);
    EXPECT_EQ(run->State(), RunState::Loading);
    EXPECT_FALSE(kart->Enabled());
    Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
    EXPECT_EQ(run->State(), RunState::Menu);
    Seconds(1.5f);
    EXPECT_EQ(run->State(), RunState::Running);
    EXPECT_TRUE(kart->Enabled());

    for (int i = 0; i < 60 * 10 && run->State() == RunState::Running; ++i) Frames(1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Player is dying"), 1);
    EXPECT_FALSE(kart->Enabled()) << "dying stops the riding";
    for (int i = 0; i < 60 * 10 && run->State() == RunState::Dying; ++i) Frames(1);
    ASSERT_EQ(run->State(), RunState::Dead);
    EXPECT_EQ(log.Count(LogLevel::Info, "Player is dead"), 1);
    Seconds(4.8f);
    EXPECT_EQ(runEnded->RaiseCount(), endedBefore);
    Seconds(0.4f);
    EXPECT_EQ(run->State(), RunState::Ended);
    EXPECT_EQ(runEnded->RaiseCount(), endedBefore + 1);
}

TEST_F(ScriptedRide, CoinsAndGemsThatComeAfterTheRunsEndReachTheRecordAndAreSavedAgain) {
    auto record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    GameObject* counters = GameObject::Create("Counters", world);
    Scenes::RunFlowParts parts;
    parts.coins = counters->AddComponent<Coin::CoinCounter>();
    parts.gems = counters->AddComponent<Gem::GemCounter>();
    parts.coins->playerDataSO = parts.gems->playerDataSO = record;
    parts.retryDelay = -1;
    RunStateMachine* run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
    auto changed = Assets::Shared<SimpleEventChannel>(Scenes::kRecordChangedChannel);
    const uint64_t changedBefore = changed->RaiseCount();

    Frames(1);
    Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
    run->StartRun();
    ASSERT_EQ(run->State(), RunState::Running);
    for (int i = 0; i < 5; ++i) parts.coins->AddSingleCoin();
    run->ReportDying();
    run->ReportDead();
    run->EndRun();
    ASSERT_EQ(run->State(), RunState::Ended);
    EXPECT_EQ(record->playerData.coinCount, 10);
    EXPECT_EQ(changed->RaiseCount(), changedBefore) << "the run's end is saved on its own channel";

    parts.coins->AddCoins(250); // a mystery-box prize revealed after the crash
    parts.gems->AddGems(3);
    EXPECT_EQ(record->playerData.coinCount, 260);
    EXPECT_EQ(record->playerData.gemCount, 3);
    EXPECT_EQ(changed->RaiseCount(), changedBefore + 2);
}

// The run's play time is taken at its start and its end, in game time: time in the menu before the
// start and after the end does not count.
TEST_F(ScriptedRide, ARunsPlayTimeIsTheGameTimeFromItsStartToItsEnd) {
    Scenes::RunFlowParts parts;
    parts.retryDelay = -1;
    RunStateMachine* run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
    run->startAtOnce = false; // started by hand below
    auto* tracker = world.FindObjectOfType<PlayTimeTracker>();
    ASSERT_NE(tracker, nullptr) << "the run flow keeps a play-time tracker";
    Frames(1);
    Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
    Seconds(2); // in the menu
    run->StartRun();
    ASSERT_EQ(run->State(), RunState::Running);
    Seconds(3);
    run->ReportDying();
    Seconds(1);
    run->ReportDead();
    run->EndRun();
    ASSERT_EQ(run->State(), RunState::Ended);
    Seconds(2); // the end screen
    EXPECT_NEAR(tracker->GetPlayTime(), 4.0f, 1.5f / 60.0f);
}

namespace {

template <class Param>
struct GameScenesWith : ::testing::TestWithParam<Param> {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    World world;
    UI::EventSystem events{world};
    std::unique_ptr<PhysicsWorld> physics;
    void SetUp() override {
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        Scenes::RegisterAll();
    }
    void TearDown() override {
        for (bool hidden : {false, true}) {
            std::vector<Scene*> scenes;
            for (auto& s : world.Scenes())
                if (s->Hidden() == hidden) scenes.push_back(s.get());
            for (Scene* s : scenes) world.UnloadScene(s);
        }
        Assets::Shutdown();
        physics.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    RunStateMachine* Run() {
        Scene* s = world.FindSceneByPath("scenes/gameplay");
        return s ? world.FindObjectOfType<RunStateMachine>() : nullptr;
    }
    bool WaitFor(RunState state, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (Run() && Run()->State() == state) return true;
            Frames(1);
        }
        return Run() && Run()->State() == state;
    }
};
using GameScenes = GameScenesWith<bool>;

} // namespace

TEST_P(GameScenes, EveryRunRaisesTheStartGameChannelOnceAlsoAfterARetry) {
    const bool startAtOnce = GetParam();
    {
        LogCapture log;
        Assets::RegisterSceneBuilder("gameplay", [startAtOnce](Scene& s) {
            Scenes::BuildGameplay(s);
            for (GameObject* root : s.RootObjects())
                if (auto* run = root->GetComponent<RunStateMachine>()) run->startAtOnce = startAtOnce;
        });
        Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single);
        ASSERT_TRUE(WaitFor(RunState::Menu, 5) || Run()->State() == RunState::Running);
        if (!startAtOnce) {
            Frames(30);
            EXPECT_EQ(Run()->State(), RunState::Menu);
            // A new player answers the age gate first; until then a press does not start the run.
            world.Get<InputActions>().FeedPress("Boost");
            world.Get<InputActions>().FeedRelease("Boost");
            Frames(5);
            EXPECT_EQ(Run()->State(), RunState::Menu) << "the age gate covers the menu";
            GameObject* slider = UI::FindElement("MainMenu/AgeGate/Panel/AgeSlider");
            ASSERT_NE(slider, nullptr);
            slider->GetComponent<UI::Slider>()->SetValue(30); // the player's age, chosen first
            GameObject* confirm = UI::FindElement("MainMenu/AgeGate/Panel/Confirm");
            ASSERT_NE(confirm, nullptr);
            const glm::vec2 at = confirm->GetComponent<UI::RectTransform>()->ScreenRect().Center();
            events.PointerDown(at);
            events.PointerUp(at);
            Frames(30);
            world.Get<InputActions>().FeedPress("Boost");
            world.Get<InputActions>().FeedRelease("Boost");
        }
        ASSERT_TRUE(WaitFor(RunState::Running, 2));
        EXPECT_EQ(log.Count(LogLevel::Info, "Start game"), 1);

        world.FindObjectOfType<PowerUps::Shield::TakeDamage>()->KillPlayer();
        // Rest, the 5 seconds of the revive countdown, the end screen's retry, the new scene's start.
        ASSERT_TRUE(WaitFor(RunState::Ended, 20));
        Frames(60);
        GameObject* retry = UI::FindElement("HUD/End/Retry");
        ASSERT_NE(retry, nullptr);
        const glm::vec2 at = retry->GetComponent<UI::RectTransform>()->ScreenRect().Center();
        events.PointerDown(at);
        events.PointerUp(at);
        Frames(30);
        ASSERT_TRUE(WaitFor(RunState::Running, 3)) << "the retry starts the next run";
        Frames(60);
        EXPECT_EQ(log.Count(LogLevel::Info, "Retry"), 1);
        EXPECT_EQ(log.Count(LogLevel::Info, "Start game"), 2) << "one raise per run";
    }
}

// False goes through the age gate and a press, true skips both.
INSTANTIATE_TEST_SUITE_P(StartedAtOnceOrByAPress, GameScenes, ::testing::Bool());

namespace {

// A control of the run's screens that leaves the gameplay scene, pressed again and again.
struct SceneChangePress {
    const char* name;
    const char* path;     // the control, under the HUD
    const char* logLine;  // what the scene loader says when it acts
    bool fromPause;       // pressed on the pause screen during the ride, else on the end screen
};

struct RepeatedPresses : GameScenesWith<SceneChangePress> {
    // A tap at the control's centre; false when it is not on the screen (any more).
    bool Press(const char* path) {
        GameObject* control = UI::FindElement(path);
        if (!control) return false;
        const glm::vec2 at = control->GetComponent<UI::RectTransform>()->ScreenRect().Center();
        events.PointerDown(at);
        events.PointerUp(at);
        return true;
    }
    int ScenesNamed(const std::string& name) const {
        int n = 0;
        for (auto& s : world.Scenes()) n += s->Name() == name;
        return n;
    }
    // Boots into a run started at once.
    void Ride() {
        Assets::RegisterSceneBuilder("gameplay", [](Scene& s) {
            Scenes::BuildGameplay(s);
            for (GameObject* root : s.RootObjects())
                if (auto* run = root->GetComponent<RunStateMachine>()) run->startAtOnce = true;
        });
        Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single);
        ASSERT_TRUE(WaitFor(RunState::Running, 5));
        Frames(30);
    }
    void CrashToTheEndScreen() {
        world.FindObjectOfType<PowerUps::Shield::TakeDamage>()->KillPlayer();
        ASSERT_TRUE(WaitFor(RunState::Ended, 20));
        Frames(60);
    }
};

} // namespace

TEST_P(RepeatedPresses, OnlyTheFirstPressChangesTheSceneAndTheScreenTakesNoMoreUntilTheNewOneIsUp) {
    const SceneChangePress& c = GetParam();
    LogCapture log;
    Ride();
    if (c.fromPause)
        ASSERT_TRUE(Press("HUD/Running/PauseButton"));
    else
        CrashToTheEndScreen();
    Frames(30);
    const RunStateMachine* before = Run();
    // Five taps in 0.4 seconds, as long as the control is there to be tapped.
    ASSERT_TRUE(Press(c.path));
    for (int i = 1; i < 5; ++i) {
        Frames(5);
        Press(c.path);
    }
    Frames(60 * 4);
    EXPECT_EQ(log.Count(LogLevel::Info, c.logLine), 1) << "one scene change";
    EXPECT_EQ(ScenesNamed("gameplay"), 1);
    EXPECT_LE(ScenesNamed("main_menu_ui"), 1);
    EXPECT_EQ(world.FindObjectsOfType<RunStateMachine>().size(), 1u);
    ASSERT_NE(Run(), nullptr);
    EXPECT_NE(Run(), before) << "a fresh gameplay scene";
    for (const LogLine& l : log.Lines()) {
        if (l.text.find("online services are off") == std::string::npos) {
            EXPECT_NE(l.level, LogLevel::Error) << l.text;
        }
    }
    if (std::string(c.logLine) == "Retry") {
        // The new run is up: its own end screen takes a press again.
        ASSERT_TRUE(WaitFor(RunState::Running, 3));
        EXPECT_EQ(log.Count(LogLevel::Info, "Start game"), 2) << "one start per run";
        CrashToTheEndScreen();
        ASSERT_TRUE(Press(c.path));
        Frames(60 * 4);
        EXPECT_EQ(log.Count(LogLevel::Info, "Retry"), 2);
        EXPECT_EQ(ScenesNamed("gameplay"), 1);
        EXPECT_TRUE(WaitFor(RunState::Running, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(
    EndAndPauseScreens, RepeatedPresses,
    ::testing::Values(SceneChangePress{"Retry", "HUD/End/Retry", "Retry", false},
                      SceneChangePress{"HomeFromTheEnd", "HUD/End/Home", "Go home", false},
                      SceneChangePress{"HomeFromThePause", "HUD/Pause/Home", "Go home", true}),
    [](const ::testing::TestParamInfo<SceneChangePress>& info) { return std::string(info.param.name); });
