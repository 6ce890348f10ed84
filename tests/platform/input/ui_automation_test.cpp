// UI automation in input scripts: click, key, drag and screenshot lines, played through the same
// SDL event path as a real mouse and keyboard.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/platform_events.h"
#include "platform/time.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_test_support.h"
#include "support/expected_errors.h"

namespace Tolvan::Platform {
namespace {

// Plays timed script lines against a real UI world and checks what arrives at the buttons, the
// scroll list and the SDL keyboard events. The parse test stands alone; the others share a fixture
// that builds a "Menu" canvas, counts clicks on its button and records key-down events. A script
// is parsed, handed to a player bound to the world, and then advanced by running frames, so the
// player must exist before the frames run. Time limits are measured on a clock that the tests
// replace, which lets them cover ten-second waits without really waiting.
TEST(UIAutomationParse, ReadsTheUICommandsAndReportsTheirFaults) {
    const InputScript s = InputScript::Parse(
        "1 click MainMenu/Play Button\n"
        "2 key Escape press\n"
        "2.5 key Left Shift release\n"
        "3 drag Menu/List 0 -300\n"
        "4 screenshot docs/menu.png\n"
        "5 click\n"
        "6 key Escape\n"
        "7 key NoSuchKey press\n"
        "8 drag Menu/List 0 up\n"
        "9 screenshot\n"
        "10 wait HUD/End/Retry\n"
        "11 wait HUD/End Screen/Retry 2.5\n"
        "12 key Escape press HUD/Running/PauseButton\n"
        "13 wait\n"
        "14 wait HUD/End -1\n");
    ASSERT_EQ(s.events.size(), 8u);
    EXPECT_EQ(s.events[0].command, InputScriptCommand::Click);
    EXPECT_EQ(s.events[0].target, "MainMenu/Play Button");
    EXPECT_EQ(s.events[1].command, InputScriptCommand::Key);
    // Only the last word, "press" or "release", is split off a key line here, so a key name may
    // hold a space, as "Left Shift" does in the next event.
    EXPECT_EQ(s.events[1].target, "Escape");
    EXPECT_TRUE(s.events[1].press);
    EXPECT_EQ(s.events[2].target, "Left Shift");
    EXPECT_FALSE(s.events[2].press);
    EXPECT_EQ(s.events[3].command, InputScriptCommand::Drag);
    EXPECT_EQ(s.events[3].target, "Menu/List");
    EXPECT_EQ(s.events[3].delta, glm::vec2(0, -300));
    EXPECT_EQ(s.events[4].command, InputScriptCommand::Screenshot);
    EXPECT_EQ(s.events[4].target, "docs/menu.png");
    EXPECT_TRUE(s.events[1].element.empty()) << "a key waits for no element unless given one";
    EXPECT_EQ(s.events[5].command, InputScriptCommand::Wait);
    EXPECT_EQ(s.events[5].target, "HUD/End/Retry");
    EXPECT_FALSE(s.events[5].timeLimit.has_value());
    // The path contains a space and is followed by a number. The trailing 2.5 is taken as the
    // limit and the rest, space included, stays the target; events[5] has no number and so carries
    // no limit.
    EXPECT_EQ(s.events[6].target, "HUD/End Screen/Retry");
    EXPECT_EQ(s.events[6].timeLimit, 2.5);
    EXPECT_EQ(s.events[7].command, InputScriptCommand::Key);
    EXPECT_EQ(s.events[7].target, "Escape");
    EXPECT_EQ(s.events[7].element, "HUD/Running/PauseButton");
    const std::vector<std::string> errors = {
        "line 6: expected 'click PATH'", "line 7: expected 'key NAME press|release'",
        "line 8: unknown key 'NoSuchKey'", "line 9: DX and DY must be numbers", "line 10: expected 'screenshot FILE'",
        "line 14: expected 'wait PATH [TIMEOUT]'", "line 15: TIMEOUT must be a number of seconds above 0"};
    EXPECT_EQ(s.errors, errors);
}

// Shared menu for the script tests. Clicks and key-downs are collected in members, so a test that
// plays several scripts must reset them itself.
class UIAutomation : public UI::Testing::UIWorld {
protected:
    void SetUp() override {
        UI::Canvas* canvas = UI::CreateCanvas("Menu", world);
        play = UI::CreateButton("Play", canvas->transform(), "PLAY");
        // The button gets a fixed spot and size, because the tests compare the pointer position
        // with its centre and the moving case slides it from this same position.
        RectOf(play)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200}, {300, 100});
        play->onClick.AddListener([this] { ++clicks; });
        list = UI::CreateScrollList("List", canvas->transform());
        // Without inertia the content stops where the drag leaves it, so the distance scrolled can
        // be compared with the distance dragged.
        list->inertia = false;
        RectOf(list)->Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {600, 500});
        // Twenty rows of 80 make 1600 units of content in a view 500 high, which leaves ample room
        // for a drag of 200 before the end of the list.
        for (int i = 0; i < 20; ++i) RectOf(UI::CreateText("Row", list->content->transform(), "row"))->SetHeight(80);
        // Listens on the event path that real keyboard input uses, so a scripted key is seen here
        // only if it travels that way. Releases are skipped: a press followed by a release adds
        // one entry.
        keyListener = PlatformEvents::OnSdlEvent().AddListener([this](const SDL_Event& e) {
            if (e.type == SDL_KEYDOWN) keys.push_back(e.key.keysym.scancode);
        });
    }
    // The event source is reached through a static call and the listener holds a pointer to this
    // fixture, so it has to be taken off before the fixture goes away.
    void TearDown() override { PlatformEvents::OnSdlEvent().RemoveListener(keyListener); }
    // Limits in these tests pass with the frames: the real clock follows the game's.
    void GameClock(InputScriptPlayer& player) {
        // Uses unscaled time, which advances with the frames that Run plays. A ten-second limit
        // therefore passes after ten simulated seconds, however quickly the test itself executes.
        player.SetRealClock([this] { return world.Get<Time>().UnscaledTime(); });
    }
    // Plays one script from start to end. The player lives only inside this call, so the given
    // seconds must cover the last line and whatever it waits for. Failures and parse errors are
    // not checked here; a caller that cares looks at the log or at the effects.
    void Play(const char* text, float seconds) {
        InputScriptPlayer player(world, InputScript::Parse(text));
        GameClock(player);
        Run(seconds);
        EXPECT_TRUE(player.Finished());
    }
    UI::Button* play = nullptr;
    UI::ScrollRect* list = nullptr;
    int clicks = 0;
    std::vector<SDL_Scancode> keys;
    uint64_t keyListener = 0;
    LogCapture log;
};

TEST_F(UIAutomation, AClickPressesAndReleasesAtTheElementsCentreLikeTheMouse) {
    // Hiding the button further down makes its click time out and log an error, so that error is
    // announced before anything is played.
    ExpectLoggedErrors expect{"was not ready after"};
    int drifts = 0;
    const uint64_t id = world.Get<InputActions>().Drift().onPress.AddListener([&] { ++drifts; });
    Play("0.1 click Menu/Play\n", 1);
    // The listener refers to a local counter, so it is removed before that counter goes out of
    // scope.
    world.Get<InputActions>().Drift().onPress.RemoveListener(id);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drifts, 1) << "the mouse button is the Drift action too";
    // The position is still readable after the click has ended and must equal the button's centre
    // exactly, which shows that the script moved the pointer there and did not call the button
    // directly.
    EXPECT_EQ(world.Get<InputActions>().DriftDirection().ReadVector2(), CenterOf(play));

    play->gameObject().SetActive(false);
    {
        InputScriptPlayer player(world, InputScript::Parse("1.2 click Menu/Play\n"));
        GameClock(player);
        // Runs one second longer than the default limit, so by the end the line has given up. A
        // line that gave up counts as played: the player is finished, with one failure.
        Run(InputScriptPlayer::kDefaultTimeLimit + 1);
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(player.Failures(), 1u);
    }
    EXPECT_EQ(clicks, 1) << "a hidden element is not clicked";
    EXPECT_EQ(log.Count(LogLevel::Error, "Input script line 1: the UI element 'Menu/Play' was not ready after 10.0 s: it is not active"), 1);
}

TEST_F(UIAutomation, ADragScrollsTheListWithoutClickingAndKeysReachTheKeyboardPath) {
    const float before = list->content->anchoredPosition.y;
    // A drag of -200 moves the pointer up and the content follows it, raising its anchored y. The
    // start of the movement is spent on reaching the drag threshold, so the result lies between
    // 150 and 200, with half a unit for rounding.
    Play("0.1 drag Menu/List 0 -200\n0.2 key P press\n0.3 key P release\n", 1);
    EXPECT_GT(list->content->anchoredPosition.y - before, 150) << "the finger's way up, less the drag threshold";
    EXPECT_LE(list->content->anchoredPosition.y - before, 200.5f);
    EXPECT_EQ(keys, std::vector<SDL_Scancode>{SDL_SCANCODE_P});
}

TEST_F(UIAutomation, ScreenshotsNeedARendererAndTheDumpListsEveryActiveElement) {
    // A headless world cannot take a picture. The line gives a warning and not an error, and the
    // script still finishes.
    Play("0.1 screenshot /tmp/never.png\n", 0.3f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Input script line 1: no renderer runs, so no screenshot '/tmp/never.png'"), 1);

    auto* slider = UI::CreateSlider("Volume", RectOf(play)->ParentRect()->transform(), 0, 1, 0.25f);
    (void)slider;
    // The dump is kept in a constant for the rest of the test, because the two pointers below
    // refer to entries inside it.
    const nlohmann::ordered_json dump = UI::UIDump::Collect();
    const nlohmann::ordered_json* playEntry = nullptr;
    const nlohmann::ordered_json* volume = nullptr;
    for (const auto& e : dump) {
        if (e["path"] == "Menu/Play") playEntry = &e;
        if (e["path"] == "Menu/Volume") volume = &e;
    }
    ASSERT_NE(playEntry, nullptr);
    EXPECT_EQ((*playEntry)["state"], "Normal");
    EXPECT_EQ((*playEntry)["interactable"], true);
    const UI::UIRect r = RectOf(play)->ScreenRect();
    // The rectangle is written as four numbers: left, low y, width and height, in screen units,
    // and not as two corners.
    EXPECT_EQ((*playEntry)["rect"], nlohmann::ordered_json({r.min.x, r.min.y, r.Width(), r.Height()}));
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ((*volume)["value"].get<float>(), 0.25f);
    bool label = false;
    // A button's caption is an element of its own below the button, so its text is looked up under
    // "Menu/Play/Text" and not in the button's entry.
    for (const auto& e : dump) label = label || (e["path"] == "Menu/Play/Text" && e["text"] == "PLAY");
    EXPECT_TRUE(label);

    play->gameObject().SetActive(false);
    for (const auto& e : UI::UIDump::Collect()) EXPECT_NE(e["path"], "Menu/Play") << "inactive elements are left out";
}

// A line waits for its element as browser automation does: a click timed before its screen comes
// lands once the element is there, interactable, uncovered and still; the lines after it wait with it.
TEST_F(UIAutomation, AClickWaitsUntilItsElementIsActiveInteractableUncoveredAndStill) {
    // One way to keep the button from being clicked, with the step that lifts it. Every case has
    // to leave the button clickable again, since the cases share one menu and run in order.
    struct Case {
        const char* name;
        std::function<void()> block;  // keeps the button from being clicked
        std::function<void()> unblock;
        const char* why;              // what the line lacks meanwhile
    };
    // Filled in by one lambda and used by its partner later, so both are declared outside the
    // table and captured by reference.
    GameObject* cover = nullptr;
    UI::CanvasGroup* group = nullptr;
    const std::vector<Case> cases = {
        {"inactive", [&] { play->gameObject().SetActive(false); }, [&] { play->gameObject().SetActive(true); },
         "it is not active"},
        {"not interactable", [&] { play->interactable = false; }, [&] { play->interactable = true; },
         "it is not interactable"},
        {"in a group that is not interactable",
         [&] {
             group = play->gameObject().AddComponent<UI::CanvasGroup>();
             group->interactable = false;
         },
         [&] { group->interactable = true; }, "it is not interactable"},
        {"covered",
         [&] {
             UI::Image* dim = UI::CreateImage("Dim", RectOf(play)->ParentRect()->transform(), {0, 0, 0, 0.8f});
             RectOf(dim)->Stretch();
             cover = &dim->gameObject();
         },
         [&] { cover->SetActive(false); }, "it is covered by 'Menu/Dim'"},
        {"moving",
         [&] { RectOf(play)->anchoredPosition = {300, 200}; },
         [] {}, "it is still moving"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        keys.clear();
        c.block();
        // Both lines are due at time 0. The key has no element to wait for, so if it stays away
        // that is because the click ahead of it is still held up.
        InputScriptPlayer player(world, InputScript::Parse("0 click Menu/Play\n0 key P press\n"));
        GameClock(player);
        // Movement cannot be switched on and left alone like the other obstacles; the position has
        // to be changed between frames, so this case drives its own loop.
        if (std::string(c.name) == "moving") {
            // Sliding in: a new place every frame, then still.
            for (int i = 0; i < 30; ++i) {
                // Steps of 10 take the button from x 300 to x 590 over thirty frames. One frame
                // runs after each change, so the player sees a new place each time.
                RectOf(play)->anchoredPosition = {300 + 10.0f * static_cast<float>(i), 200};
                Run(1.0f / 60.0f);
            }
            EXPECT_EQ(clicks, 0) << "not while it moves";
            Run(0.1f);
        } else {
            // One second is far below the ten-second limit, so the line is still waiting and has
            // not failed when the obstacle is lifted.
            Run(1.0f);
            EXPECT_EQ(clicks, 0);
            EXPECT_TRUE(keys.empty()) << "the line after it waits too";
            c.unblock();
            Run(0.1f);
        }
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(keys, std::vector<SDL_Scancode>{SDL_SCANCODE_P});
        EXPECT_TRUE(player.Finished());
        EXPECT_EQ(player.Failures(), 0u);
        EXPECT_EQ(log.Count(LogLevel::Error, "Input script line 1: the UI element 'Menu/Play' was not ready after 10.0 s: " +
                                                 std::string(c.why)),
                  0);
    }
}

// A line whose element never comes fails with a message naming the line, the element and what it
// lacked, once its time limit has passed; the script goes on with the next line.
TEST_F(UIAutomation, ALineWhoseElementNeverComesFailsAfterItsTimeLimitAndTheScriptGoesOn) {
    ExpectLoggedErrors expect{"was not ready after"};
    struct Case {
        const char* line;
        double limit;
        const char* error;
    };
    const Case cases[] = {
        {"0 click Menu/Nowhere\n", 10, "Input script line 1: the UI element 'Menu/Nowhere' was not ready after 10.0 s: it is not there"},
        {"0 drag Menu/Nowhere 0 50\n", 10, "Input script line 1: the UI element 'Menu/Nowhere' was not ready after 10.0 s: it is not there"},
        {"0 key P press Menu/Nowhere\n", 10, "Input script line 1: the UI element 'Menu/Nowhere' was not ready after 10.0 s: it is not there"},
        {"0 wait Menu/Nowhere 2\n", 2, "Input script line 1: the UI element 'Menu/Nowhere' was not ready after 2.0 s: it is not there"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        clicks = 0;
        keys.clear();
        // Three of the cases produce the same error text. Without clearing, the second of them
        // would count two matches.
        log.Clear();
        // The extra click is also due at time 0 but sits behind the line under test, so it plays
        // only once that line has given up.
        InputScriptPlayer player(world, InputScript::Parse(std::string(c.line) + "0 click Menu/Play\n"));
        GameClock(player);
        // Checks on both sides of the limit: for a limit of 10 s the first look is at 9.5 s and
        // the second at 10.5 s.
        Run(static_cast<float>(c.limit) - 0.5f);
        EXPECT_EQ(clicks, 0) << "still waiting";
        EXPECT_EQ(player.Failures(), 0u);
        Run(1.0f);
        EXPECT_EQ(player.Failures(), 1u);
        EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1);
        EXPECT_EQ(clicks, 1) << "the next line plays";
        EXPECT_TRUE(keys.empty()) << "the failed line itself does nothing";
        EXPECT_TRUE(player.Finished());
    }
}

// "wait" holds the lines after it until its element is there (active; it need not be interactable),
// and a line still waiting when the session ends is a failure too.
TEST_F(UIAutomation, AWaitLineHoldsTheRestUntilItsElementAppearsAndAnUnfinishedWaitFailsAtTheEnd) {
    ExpectLoggedErrors expect{"was not ready after"};
    play->gameObject().SetActive(false);
    {
        InputScriptPlayer player(world, InputScript::Parse("0.1 wait Menu/Play 30\n0.2 key P press\n"));
        GameClock(player);
        Run(5);
        EXPECT_TRUE(keys.empty());
        // The button comes back active but not interactable. A click would go on waiting in this
        // state; a wait line is satisfied.
        play->interactable = false;
        play->gameObject().SetActive(true);
        Run(0.1f);
        EXPECT_EQ(keys, std::vector<SDL_Scancode>{SDL_SCANCODE_P});
        // Finish returns the number of failures, and 0 here means that no line was left waiting.
        EXPECT_EQ(player.Finish(), 0u);
    }
    play->gameObject().SetActive(false);
    InputScriptPlayer player(world, InputScript::Parse("0 wait Menu/Play 30\n"));
    GameClock(player);
    Run(1);
    // After 1 s of a 30 s limit the line has not timed out yet. Ending the session turns the open
    // wait into a failure, and the log gives that as the reason.
    EXPECT_EQ(player.Finish(), 1u);
    EXPECT_TRUE(log.Contains("Input script line 1: the UI element 'Menu/Play' was not ready after"));
    EXPECT_TRUE(log.Contains("it is not active (the session ended)"));
}

} // namespace
} // namespace Tolvan::Platform

namespace Tolvan::Platform {
namespace {

// Frames far faster than real time (a headless run) do not end a wait early: the limit must pass in
// real time too. With the real clock standing still the line keeps waiting however many frames run.
TEST_F(UIAutomation, AWaitLastsItsLimitInRealTimeTooWhenFramesRunFasterThanIt) {
    ExpectLoggedErrors expect{"was not ready after"};
    double real = 0;
    InputScriptPlayer player(world, InputScript::Parse("0 click Menu/Nowhere\n"));
    // Replaces the frame-driven clock with a variable that moves only when the test sets it, which
    // separates frame time from real time.
    player.SetRealClock([&] { return real; });
    Run(30);
    EXPECT_EQ(player.Failures(), 0u) << "30 s of frames in no real time";
    // Frame time is long past the limit, so real time alone decides now: 9.5 s is still too early
    // and 10.5 s ends the wait.
    real = 9.5;
    Run(0.1f);
    EXPECT_EQ(player.Failures(), 0u);
    real = 10.5;
    Run(0.1f);
    EXPECT_EQ(player.Failures(), 1u);
}

} // namespace
} // namespace Tolvan::Platform
