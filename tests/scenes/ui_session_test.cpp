// A whole session as a player clicks it, played by input scripts through the UI automation (the
// same pointer and key paths a mouse and a keyboard use) over the real scenes: first start, the age
// gate, the menu, a run, a crash, a revive by the stand-in's rewarded video, a second crash, the
// countdown, the end screen, the retry and the way home from the pause screen. The crashes are the
// damage component's fatal contact; every step of the player's is a script line.
#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>

#include "game/core/run_state_machine.h"
#include "game/movement/take_damage.h"
#include "platform/ads/ad_mediation.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/scenes.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct UiSession : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    World world;
    UI::EventSystem events{world};
    std::unique_ptr<PhysicsWorld> physics;
    std::unique_ptr<InputScriptPlayer> script;
    void SetUp() override {
        Screen::SetSize(1280, 720);
        Prefs::DeleteAll();
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        Scenes::RegisterAll();
    }
    void TearDown() override {
        script.reset();
        for (bool hidden : {false, true}) {
            std::vector<Scene*> scenes;
            for (auto& s : world.Scenes())
                if (s->Hidden() == hidden) scenes.push_back(s.get());
            for (Scene* s : scenes) world.UnloadScene(s);
        }
        Assets::Shutdown();
        physics.reset();
        Prefs::DeleteAll();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    RunStateMachine* Run() {
        Scene* s = world.FindSceneByPath("scenes/gameplay");
        return s ? world.FindObjectOfType<RunStateMachine>() : nullptr;
    }
    // Runs frames until `done`: `seconds` of game time at most. A wait across a scene load (made on
    // other threads, at the machine's pace) lasts at least as long in real time too, however fast
    // the frames run.
    template <class Done>
    bool WaitUntil(Done done, float seconds, bool load) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<float>(seconds);
        for (int i = 0;; ++i) {
            if (done()) return true;
            if (i >= static_cast<int>(seconds * 60) && (!load || std::chrono::steady_clock::now() >= until)) return false;
            Frames(1);
        }
    }
    bool WaitFor(RunState state, float seconds, bool load = false) {
        return WaitUntil([&] { return Run() && Run()->State() == state; }, seconds, load);
    }
    static bool Shown(const std::string& path) {
        GameObject* go = UI::FindElement(path);
        return go && go->ActiveInHierarchy();
    }
    // Plays the lines (times from now) to their end.
    void Play(const std::string& lines) {
        script.reset();
        InputScript parsed = InputScript::Parse(lines);
        ASSERT_TRUE(parsed.errors.empty()) << parsed.errors.front();
        for (InputScriptEvent& e : parsed.events) e.time += world.Get<Time>().UnscaledTime(); // script times count from the start
        script = std::make_unique<InputScriptPlayer>(world, std::move(parsed));
        for (int i = 0; i < 60 * 30 && !script->Finished(); ++i) Frames(1);
        ASSERT_TRUE(script->Finished());
        Frames(2);
    }
    void Crash() {
        auto* damage = world.FindObjectOfType<PowerUps::Shield::TakeDamage>();
        ASSERT_NE(damage, nullptr);
        damage->KillPlayer();
    }
};

TEST_F(UiSession, FirstStartToHomeThroughTheInterfaceOnly) {
    // The same road every time: a body that lands on a moving vehicle would never come to rest.
    Random::Seed(11);
    LogCapture log;
    Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single);
    ASSERT_TRUE(WaitFor(RunState::Menu, 10, true));
    Frames(30);

    // First start: the age gate covers the menu (once the menu's scene has loaded), and a press does
    // not start the run.
    ASSERT_TRUE(WaitUntil([] { return Shown("MainMenu/AgeGate"); }, 10, true));
    Play("0.1 Boost press\n0.2 Boost release\n");
    EXPECT_EQ(Run()->State(), RunState::Menu);
    Play("0.1 drag MainMenu/AgeGate/Panel/AgeSlider 200 0\n0.6 click MainMenu/AgeGate/Panel/Confirm\n");
    Frames(30);
    EXPECT_FALSE(Shown("MainMenu/AgeGate"));
    EXPECT_EQ(log.Count(LogLevel::Info, "Age gate passed, this is not a child"), 1);
    EXPECT_TRUE(Shown("AdBanner/Banner")) << "the menu's banner";

    // The leaderboard and the settings open and close; then tap to play.
    Play("0.1 click MainMenu/Buttons/Leaderboard\n0.6 click MainMenu/Leaderboard/Panel/Close\n"
         "1.2 click MainMenu/Buttons/Settings\n1.7 click MainMenu/Settings/Panel/Close\n"
         "2.3 click MainMenu/TapToPlay\n");
    ASSERT_TRUE(WaitFor(RunState::Running, 3));
    EXPECT_FALSE(Shown("AdBanner/Banner")) << "a run removes the banner";
    EXPECT_TRUE(Prefs::HasKey("SFXVolume")) << "closing the settings stored the volumes";

    // A crash: the revive screen; the video, watched to the end, revives.
    Crash();
    ASSERT_TRUE(WaitFor(RunState::Dead, 10));
    Frames(20);
    ASSERT_TRUE(Shown("HUD/Revive"));
    Play("0.1 click HUD/Revive/WatchVideo\n");
    EXPECT_TRUE(Shown("AdVideo/Panel")) << "the stand-in's video plays";
    EXPECT_EQ(world.Get<Time>().TimeScale(), 0) << "the game stands still behind it";
    ASSERT_TRUE(WaitFor(RunState::Running, 6)) << "the reward revives";
    EXPECT_EQ(std::count_if(log.Lines().begin(), log.Lines().end(),
                            [](const LogLine& l) { return l.text.starts_with("Ads: rewarded video rewarded"); }),
              1);
    // The rider is put upright over 2 seconds; the ride goes on after that.
    Frames(150);
    EXPECT_FALSE(Shown("HUD/Revive"));

    // A second crash without a video: the countdown ends the run and the end screen offers the retry.
    Crash();
    ASSERT_TRUE(WaitFor(RunState::Dead, 10)) << RunStateName(Run()->State());
    ASSERT_TRUE(WaitFor(RunState::Ended, 7)) << "the countdown runs out";
    Frames(90);
    ASSERT_TRUE(Shown("HUD/End/Retry"));
    EXPECT_FALSE(Shown("HUD/Revive")) << "the revive screen gives way to the end screen";
    Play("0.1 click HUD/End/Retry\n");
    ASSERT_TRUE(WaitFor(RunState::Running, 5, true)) << "the retry starts the next run";
    EXPECT_EQ(log.Count(LogLevel::Info, "Retry"), 1);

    // Pause with Escape, then home: the menu again, without the age gate this time.
    Frames(60);
    Play("0.1 key Escape press\n0.15 key Escape release\n");
    EXPECT_TRUE(Shown("HUD/Pause"));
    EXPECT_EQ(world.Get<Time>().TimeScale(), 0);
    Play("0.3 click HUD/Pause/Home\n");
    ASSERT_TRUE(WaitFor(RunState::Menu, 10, true));
    Frames(60);
    EXPECT_EQ(world.Get<Time>().TimeScale(), 1);
    EXPECT_TRUE(Shown("MainMenu/TapToPlay"));
    EXPECT_FALSE(Shown("MainMenu/AgeGate"));
    for (const LogLine& l : log.Lines())
        if (l.text.find("online services are off") == std::string::npos) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

} // namespace
