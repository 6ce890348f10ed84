// UI automation in input scripts: click, key, drag and screenshot lines, played through the same
// SDL event path as a real mouse and keyboard.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "platform/input/input_actions.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/platform_events.h"
#include "platform/time.h"
#include "platform/ui/ui_dump.h"
#include "platform/ui/ui_test_support.h"

namespace Tolvan::Platform {
namespace {

// Script lines are checked first as parsed events and error texts, then by playing them against a
// small live menu. The fixture builds a canvas with a button and a scroll list, and Play runs a
// script over world frames for a given time. What the script did shows in a click counter, the
// list's scroll offset, the key presses seen on the SDL event stream, and the captured log. The
// last test also compares the UI dump with the same elements.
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
        "9 screenshot\n");
    ASSERT_EQ(s.events.size(), 5u);
    EXPECT_EQ(s.events[0].command, InputScriptCommand::Click);
    EXPECT_EQ(s.events[0].target, "MainMenu/Play Button");
    EXPECT_EQ(s.events[1].command, InputScriptCommand::Key);
    EXPECT_EQ(s.events[1].target, "Escape");
    EXPECT_TRUE(s.events[1].press);
    EXPECT_EQ(s.events[2].target, "Left Shift");
    EXPECT_FALSE(s.events[2].press);
    EXPECT_EQ(s.events[3].command, InputScriptCommand::Drag);
    EXPECT_EQ(s.events[3].target, "Menu/List");
    EXPECT_EQ(s.events[3].delta, glm::vec2(0, -300));
    EXPECT_EQ(s.events[4].command, InputScriptCommand::Screenshot);
    EXPECT_EQ(s.events[4].target, "docs/menu.png");
    const std::vector<std::string> errors = {
        "line 6: expected 'click PATH'", "line 7: expected 'key NAME press|release'",
        "line 8: unknown key 'NoSuchKey'", "line 9: DX and DY must be numbers", "line 10: expected 'screenshot FILE'"};
    EXPECT_EQ(s.errors, errors);
}

class UIAutomation : public UI::Testing::UIWorld {
protected:
    // Inertia is off so the list stays where the drag leaves it and its offset can be bounded.
    // Twenty rows of 80 make 1600 of height against a view of 500, so a drag of 200 does not run
    // into the end.
    void SetUp() override {
        Time::Reset();
        InputActions::Get().ResetState();
        UI::Canvas* canvas = UI::CreateCanvas("Menu");
        play = UI::CreateButton("Play", canvas->transform(), "PLAY");
        RectOf(play)->Place({0.5f, 0.5f}, {0.5f, 0.5f}, {300, 200}, {300, 100});
        play->onClick.AddListener([this] { ++clicks; });
        list = UI::CreateScrollList("List", canvas->transform());
        list->inertia = false;
        RectOf(list)->Place({0, 0.5f}, {0, 0.5f}, {0, 0}, {600, 500});
        for (int i = 0; i < 20; ++i) RectOf(UI::CreateText("Row", list->content->transform(), "row"))->SetHeight(80);
        // Only key-down events are recorded, so a press followed by its release leaves a single
        // entry in keys.
        keyListener = PlatformEvents::OnSdlEvent().AddListener([this](const SDL_Event& e) {
            if (e.type == SDL_KEYDOWN) keys.push_back(e.key.keysym.scancode);
        });
    }
    // The event source outlives the fixture that the listener captures, so the listener must be
    // removed here.
    void TearDown() override { PlatformEvents::OnSdlEvent().RemoveListener(keyListener); }
    void Play(const char* text, float seconds) {
        // The player lives for this call alone, so the seconds given must be enough to reach the
        // script's last line; the Finished check catches a time that is too short.
        InputScriptPlayer player(world, InputScript::Parse(text));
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
    int drifts = 0;
    const uint64_t id = InputActions::Get().Drift().onPress.AddListener([&] { ++drifts; });
    // The second path is well-formed and passes parsing. Whether an element exists is known only
    // when the line is played, so the warning comes then and the script goes on.
    Play("0.1 click Menu/Play\n0.5 click Menu/Nowhere\n", 1);
    InputActions::Get().Drift().onPress.RemoveListener(id);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(drifts, 1) << "the mouse button is the Drift action too";
    EXPECT_EQ(InputActions::Get().DriftDirection().ReadVector2(), CenterOf(play));
    EXPECT_EQ(log.Count(LogLevel::Warning, "Input script line 2: no active UI element 'Menu/Nowhere'"), 1);

    play->gameObject().SetActive(false);
    // Script times count from the start of the world's time, not from the new player. One second
    // has already run, so a click at 1.2 s falls within the next half second.
    Play("1.2 click Menu/Play\n", 0.5f);
    EXPECT_EQ(clicks, 1) << "a hidden element is not clicked";
}

TEST_F(UIAutomation, ADragScrollsTheListWithoutClickingAndKeysReachTheKeyboardPath) {
    const float before = list->content->anchoredPosition.y;
    Play("0.1 drag Menu/List 0 -200\n0.2 key P press\n0.3 key P release\n", 1);
    // Script Y grows downwards, so -200 is an upward drag and raises the content's offset. Some of
    // the way is lost to the threshold before dragging starts, hence a range instead of exactly
    // 200.
    EXPECT_GT(list->content->anchoredPosition.y - before, 150) << "the finger's way up, less the drag threshold";
    EXPECT_LE(list->content->anchoredPosition.y - before, 200.5f);
    EXPECT_EQ(keys, std::vector<SDL_Scancode>{SDL_SCANCODE_P});
}

TEST_F(UIAutomation, ScreenshotsNeedARendererAndTheDumpListsEveryActiveElement) {
    Play("0.1 screenshot /tmp/never.png\n", 0.3f);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Input script line 1: no renderer runs, so no screenshot '/tmp/never.png'"), 1);

    auto* slider = UI::CreateSlider("Volume", RectOf(play)->ParentRect()->transform(), 0, 1, 0.25f);
    (void)slider;
    const nlohmann::ordered_json dump = UI::UIDump::Collect();
    const nlohmann::ordered_json* playEntry = nullptr;
    const nlohmann::ordered_json* volume = nullptr;
    // The entries must be taken by reference: the pointers kept here point into dump, and pointers
    // to loop copies would dangle.
    for (const auto& e : dump) {
        if (e["path"] == "Menu/Play") playEntry = &e;
        if (e["path"] == "Menu/Volume") volume = &e;
    }
    ASSERT_NE(playEntry, nullptr);
    EXPECT_EQ((*playEntry)["state"], "Normal");
    EXPECT_EQ((*playEntry)["interactable"], true);
    const UI::UIRect r = RectOf(play)->ScreenRect();
    // The dump stores a corner followed by width and height, not two corners.
    EXPECT_EQ((*playEntry)["rect"], nlohmann::ordered_json({r.min.x, r.min.y, r.Width(), r.Height()}));
    ASSERT_NE(volume, nullptr);
    EXPECT_FLOAT_EQ((*volume)["value"].get<float>(), 0.25f);
    bool label = false;
    for (const auto& e : dump) label = label || (e["path"] == "Menu/Play/Text" && e["text"] == "PLAY");
    EXPECT_TRUE(label);

    play->gameObject().SetActive(false);
    for (const auto& e : UI::UIDump::Collect()) EXPECT_NE(e["path"], "Menu/Play") << "inactive elements are left out";
}

} // namespace
} // namespace Tolvan::Platform
