// Scene flow through the real scenes: boot, persistent, menu overlay over gameplay, retry, home, garage,
// one scene change at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "game/level/scene_loader.h"
#include "platform/assets/asset_registry.h"
#include "platform/log.h"
#include "platform/screen_fade.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "scenes/scenes.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Each test gets its own world. The log expectation is declared before it, so it is constructed
// first and destroyed last, and covers whatever the world logs while it is built and torn down.
struct SceneFlow : ::testing::Test {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    World world;
    // Null until BootToMenu() finds it. The tests keep using this pointer across later scene
    // changes, so the object has to outlive the menu, gameplay and garage scenes.
    SceneLoader* loader = nullptr;
    void SetUp() override {
        // The registry is reached through a shared Get(), so it is emptied before the scan and
        // entries added by another test cannot leak in.
        AssetRegistry::Get().Clear();
        AssetRegistry::Get().ScanDefault();
        Assets::Install(world);
        Tweens::Install(world);
        Scenes::RegisterAll();
    }
    void TearDown() override {
        Assets::Shutdown();
    }
    void Frames(int n) {
        // The step is fixed at a sixtieth of a second, so Frames(30) is half a second of unscaled
        // time, and the 1.5 / 60.0 tolerances below mean a frame and a half.
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
    // Runs frames until `done` holds (a scene change takes a few: the old scene goes a share a
    // frame, the new one is built in steps), a second at most.
    void FramesUntil(const std::function<bool()>& done) {
        // The condition is tested before each frame, so nothing runs if it already holds. Running
        // out of frames is not reported here, which is why callers check the outcome again
        // afterwards.
        for (int i = 0; i < 60 && !done(); ++i) Frames(1);
    }
    Scene* Find(const char* path) { return world.FindSceneByPath(path); }
    void BootToMenu() {
        Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single);
        Frames(10);
        loader = world.FindObjectOfType<SceneLoader>();
        ASSERT_NE(loader, nullptr);
        ASSERT_NE(Find("scenes/main_menu_ui"), nullptr);
        ASSERT_NE(Find("scenes/gameplay"), nullptr);
    }
};

} // namespace

TEST_F(SceneFlow, BootKeepsTheScreenAwakeAndAsksForSixtyFramesBeforeThePersistentSceneLoads) {
    // A different frame rate is set first, so the 60 seen later can only come from the boot.
    Screen::SetTargetFrameRate(-1);
    Screen::SetSleepTimeout(0);
    int fpsSeen = 0, sleepSeen = 0;
    // The wrapper reads both settings at the moment the persistent scene is built, since reading
    // them after the load would not prove the order. It then calls the real builder so the scene
    // is still complete. It has to be registered after SetUp() has run RegisterAll() and before
    // the boot scene is loaded.
    Assets::RegisterSceneBuilder("persistent", [&](Scene& s) {
        fpsSeen = Screen::TargetFrameRate();
        sleepSeen = Screen::SleepTimeout();
        Scenes::BuildPersistent(s);
    });
    Assets::LoadSceneAsync(Scenes::kBootScene, LoadSceneMode::Single);
    Frames(5);
    ASSERT_NE(Find("scenes/persistent"), nullptr);
    EXPECT_EQ(fpsSeen, 60);
    EXPECT_EQ(sleepSeen, Screen::kNeverSleep);
    EXPECT_EQ(Find("scenes/boot"), nullptr) << "the boot scene replaced itself";
}

TEST_F(SceneFlow, InitShowsTheMenuOverGameplayAndGameplayBecomesActive) {
    BootToMenu();
    EXPECT_EQ(world.ActiveScene(), Find("scenes/gameplay"));
    EXPECT_TRUE(loader->MainMenuUIHandle().IsValid());
    EXPECT_TRUE(loader->GameplayHandle().IsValid());
}

TEST_F(SceneFlow, StartGameWithoutOverlayOnlyLogs) {
    BootToMenu();
    // The first call takes the overlay away. The capture is opened only after that, so the single
    // log line counted belongs to the second call, which has no overlay left to remove.
    loader->StartGame();
    Frames(3);
    EXPECT_EQ(Find("scenes/main_menu_ui"), nullptr);
    Scene* gameplay = Find("scenes/gameplay");
    LogCapture cap;
    loader->StartGame();
    Frames(3);
    EXPECT_EQ(cap.Count(LogLevel::Info, "Start game"), 1);
    EXPECT_EQ(Find("scenes/gameplay"), gameplay);
    EXPECT_EQ(Find("scenes/main_menu_ui"), nullptr);
}

TEST_F(SceneFlow, InitWithOverlayLoadedReloadsTheOverlayAndLeavesGameplayAlone) {
    BootToMenu();
    Scene* overlay = Find("scenes/main_menu_ui");
    // Handles are kept as numbers because the overlay object may be gone after the reload, and a
    // new scene could even reuse its address.
    uint64_t overlayId = overlay->Handle();
    uint64_t gameplayId = Find("scenes/gameplay")->Handle();
    loader->Init();
    Frames(4);
    ASSERT_NE(Find("scenes/main_menu_ui"), nullptr);
    EXPECT_NE(Find("scenes/main_menu_ui")->Handle(), overlayId);
    EXPECT_EQ(Find("scenes/gameplay")->Handle(), gameplayId);
}

// The new run begins once the road can be seen: a quarter of a second after the new scene is active,
// and not before the cover has lifted.
TEST_F(SceneFlow, RetryReloadsGameplayAndRaisesStartGameOnceTheCoverHasLiftedAQuarterSecondAfterItIsActive) {
    BootToMenu();
    loader->StartGame();
    Frames(3);
    auto channel = loader->startGameEventChannel;
    ASSERT_NE(channel, nullptr);
    int raised = 0;
    double raisedAt = -1, activeAt = -1, liftedAt = -1;
    float alphaAtRaise = -1;
    // Time and cover are sampled inside the event. Read after the loop, the alpha would be that of
    // the last frame and say nothing about the moment of the raise.
    channel->OnEventRaised.AddListener([&] {
        ++raised;
        raisedAt = world.Get<Time>().TimeSinceStart();
        alphaAtRaise = ScreenFade::Alpha(world);
    });
    uint64_t oldGameplay = Find("scenes/gameplay")->Handle();
    LogCapture cap;
    loader->Retry();
    // All 90 frames (1.5 s) run even after the event has come, so a second raise would show up in
    // the count.
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        Scene* g = Find("scenes/gameplay");
        // The old gameplay scene may still be found for a few frames, so a different handle is
        // required too. The check on activeAt keeps the first frame that qualifies.
        if (activeAt < 0 && g && g->Handle() != oldGameplay && world.ActiveScene() == g) activeAt = world.Get<Time>().TimeSinceStart();
        // An alpha of zero is not enough: the cover must also no longer be held. Lifting is looked
        // for only once the new scene is active.
        if (activeAt >= 0 && liftedAt < 0 && ScreenFade::Alpha(world) <= 0 && !ScreenFade::Held(world))
            liftedAt = world.Get<Time>().TimeSinceStart();
    }
    EXPECT_EQ(cap.Count(LogLevel::Info, "Retry"), 1);
    EXPECT_EQ(raised, 1);
    ASSERT_GE(activeAt, 0);
    ASSERT_GE(liftedAt, 0) << "the cover lifts";
    EXPECT_EQ(alphaAtRaise, 0.0f) << "the road is in sight when the run begins";
    // activeAt is noted only after a frame has finished, so the measured wait may fall short by up
    // to a frame and a half: 0.25 - 0.025 = 0.225 s.
    EXPECT_GE(raisedAt - activeAt, 0.25 - 1.5 / 60.0);
    // The later of the two conditions decides. Active at 1.00 and lifted at 1.10 puts the raise
    // near 1.25; lifted at 1.40 puts it near 1.40.
    EXPECT_NEAR(raisedAt, std::max(activeAt + 0.25, liftedAt), 1.5 / 60.0) << "and not later than both allow";
    EXPECT_EQ(Find("scenes/main_menu_ui"), nullptr);
}

TEST_F(SceneFlow, GoHomeFromAPausedRunResetsTimeAndReloadsGameplayUnderAFreshOverlay) {
    BootToMenu();
    loader->StartGame();
    Frames(3);
    uint64_t oldGameplay = Find("scenes/gameplay")->Handle();
    // A time scale of zero stands for the paused run. GoHome() must restore it within the call
    // itself, as the check comes before any further frame.
    world.Get<Time>().SetTimeScale(0);
    LogCapture cap;
    loader->GoHome();
    EXPECT_FLOAT_EQ(world.Get<Time>().TimeScale(), 1.0f);
    FramesUntil([&] {
        Scene* g = Find("scenes/gameplay");
        return g && g->Handle() != oldGameplay && world.ActiveScene() == g && Find("scenes/main_menu_ui");
    });
    EXPECT_EQ(cap.Count(LogLevel::Info, "Go home"), 1);
    ASSERT_NE(Find("scenes/gameplay"), nullptr);
    EXPECT_NE(Find("scenes/gameplay")->Handle(), oldGameplay);
    EXPECT_EQ(world.ActiveScene(), Find("scenes/gameplay"));
    EXPECT_NE(Find("scenes/main_menu_ui"), nullptr);
}

TEST_F(SceneFlow, GarageReplacesMenuAndGameplayAndGoHomeBringsThemBack) {
    BootToMenu();
    loader->LoadGarageScene();
    FramesUntil([&] { return Find("scenes/garage") && world.ActiveScene() == Find("scenes/garage"); });
    EXPECT_EQ(Find("scenes/main_menu_ui"), nullptr);
    EXPECT_EQ(Find("scenes/gameplay"), nullptr);
    ASSERT_NE(Find("scenes/garage"), nullptr);
    EXPECT_EQ(world.ActiveScene(), Find("scenes/garage"));
    LogCapture cap;
    loader->GoHome();
    // The garage's absence is part of the condition because gameplay could become active while the
    // old scene is still being taken down.
    FramesUntil([&] { return Find("scenes/gameplay") && world.ActiveScene() == Find("scenes/gameplay") && !Find("scenes/garage"); });
    EXPECT_EQ(cap.Count(LogLevel::Info, "Unloading garage scene"), 1);
    EXPECT_EQ(Find("scenes/garage"), nullptr);
    ASSERT_NE(Find("scenes/gameplay"), nullptr);
    EXPECT_EQ(world.ActiveScene(), Find("scenes/gameplay"));
    EXPECT_NE(Find("scenes/main_menu_ui"), nullptr);
}

TEST_F(SceneFlow, ASceneChangeUnderWayTakesNoOtherUntilItsSceneIsUp) {
    BootToMenu();
    LogCapture cap;
    // No frame runs between these three calls, so the first change is still under way when the
    // second garage request and the home request arrive.
    loader->LoadGarageScene();
    loader->LoadGarageScene();
    loader->GoHome();
    FramesUntil([&] { return Find("scenes/garage") && world.ActiveScene() == Find("scenes/garage"); });
    // Half a second more gives a request that had been queued instead of dropped time to show
    // itself.
    Frames(30);
    int garages = 0;
    // Scenes are counted by name because Find() returns one scene for a path and would hide a
    // duplicate.
    for (auto& s : world.Scenes()) garages += s->Name() == "garage";
    EXPECT_EQ(garages, 1);
    EXPECT_EQ(Find("scenes/gameplay"), nullptr) << "the home asked for meanwhile was not taken";
    EXPECT_EQ(cap.Count(LogLevel::Info, "Garage ignored: a scene change is under way"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Info, "Go home ignored: a scene change is under way"), 1);
    // This relies on Count() comparing the whole text: the refusal counted above also starts with
    // "Go home" but must not be counted here.
    EXPECT_EQ(cap.Count(LogLevel::Info, "Go home"), 0);
    for (const LogLine& l : cap.Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
    // With the garage up, going home is taken again.
    loader->GoHome();
    FramesUntil([&] { return Find("scenes/gameplay") && world.ActiveScene() == Find("scenes/gameplay") && !Find("scenes/garage"); });
    EXPECT_EQ(cap.Count(LogLevel::Info, "Go home"), 1);
    EXPECT_NE(Find("scenes/gameplay"), nullptr);
    EXPECT_EQ(Find("scenes/garage"), nullptr);
}
