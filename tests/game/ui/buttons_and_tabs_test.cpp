// The game's buttons and tabs under real pointer events: clicks only on a clean lift inside, drags
// that belong to a list, two fingers, disabled buttons, tweens while paused, and tab presses.
#include "game/ui/custom_button.h"
#include "game/ui/tab/tab_button.h"
#include "game/ui/tab/tab_group.h"
#include "platform/game_object.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_test_support.h"

namespace Tolvan::Menus {
namespace {

using namespace Platform;
using Platform::UI::Testing::UIWorld;

// Drives CustomButton and the tab group with pointer events at screen positions and reads back
// state, colour, scale, alpha and click counts. The Buttons fixture builds a canvas and buttons
// whose clicks go into one counter; Tabs extends it with a group of three tabs and a content panel
// for each. Events act at once, while tweened looks need frames, so a test sends an event, calls
// Run for longer than the 0.1 s tween and then checks the look. The pointer stays where the last
// event left it, so a later colour check depends on whether it still hovers the button.
bool Near(glm::vec4 a, glm::vec4 b) { return glm::all(glm::lessThan(glm::abs(a - b), glm::vec4(1e-3f))); }

class Buttons : public UIWorld {
protected:
    void SetUp() override {
        // Scale and tint move through tweens stepped by this world, so the tweens are installed
        // before a button exists.
        Tweens::Install(world);
        canvas = UI::CreateCanvas("Menu", world);
    }
    // A button with a background image and a front image child, like the layouts make them.
    CustomButton* MakeButton(Transform& parent, glm::vec2 pos, glm::vec4 authored = glm::vec4(0.2f, 0.4f, 0.6f, 1)) {
        UI::Image* back = UI::CreateImage("Button", parent, authored);
        back->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f}, pos, {300, 100});
        // The icon lies over the background; with raycastTarget off, the pointer reaches the
        // background image, whose object carries the button.
        UI::CreateImage("Icon", back->transform(), authored)->raycastTarget = false;
        auto* b = back->gameObject().AddComponent<CustomButton>();
        b->onClick.AddListener([this] { ++clicks; });
        return b;
    }
    static UI::Image* Back(CustomButton* b) { return b->gameObject().GetComponent<UI::Image>(); }
    // Takes the first child, so the icon has to be created before other children. MakeButton does
    // that, and a label added later does not disturb it.
    static UI::Image* Front(CustomButton* b) {
        return b->transform().Children().front()->gameObject().GetComponent<UI::Image>();
    }
    static float ScaleOf(CustomButton* b) { return b->transform().LocalScale().x; }

    UI::Canvas* canvas = nullptr;
    // Shared by the buttons of a test: in the list test a click on any of the twelve rows would
    // count here.
    int clicks = 0;
};

TEST_F(Buttons, APressAndLiftInsideClicksOnceAndSlidingOutDoesNot) {
    CustomButton* b = MakeButton(canvas->transform(), {0, 0});
    const glm::vec2 c = CenterOf(b);
    Click(c);
    EXPECT_EQ(clicks, 1);

    // Second press, done by hand so that the pointer can leave before the lift; the count is
    // already 1 from the click above.
    events.PointerDown(c);
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), CustomButton::State::Pressed);
    EXPECT_NEAR(ScaleOf(b), CustomButton::SCALE_DOWN, 1e-3f);
    // The button is 300 wide, so its edge is 150 from the centre and 400 is well outside.
    events.PointerMove(c + glm::vec2(400, 0)); // out of the button, past the drag threshold
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), CustomButton::State::Normal);
    events.PointerUp(c + glm::vec2(400, 0));
    // Still 1: the lift outside added nothing.
    EXPECT_EQ(clicks, 1);
    Run(0.2f);
    EXPECT_NEAR(ScaleOf(b), 1, 1e-3f);
}

TEST_F(Buttons, ADragThatStartsOnAButtonInAListScrollsTheListAndDoesNotClick) {
    UI::ScrollRect* list = UI::CreateScrollList("List", canvas->transform());
    // Without inertia the content stops with the finger, so row positions read after the lift stay
    // valid.
    list->inertia = false;
    std::vector<CustomButton*> rows;
    for (int i = 0; i < 12; ++i) {
        CustomButton* row = MakeButton(list->content->transform(), {0, 0});
        // Ties the row to its list, so that a drag begun on the button can move the content.
        row->scrollRect = list;
        rows.push_back(row);
    }
    // The rows are all created at {0, 0}; the list needs frames to lay them out before CenterOf
    // gives a usable position.
    Run(0.1f);
    const glm::vec2 start = CenterOf(rows[2]);
    const float contentBefore = list->content->anchoredPosition.y;
    events.PointerDown(start);
    // Six steps of 10 move the finger 60 in all, one frame per step. The check below asks for more
    // than 30 of scrolling, not the full 60.
    for (int i = 1; i <= 6; ++i) {
        events.PointerMove(start - glm::vec2(0, 10.0f * i)); // finger moves up: the list scrolls up
        world.Frame(1.0f / 60.0f);
    }
    // Lifted back inside the same button, which is still under the finger after scrolling.
    events.PointerUp(CenterOf(rows[2]));
    // Press and lift were both on row 2, so it is the drag between them that cancels the click.
    EXPECT_EQ(clicks, 0);
    EXPECT_GT(list->content->anchoredPosition.y, contentBefore + 30);
    Run(0.1f);
    Click(CenterOf(rows[2])); // a clean tap afterwards clicks again
    EXPECT_EQ(clicks, 1);
}

TEST_F(Buttons, WithTwoFingersOnTheScreenLiftingOffAButtonDoesNotClick) {
    CustomButton* b = MakeButton(canvas->transform(), {0, 0});
    const glm::vec2 c = CenterOf(b);
    events.PointerDown(c, 0);
    // The second finger is still down when the first lifts, and that alone stops the click;
    // lifting finger 1 first would test something else.
    events.PointerDown({100, 100}, 1);
    events.PointerUp(c, 0);
    EXPECT_EQ(clicks, 0);
    events.PointerUp({100, 100}, 1);
    events.PointerDown(c, 0);
    events.PointerUp(c, 0);
    EXPECT_EQ(clicks, 1) << "one finger clicks";
}

// A disabled button is dull and see-through, unlike its normal and its hovered look, and ignores
// presses until it is enabled again.
TEST_F(Buttons, ADisabledButtonLooksDisabledAndIgnoresPressesUntilEnabled) {
    CustomButton* b = MakeButton(canvas->transform(), {0, 0});
    // Created after the icon, so Front still finds the icon. The label is neither of the two
    // tinted images and shows the fade through its CanvasGroup alpha.
    auto* label = UI::CreateText("Label", b->transform(), "BUY");
    b->DisableButton();
    Run(0.2f);
    // Checks both tinted images, the content alpha and the label together, so that each stage
    // below proves the whole look; the argument names the stage in a failure message.
    const auto expectDisabledLook = [&](const char* when) {
        EXPECT_TRUE(Near(Back(b)->color, b->disabledColor)) << when;
        EXPECT_TRUE(Near(Front(b)->color, b->disabledColor)) << when;
        EXPECT_NEAR(b->ContentAlpha(), b->disabledAlpha, 1e-3f) << when;
        EXPECT_NEAR(UI::CanvasGroup::Of(label->gameObject()).alpha, b->disabledAlpha, 1e-3f) << "the label fades too, " << when;
    };
    expectDisabledLook("disabled");
    // If the disabled colour equalled the normal or hover colour, the look checks would pass
    // without telling the states apart.
    EXPECT_FALSE(Near(b->disabledColor, b->normalColor));
    EXPECT_FALSE(Near(b->disabledColor, b->hoverColor));
    EXPECT_LE(b->disabledAlpha, 0.6f);
    const glm::vec2 c = CenterOf(b);
    events.PointerMove(c);
    events.PointerDown(c);
    Run(0.2f);
    EXPECT_NEAR(ScaleOf(b), 1, 1e-4f) << "no shrink";
    expectDisabledLook("hovered and pressed");
    events.PointerUp(c);
    // Leaving the button is a further state change that could bring back the normal tint. It also
    // means the pointer is away when the button is enabled below, so normalColor and not
    // hoverColor is expected.
    events.PointerMove({5, 5});
    Run(0.2f);
    EXPECT_EQ(clicks, 0);
    expectDisabledLook("left");

    b->gameObject().SetActive(false);
    b->gameObject().SetActive(true); // shown again while disabled: still the disabled look
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), CustomButton::State::Disabled);
    expectDisabledLook("shown again");

    b->EnableButton();
    Run(0.2f);
    EXPECT_TRUE(Near(Back(b)->color, b->normalColor));
    EXPECT_NEAR(b->ContentAlpha(), 1, 1e-4f);
    EXPECT_NEAR(UI::CanvasGroup::Of(label->gameObject()).alpha, 1, 1e-4f);
    EXPECT_NEAR(ScaleOf(b), 1, 1e-4f);
    Click(c);
    // Exactly 1: the press made while disabled was not kept and delivered later.
    EXPECT_EQ(clicks, 1);
}

// A button shown unavailable (a price the player cannot pay) has the disabled look through hover and
// press, and still clicks, so that its press can say why.
TEST_F(Buttons, AButtonShownUnavailableLooksDisabledAndStillClicks) {
    CustomButton* b = MakeButton(canvas->transform(), {0, 0});
    // Changes the look only: unlike DisableButton, it leaves the press, the shrink and the click
    // working.
    b->ShowUnavailable(true);
    Run(0.2f);
    EXPECT_TRUE(Near(Back(b)->color, b->disabledColor));
    EXPECT_NEAR(b->ContentAlpha(), b->disabledAlpha, 1e-3f);
    const glm::vec2 c = CenterOf(b);
    events.PointerMove(c);
    Run(0.2f);
    EXPECT_TRUE(Near(Back(b)->color, b->disabledColor)) << "hovered";
    events.PointerDown(c);
    Run(0.2f);
    EXPECT_NEAR(ScaleOf(b), CustomButton::SCALE_DOWN, 1e-3f) << "it answers the finger";
    events.PointerUp(c);
    Run(0.2f);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Near(Back(b)->color, b->disabledColor)) << "after the click";
    // Move away first: with the pointer still over the button, the restored tint would be the
    // hover colour and not normalColor.
    events.PointerMove({5, 5});
    b->ShowUnavailable(false);
    Run(0.2f);
    EXPECT_TRUE(Near(Back(b)->color, b->normalColor));
    EXPECT_NEAR(b->ContentAlpha(), 1, 1e-4f);
}

TEST_F(Buttons, ShrinkAndTintAnimateWhileTheGameIsPaused) {
    CustomButton* b = MakeButton(canvas->transform(), {0, 0});
    // Game time stands still from here, so the tweens can finish only if they run on unscaled
    // time.
    world.Get<Time>().SetTimeScale(0);
    const glm::vec2 c = CenterOf(b);
    // Hovering alone shrinks the button to 0.95; at 0.05 s of the 0.1 s tween the scale must lie
    // strictly between 1 and 0.95.
    events.PointerMove(c);
    Run(0.05f);
    EXPECT_LT(ScaleOf(b), 1.0f);
    EXPECT_GT(ScaleOf(b), 0.95f) << "half way through the 0.1 s tween";
    Run(0.1f);
    EXPECT_NEAR(ScaleOf(b), 0.95f, 1e-3f);
    EXPECT_TRUE(Near(Back(b)->color, b->hoverColor));
    events.PointerDown(c);
    Run(0.15f);
    EXPECT_NEAR(ScaleOf(b), CustomButton::SCALE_DOWN, 1e-3f);
    events.PointerUp(c);
    EXPECT_EQ(clicks, 1);
}

// Adds a tab row to the Buttons fixture. Tabs are 300 wide with centres at -400, 0 and 400, which
// leaves gaps of 100, so a press at one centre cannot hit a neighbour.
class Tabs : public Buttons {
protected:
    void SetUp() override {
        Buttons::SetUp();
        GameObject* row = GameObject::Create("Tabs", canvas->transform());
        row->AddComponent<UI::RectTransform>()->Stretch();
        group = row->AddComponent<Tab::TabGroup>();
        group->onClick.AddListener([this] { ++groupClicks; });
        for (int i = 0; i < 3; ++i) {
            UI::Image* img = UI::CreateImage("Tab" + std::to_string(i), row->transform(), {1, 1, 1, 1});
            img->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0.5f}, {0.5f, 0.5f},
                                                                       {-400.0f + 400.0f * i, 300}, {300, 100});
            auto* tab = img->gameObject().AddComponent<Tab::TabButton>();
            tab->tabGroup = group;
            // The panels hang from the canvas and not from the tab row, so switching the group off
            // does not hide them through their parent.
            tab->content = &UI::CreateRect("Content" + std::to_string(i), canvas->transform())->gameObject();
            tabs.push_back(tab);
        }
    }
    // Reads the panel's own active flag, which is what the group switches.
    bool Shown(int i) const { return tabs[i]->content->ActiveSelf(); }
    Tab::TabGroup* group = nullptr;
    std::vector<Tab::TabButton*> tabs;
    int groupClicks = 0;
};

TEST_F(Tabs, TheDefaultTabIsPressedAtStartAndPressingAnotherSwitchesPanelsOnce) {
    Run(0.2f);
    EXPECT_TRUE(Shown(0));
    EXPECT_FALSE(Shown(1));
    EXPECT_FALSE(Shown(2));
    EXPECT_TRUE(Near(tabs[0]->background->color, Tab::TabGroup::_pressedColor));
    // Drops whatever the opening of the default tab counted, so that only pointer presses are
    // counted from here.
    groupClicks = 0;

    events.PointerDown(CenterOf(tabs[2]));
    events.PointerUp(CenterOf(tabs[2]));
    EXPECT_EQ(groupClicks, 1);
    EXPECT_FALSE(Shown(0));
    EXPECT_TRUE(Shown(2));
    // Checked before any frame runs: the tab being left changes colour immediately, while the
    // newly pressed one needs the Run below.
    EXPECT_TRUE(Near(tabs[0]->background->color, Tab::TabGroup::_normalColor)) << "set at once";
    Run(0.2f);
    EXPECT_TRUE(Near(tabs[2]->background->color, Tab::TabGroup::_pressedColor)) << "tweened";

    events.PointerDown(CenterOf(tabs[2])); // the pressed tab again: nothing changes
    EXPECT_EQ(groupClicks, 1);
    EXPECT_TRUE(Shown(2));
}

TEST_F(Tabs, EnablingTheGroupAgainGoesBackToItsDefaultTab) {
    // Set before the first frame, so the group opens on tab 1 at start instead of tab 0.
    group->SetDefaultTab(1);
    Run(0.2f);
    EXPECT_TRUE(Shown(1));
    // No lift follows: a tab switches on the press itself, unlike a button, which waits for the
    // lift.
    events.PointerDown(CenterOf(tabs[2]));
    Run(0.2f);
    EXPECT_TRUE(Shown(2));
    // Tab 2 is open at this point; going off and on must forget that choice and open the default,
    // tab 1, again.
    group->gameObject().SetActive(false);
    group->gameObject().SetActive(true);
    Run(0.2f);
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(2));
}

} // namespace
} // namespace Tolvan::Menus
