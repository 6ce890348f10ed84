// Hit tests and pointer routing: what is under a point, which element receives each pointer event,
// clicks, drags handed to scroll views, fingers, canvas groups, and the controls built on them.
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/ui/ui_raycast.h"
#include "platform/ui/ui_renderer.h"
#include "platform/ui/ui_tree.h"
#include "ui_test_support.h"

namespace Tolvan::Platform::UI {
namespace {

using Testing::UIWorld;

// Writes down every pointer event it receives, and the finger count at each release.
class Recorder : public Component,
                 public IPointerEnterHandler,
                 public IPointerExitHandler,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
public:
    // Tests compare this list whole and in order, so another word pushed by a handler changes the
    // expected lists of the tests that use a Recorder.
    std::vector<std::string> log;
    // One entry per release, read inside the handler, so it shows the count while the release is
    // still being delivered and not after it.
    std::vector<int> touchesAtUp;
    void OnPointerEnter(PointerEventData&) override { log.push_back("enter"); }
    void OnPointerExit(PointerEventData&) override { log.push_back("exit"); }
    void OnPointerDown(PointerEventData&) override { log.push_back("down"); }
    void OnPointerUp(PointerEventData&) override {
        log.push_back("up");
        touchesAtUp.push_back(EventSystem::TouchCount(GetWorld()));
    }
    void OnPointerClick(PointerEventData&) override { log.push_back("click"); }
    void OnBeginDrag(PointerEventData&) override { log.push_back("begin"); }
    void OnDrag(PointerEventData&) override {
        // A run of drag events is stored as one "drag", so expected logs do not depend on how many
        // moves a drag takes. The empty test must come first, because back() on an empty vector is
        // undefined.
        if (log.empty() || log.back() != "drag") log.push_back("drag");
    }
    void OnEndDrag(PointerEventData&) override { log.push_back("end"); }
};

class Events : public UIWorld {
protected:
    void SetUp() override { canvas = CreateCanvas("Canvas", world); }
    Image* Box(const std::string& name, Transform& parent, glm::vec2 pos, glm::vec2 size) {
        Image* img = CreateImage(name, parent);
        // Both anchors sit on the parent's top-left corner, where y runs up, hence the minus sign.
        // The position is relative to the parent: a box at {50, 50} inside one at {100, 100}
        // starts at (150, 150) on screen.
        RectOf(img)->Place({0, 1}, {0, 1}, {pos.x, -pos.y}, size); // top-left corner at pos, y down
        return img;
    }
    Button* MakeButton(glm::vec2 pos, int* clicks) {
        Button* b = CreateButton("Button", canvas->transform(), "OK");
        RectOf(b)->Place({0, 1}, {0, 1}, {pos.x, -pos.y}, {300, 100});
        // The listener keeps the caller's pointer, so the counter must stay alive for as long as
        // the button can still be clicked.
        b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
    Canvas* canvas = nullptr;
};

// The point (200, 200) lies inside every rectangle made here. Canvases are expected by falling
// sorting order, and within a canvas a child comes before its parent and a later sibling before an
// earlier one.
TEST_F(Events, HitTestListsEveryTargetUnderThePointTopmostFirstWithLayers) {
    Image* background = Box("Background", canvas->transform(), {0, 0}, {1920, 1080});
    Image* panel = Box("Panel", canvas->transform(), {100, 100}, {800, 600});
    Image* icon = Box("Icon", panel->transform(), {50, 50}, {200, 200});
    icon->gameObject().SetLayer(Layers::NameToLayer("Enemy"));
    Text* label = CreateText("Label", icon->transform(), "x"); // labels are not targets by default
    // Covers the point and comes after the icon among the panel's children, so it would be listed
    // before the icon if its raycastTarget stayed on.
    Image* decoration = Box("Decoration", panel->transform(), {0, 0}, {800, 600});
    decoration->raycastTarget = false;
    RectTransform* ghost = CreateRect("Ghost", canvas->transform());
    // The flag has to work through the group: the full-screen child below keeps its own
    // raycastTarget and would otherwise head this canvas's hits.
    ghost->gameObject().AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Box("Passes", ghost->transform(), {0, 0}, {1920, 1080});
    Canvas* popup = CreateCanvas("Popup", world, 5);
    Image* dim = Box("Dim", popup->transform(), {0, 0}, {400, 400});
    Canvas* below = CreateCanvas("Below", world, -1); // drawn first, hit last
    Image* under = Box("Under", below->transform(), {0, 0}, {1920, 1080});

    auto hits = UIRaycast::RaycastAll({200, 200});
    // An assertion that stops the test, since the lines below index up to hits[4].
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].object, &dim->gameObject());
    EXPECT_EQ(hits[1].object, &icon->gameObject());
    EXPECT_EQ(hits[2].object, &panel->gameObject());
    EXPECT_EQ(hits[3].object, &background->gameObject());
    EXPECT_EQ(hits[4].object, &under->gameObject());
    EXPECT_EQ(hits[0].layer, Layers::UI);
    EXPECT_EQ(hits[1].layer, Layers::NameToLayer("Enemy"));
    (void)label;

    // Dim ends at x = 400 and the panel at x = 900, so at x = 1500 just the two full-screen images
    // are left.
    auto outside = UIRaycast::RaycastAll({1500, 900});
    ASSERT_EQ(outside.size(), 2u);
    EXPECT_EQ(outside[0].object, &background->gameObject());

    popup->gameObject().SetActive(false); // inactive canvases are neither drawn nor hit
    EXPECT_EQ(UIRaycast::RaycastAll({200, 200}).front().object, &icon->gameObject());
}

// The canvas outlives the event system here, so an empty answer after the inner scope comes from
// the missing system and not from missing elements.
TEST(UIRaycastProvider, AnswersOnlyWhileAnEventSystemLives) {
    World world;
    Canvas* canvas = CreateCanvas("Canvas", world);
    RectTransform* bg = CreateImage("Background", canvas->transform())->gameObject().GetComponent<RectTransform>();
    bg->Stretch();
    {
        EventSystem events(world);
        EXPECT_EQ(UIRaycast::RaycastAll({10, 10}).size(), 1u);
        EXPECT_EQ(EventSystem::Current(world), &events);
    }
    EXPECT_TRUE(UIRaycast::RaycastAll({10, 10}).empty());
    EXPECT_EQ(EventSystem::Current(world), nullptr);
    world.Frame(1.0f / 60.0f); // the world no longer calls the destroyed system
}

TEST_F(Events, PressAndReleaseOnAButtonClicksOnce) {
    int clicks = 0;
    Button* b = MakeButton({100, 100}, &clicks);
    Click(CenterOf(b));
    EXPECT_EQ(clicks, 1);
    // A press on the label (its child) reaches the button too.
    b->gameObject().GetComponentInChildren<Text>()->raycastTarget = true;
    // The total must be exactly 2: a press that lands on the label counts once for the button, not
    // once for each of the two objects.
    Click(CenterOf(b) + glm::vec2(0, 10));
    EXPECT_EQ(clicks, 2);
}

TEST_F(Events, DraggingOffAButtonBeforeReleasingDoesNotClick) {
    int clicks = 0;
    Button* b = MakeButton({100, 100}, &clicks);
    const glm::vec2 c = CenterOf(b);
    events.PointerDown(c);
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), Selectable::State::Pressed);
    // The button is 300 wide, so 400 to the right of its centre is 250 past its edge. The second
    // half of the test uses the same point as its empty space.
    events.PointerMove(c + glm::vec2(400, 0));
    EXPECT_EQ(b->CurrentState(), Selectable::State::Normal);
    events.PointerUp(c + glm::vec2(400, 0));
    EXPECT_EQ(clicks, 0);
    // Pressed on empty space, released on the button: no click either.
    events.PointerDown(c + glm::vec2(400, 0));
    events.PointerMove(c);
    events.PointerUp(c);
    EXPECT_EQ(clicks, 0);
}

// The child covers 200 to 300 on both axes, as its position counts from the parent at 100. Moving
// from parent to child must not send the parent an exit, so each log holds a single pair, closed
// by the last move.
TEST_F(Events, EnterAndExitReachTheElementAndItsAncestors) {
    Image* parent = Box("Parent", canvas->transform(), {100, 100}, {400, 400});
    auto* outer = parent->gameObject().AddComponent<Recorder>();
    Image* child = Box("Child", parent->transform(), {100, 100}, {100, 100});
    auto* inner = child->gameObject().AddComponent<Recorder>();
    events.PointerMove({150, 150}); // over the parent only
    events.PointerMove({250, 250}); // over the child, still inside the parent
    events.PointerMove({1500, 900});
    EXPECT_EQ(outer->log, (std::vector<std::string>{"enter", "exit"}));
    EXPECT_EQ(inner->log, (std::vector<std::string>{"enter", "exit"}));
}

TEST_F(Events, ADragOnItsOwnHandlerSendsUpBeforeClickBeforeEndDrag) {
    Image* target = Box("Target", canvas->transform(), {100, 100}, {400, 400});
    auto* rec = target->gameObject().AddComponent<Recorder>();
    // The second argument is a finger's id; calls without it act as the mouse.
    events.PointerDown({150, 150}, 0);
    // About 5.4 pixels from the press: the square root of 25 + 4.
    events.PointerMove({155, 152}, 0); // under the threshold: no drag yet
    EXPECT_EQ(rec->log.back(), "down");
    events.PointerMove({250, 150}, 0);
    events.PointerMove({260, 150}, 0);
    events.PointerUp({260, 150}, 0);
    // The click still comes although a drag began, because the pressed object handles the drag
    // itself. The row tests below show the other case, where a scroll view takes the pointer. The
    // closing "exit" is there because a lifted finger no longer hovers.
    EXPECT_EQ(rec->log, (std::vector<std::string>{"enter", "down", "begin", "drag", "up", "click", "end", "exit"}));
}

TEST_F(Events, FingersAreCountedAndALiftingFingerStillCountsDuringItsRelease) {
    Image* target = Box("Target", canvas->transform(), {100, 100}, {400, 400});
    auto* rec = target->gameObject().AddComponent<Recorder>();
    EXPECT_EQ(EventSystem::TouchCount(world), 0);
    events.PointerDown({150, 150}, 0);
    // This finger lands on nothing and is counted all the same. It also explains why the recorder
    // sees one release in the whole finger sequence.
    events.PointerDown({1500, 900}, 1);
    EXPECT_EQ(EventSystem::TouchCount(world), 2);
    events.PointerUp({150, 150}, 0);
    EXPECT_EQ(EventSystem::TouchCount(world), 1);
    events.PointerUp({1500, 900}, 1);
    EXPECT_EQ(EventSystem::TouchCount(world), 0);
    ASSERT_EQ(rec->touchesAtUp.size(), 1u);
    EXPECT_EQ(rec->touchesAtUp[0], 2); // both fingers were down when the first one lifted
    // The mouse is not a finger; a release without a press is ignored.
    events.PointerDown({150, 150});
    EXPECT_EQ(EventSystem::TouchCount(world), 0);
    events.PointerUp({150, 150}, 7);
    EXPECT_EQ(EventSystem::TouchCount(world), 0);
}

TEST_F(Events, SdlFingerEventsUseNormalisedCoordinatesAndMouseCopiesOfTouchesAreIgnored) {
    // Covers x 960 to 1060 and y 540 to 640, so the point (1000, 580) used below is inside.
    Image* target = Box("Target", canvas->transform(), {960, 540}, {100, 100});
    auto* rec = target->gameObject().AddComponent<Recorder>();
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 4242;
    // SDL gives finger positions as fractions of the window, so dividing by the 1920x1080 screen
    // makes this the pixel (1000, 580), the same one the mouse event names.
    e.tfinger.x = 1000.0f / 1920.0f;
    e.tfinger.y = 580.0f / 1080.0f;
    events.HandleSdlEvent(e);
    EXPECT_EQ(EventSystem::TouchCount(world), 1);
    SDL_Event m{};
    m.type = SDL_MOUSEBUTTONDOWN;
    // SDL marks mouse events it makes from touches with this id. If the copy were handled, the log
    // would hold a second "down".
    m.button.which = SDL_TOUCH_MOUSEID;
    m.button.button = SDL_BUTTON_LEFT;
    m.button.x = 1000;
    m.button.y = 580;
    events.HandleSdlEvent(m);
    // The same event is reused, so the finger id matches the press and the release is paired with
    // it.
    e.type = SDL_FINGERUP;
    events.HandleSdlEvent(e);
    EXPECT_EQ(EventSystem::TouchCount(world), 0);
    EXPECT_EQ(rec->log, (std::vector<std::string>{"enter", "down", "up", "click", "exit"}));
}

// Twenty rows of 100 without spacing make content 2000 high in a view 800 high, from y 100 to 900
// on screen. So rows 0 to 7 show at the start and the list can scroll by 1200; the positions in
// the tests below rest on these numbers.
class ScrollList : public Events {
protected:
    void SetUp() override {
        // The base set-up goes first because it creates the canvas that the list is put under.
        Events::SetUp();
        list = CreateScrollList("Scores", canvas->transform(), 0);
        RectOf(list)->Place({0, 1}, {0, 1}, {100, -100}, {600, 800});
        for (int i = 0; i < 20; ++i) {
            // Labels count from 1 and indices from 0, so rows[2] reads "3".
            Button* row = CreateButton("Row", list->content->transform(), std::to_string(i + 1));
            RectOf(row)->sizeDelta.y = 100;
            row->onClick.AddListener([this] { ++clicks; });
            rows.push_back(row);
        }
        // Places the rows at once, so that tests can take their centres without running a frame
        // first.
        UITree::LayoutAll();
    }
    ScrollRect* list = nullptr;
    std::vector<Button*> rows;
    // Shared by all rows: it tells that a row was clicked, not which one.
    int clicks = 0;
};

TEST_F(ScrollList, DraggingARowScrollsTheContentAndDoesNotClick) {
    const glm::vec2 start = CenterOf(rows[2]);
    // Screen y runs down, so min.y is the upper edge and scrolling further down the list makes it
    // smaller.
    const float contentTop = list->content->ScreenRect().min.y;
    events.PointerDown(start, 0);
    events.PointerMove(start + glm::vec2(0, -150), 0);
    // The row's centre starts at y = 350, so the finger ends at 50, above the view's top edge at
    // 100. The drag must go on following it there.
    events.PointerMove(start + glm::vec2(0, -300), 0);
    EXPECT_NE(rows[2]->CurrentState(), Selectable::State::Pressed); // the list took the pointer from the row
    events.PointerUp(start + glm::vec2(0, -300), 0);
    EXPECT_EQ(clicks, 0);
    // The full 300 is expected: the distance used up in passing the drag threshold is not lost. No
    // frame has run since the release, so coasting has added nothing yet.
    EXPECT_NEAR(list->content->ScreenRect().min.y, contentTop - 300, 0.01f);
    // A plain tap on a row still clicks it.
    Click(CenterOf(rows[5]));
    EXPECT_EQ(clicks, 1);
}

// Clicks a row copy receives reach the copy, not the template.
class RowCounter : public Component {
public:
    // Kept in the component, so that a copied row has a count of its own.
    int clicks = 0;
    void Count() { ++clicks; }
};

TEST_F(ScrollList, CopiesOfARowTemplateAreListedLastAndWiredToThemselves) {
    Button* templ = CreateButton("RowTemplate", canvas->transform(), "row");
    auto* counter = templ->gameObject().AddComponent<RowCounter>();
    // Bound as a component and a method, which lets the copy's listener go to the copy's own
    // RowCounter. A lambda holding this pointer would go on counting on the template.
    templ->onClick.AddListener(counter, &RowCounter::Count);
    templ->gameObject().SetActive(false);
    GameObject* copy = Instantiate(templ->gameObject(), &list->content->transform());
    copy->SetActive(true);
    Button* b = copy->GetComponent<Button>();
    // A reference inside the copied object must point into the copy; otherwise hovering the copy
    // would tint the template.
    EXPECT_EQ(b->targetGraphic, copy->GetComponent<Image>());
    EXPECT_EQ(copy->Layer(), Layers::UI);
    UITree::LayoutAll();
    // Placed after the 20 rows of 100 units: its top at 2000 below the content's top.
    EXPECT_NEAR(RectOf(b)->ScreenRect().min.y - list->content->ScreenRect().min.y, 2000, 0.01f);
    // With 21 rows the content is 2100 high and the end is at 1300. The copy's top is then at 100
    // + 2000 - 1300 = 800, so its centre, 850, lies inside the view and can be clicked.
    list->SetVerticalNormalizedPosition(0); // scrolled to the end, the copy shows at the bottom
    Click(CenterOf(b));
    EXPECT_EQ(copy->GetComponent<RowCounter>()->clicks, 1);
    EXPECT_EQ(counter->clicks, 0);
}

TEST_F(ScrollList, ClampedContentStaysInsideTheViewport) {
    // Without inertia the position after a release comes from the drag alone.
    list->inertia = false;
    const UIRect view = RectOf(list)->ScreenRect();
    const glm::vec2 p = CenterOf(rows[1]);
    events.PointerDown(p);
    events.PointerMove(p + glm::vec2(0, 400)); // pulling down at the top: nothing above to show
    events.PointerUp(p + glm::vec2(0, 400));
    EXPECT_NEAR(list->content->ScreenRect().min.y, view.min.y, 0.01f);
    events.PointerDown(p);
    // The content can move by 2000 - 800 = 1200, so a pull of 5000 must stop there. The point p
    // still lies on the list, since the first pull left the content at the top.
    events.PointerMove(p + glm::vec2(0, -5000)); // far past the end: the last row rests on the bottom
    events.PointerUp(p + glm::vec2(0, -5000));
    EXPECT_NEAR(list->content->ScreenRect().max.y, view.max.y, 0.01f);
    EXPECT_NEAR(list->NormalizedPosition().y, 0, 1e-4f);
}

TEST_F(ScrollList, RowsOutsideTheViewportAreClippedFromHitsAndTheWheelScrolls) {
    // Row 8 spans y 900 to 1000, so its centre is at 950, past the view's edge at 900.
    const glm::vec2 hidden = CenterOf(rows[8]); // on screen, but below the viewport's bottom edge
    // These two checks guard the premise: a point inside the view or off the screen would make the
    // null result below say nothing about clipping.
    ASSERT_GT(hidden.y, RectOf(list)->ScreenRect().max.y);
    ASSERT_LT(hidden.y, 1080);
    EXPECT_EQ(events.ElementAt(hidden), nullptr);
    events.PointerMove(CenterOf(rows[0]));
    events.Scroll(CenterOf(rows[0]), {0, -10}); // towards the user: further down the list
    // The offset grows as the list moves down and starts at 0, so it equals the ten wheel steps
    // times the sensitivity.
    EXPECT_NEAR(list->content->anchoredPosition.y, 10 * list->scrollSensitivity, 0.01f);
}

TEST_F(ScrollList, ReleasedWithSpeedItCoastsAndSlowsDown) {
    const glm::vec2 p = CenterOf(rows[3]);
    events.PointerDown(p);
    // A speed needs time between the moves: 20 pixels per frame of 1/60 second is about 1200
    // pixels a second, upwards.
    for (int i = 1; i <= 6; ++i) {
        events.PointerMove(p + glm::vec2(0, -20.0f * i));
        world.Frame(1.0f / 60.0f);
    }
    events.PointerUp(p + glm::vec2(0, -120));
    const float atRelease = list->content->anchoredPosition.y;
    world.Get<Time>().SetTimeScale(0); // coasting runs on unscaled time
    Run(0.1f);
    const float after = list->content->anchoredPosition.y;
    EXPECT_GT(after, atRelease + 10);
    Run(5);
    // The exact comparison needs the velocity to be cut to zero at some point; one that just kept
    // shrinking by a factor would leave a small remainder.
    EXPECT_EQ(list->Velocity(), glm::vec2(0));
}

TEST_F(Events, CanvasGroupAlphaMultipliesDownTheHierarchy) {
    RectTransform* outer = CreateRect("Outer", canvas->transform());
    outer->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    RectTransform* inner = CreateRect("Inner", outer->transform());
    inner->gameObject().AddComponent<CanvasGroup>()->alpha = 0.5f;
    Image* img = Box("Img", inner->transform(), {0, 0}, {10, 10});
    img->color.a = 0.8f;
    RectTransform* own = CreateRect("Own", inner->transform());
    auto* reset = own->gameObject().AddComponent<CanvasGroup>();
    reset->alpha = 0.9f;
    // Starts the product afresh at this group, so the two halves above it do not count for "Free".
    reset->ignoreParentGroups = true;
    Box("Free", own->transform(), {20, 0}, {10, 10});

    UIDrawList list;
    UIRenderer::BuildDrawList(list);
    // Two images of four vertices each, parents before children and siblings in order: 0 to 3
    // belong to "Img" and 4 to 7 to "Free".
    ASSERT_EQ(list.vertices.size(), 8u);
    // 0.5 * 0.5 * 0.8 = 0.2, the groups' product times the image's own alpha. CanvasGroup::Of
    // below gives the groups' part alone, 0.25.
    EXPECT_NEAR(list.vertices[0].color.a, 0.5f * 0.5f * 0.8f, 1e-5f);
    EXPECT_NEAR(list.vertices[4].color.a, 0.9f, 1e-5f);
    EXPECT_NEAR(CanvasGroup::Of(img->gameObject()).alpha, 0.25f, 1e-5f);
    // Fully transparent groups draw nothing (but their elements are still hit, as blockers).
    outer->gameObject().GetComponent<CanvasGroup>()->alpha = 0;
    // Has to be cleared separately, because this group does not take the outer group's zero.
    reset->alpha = 0;
    // The list still holds the eight vertices from before, so building must replace its contents
    // and not add to them.
    UIRenderer::BuildDrawList(list);
    EXPECT_TRUE(list.vertices.empty());
    EXPECT_EQ(events.ElementAt({5, 5}), &img->gameObject());
}

TEST_F(Events, NonInteractableGroupBlocksClicksAndShowsTheDisabledState) {
    int clicks = 0;
    Button* b = MakeButton({100, 100}, &clicks);
    auto* group = canvas->gameObject().AddComponent<CanvasGroup>();
    group->interactable = false;
    // Long enough for the tint to finish fading, which the exact colour comparison needs.
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), Selectable::State::Disabled);
    EXPECT_EQ(b->targetGraphic->Tint(), b->colors.disabledColor);
    Click(CenterOf(b));
    EXPECT_EQ(clicks, 0);
    events.PointerMove({1800, 1000}); // away, so that the button is not hovered
    group->interactable = true;
    Run(0.2f);
    EXPECT_EQ(b->CurrentState(), Selectable::State::Normal);
    EXPECT_EQ(b->targetGraphic->Tint(), b->colors.normalColor);
    Click(CenterOf(b));
    EXPECT_EQ(clicks, 1);
    b->interactable = false; // the button's own flag does the same
    Click(CenterOf(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Events, ButtonTintsFadeWhileTheGameIsPaused) {
    int clicks = 0;
    Button* b = MakeButton({100, 100}, &clicks);
    world.Get<Time>().SetTimeScale(0);
    events.PointerMove(CenterOf(b));
    // The state changes with the pointer event itself; the tint follows over the next frames.
    EXPECT_EQ(b->CurrentState(), Selectable::State::Hover);
    // One frame, about 0.017 seconds, is shorter than the fade, while the 0.2 seconds below are
    // longer.
    world.Frame(1.0f / 60.0f);
    EXPECT_NE(b->targetGraphic->Tint(), b->colors.hoverColor); // fading, not jumping
    Run(0.2f);
    EXPECT_EQ(b->targetGraphic->Tint(), b->colors.hoverColor);
    Click(CenterOf(b));
    EXPECT_EQ(clicks, 1);
}

TEST_F(Events, ButtonDestroyedByItsOwnClickIsNotTouchedAgain) {
    Button* b = CreateButton("Close", canvas->transform(), "X");
    // Asks for the destruction while the click is still being delivered to this very button.
    b->onClick.AddListener([b] { Destroy(&b->gameObject()); });
    const glm::vec2 c = CenterOf(b);
    events.PointerMove(c);
    Click(c);
    world.Frame(1.0f / 60.0f); // the object is gone now
    // The button was hovered when it went, so this move would send an exit to a dead object if the
    // event system still held it.
    events.PointerMove(c + glm::vec2(1, 0));
    Click(c);
    EXPECT_EQ(events.ElementAt(c), nullptr);
}

class InputFields : public Events {
protected:
    void SetUp() override {
        Events::SetUp();
        field = CreateInputField("Plate", canvas->transform(), "Type here", 5);
        field->onValueChanged.AddListener([this](std::string s) { changes.push_back(s); });
        field->onEndEdit.AddListener([this](std::string s) { ended.push_back(s); });
    }
    InputField* field = nullptr;
    // The listeners write here through the fixture, so they must not be called once these vectors
    // are gone.
    std::vector<std::string> changes, ended;
};

TEST_F(InputFields, TypedTextStopsAtTheCharacterLimit) {
    events.TextInput("AB"); // not focused yet: ignored
    EXPECT_EQ(field->GetText(), "");
    Click(CenterOf(field));
    ASSERT_TRUE(field->IsFocused());
    events.TextInput("AB");
    // There is room for three more characters, so "CDE" is taken and "FG" dropped; input that is
    // too long is cut, not refused whole.
    events.TextInput("CDEFG");
    EXPECT_EQ(field->GetText(), "ABCDE");
    // The field is full, so the text stays the same and no change is reported. That is why the
    // list below has two entries and not three.
    events.TextInput("H");
    EXPECT_EQ(changes, (std::vector<std::string>{"AB", "ABCDE"}));
    events.KeyDown(SDLK_BACKSPACE);
    events.TextInput("Z");
    EXPECT_EQ(field->GetText(), "ABCDZ");
    EXPECT_EQ(field->textComponent->text, "ABCDZ");
    events.KeyDown(SDLK_RETURN);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"ABCDZ"}));
}

TEST_F(InputFields, LimitCountsCharactersNotBytes) {
    field->characterLimit = 3;
    Click(CenterOf(field));
    // Four characters of two bytes each in UTF-8. A limit of three bytes would cut the second
    // letter in half.
    events.TextInput("ÅÄÖÜ");
    EXPECT_EQ(field->GetText(), "ÅÄÖ");
    events.KeyDown(SDLK_BACKSPACE);
    EXPECT_EQ(field->GetText(), "ÅÄ");
    field->SetText("Tolvan\nRider"); // set from code: cut to the limit, no line break
    EXPECT_EQ(field->GetText(), "Tol");
    EXPECT_EQ(changes.back(), "Tol");
}

TEST_F(InputFields, ContentTypeFiltersCharactersAndAPressElsewhereEndsTheEdit) {
    field->contentType = InputField::ContentType::Alphanumeric;
    Click(CenterOf(field));
    // The hyphen, the space and the tab are dropped one by one and the rest keeps its order. The
    // four characters left are under the limit of 5.
    events.TextInput("a-b c\t1");
    EXPECT_EQ(field->GetText(), "abc1");
    Click({5, 5});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, (std::vector<std::string>{"abc1"}));
    EXPECT_EQ(events.Selected(), nullptr);
}

TEST_F(InputFields, PlaceholderShowsOnlyWhileEmptyAndUnfocused) {
    // A frame runs before each check, so the test does not demand that the placeholder switches at
    // the very moment the focus changes.
    world.Frame(1.0f / 60.0f);
    EXPECT_TRUE(field->placeholder->Enabled());
    Click(CenterOf(field));
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(field->placeholder->Enabled());
    events.KeyDown(SDLK_ESCAPE);
    world.Frame(1.0f / 60.0f);
    EXPECT_TRUE(field->placeholder->Enabled());
}

TEST_F(InputFields, HidingTheFieldEndsTheEditButDestroyingItStaysQuiet) {
    Click(CenterOf(field));
    events.TextInput("AB");
    field->gameObject().SetActive(false);
    // Checked without a frame in between: hiding must end the edit at once.
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(events.Selected(), nullptr);
    EXPECT_EQ(ended, (std::vector<std::string>{"AB"}));
    field->gameObject().SetActive(true);
    Click(CenterOf(field));
    events.TextInput("C");
    Destroy(&canvas->gameObject()); // its listeners may be going with it
    world.Frame(1.0f / 60.0f);
    // The one entry is the "AB" from hiding the field; the second edit, open when the canvas was
    // destroyed, adds none.
    EXPECT_EQ(ended.size(), 1u);
    events.TextInput("D"); // nothing is selected any more
}

TEST_F(Events, SliderFollowsAPressAndADrag) {
    Slider* s = CreateSlider("Volume", canvas->transform(), 0, 1, 1);
    std::vector<float> values;
    s->onValueChanged.AddListener([&](float v) { values.push_back(v); });
    // The handle's parent is the track the handle runs along, and a pointer position is turned
    // into a value against its width: a quarter of the way gives 0.25 on a range of 0 to 1.
    const UIRect area = s->handleRect->ParentRect()->ScreenRect();
    const float y = area.Center().y;
    events.PointerDown({area.min.x + area.Width() * 0.25f, y});
    EXPECT_NEAR(s->Value(), 0.25f, 1e-4f);
    events.PointerMove({area.min.x + area.Width() * 0.6f, y + 200}); // off the slider vertically: still dragging
    EXPECT_NEAR(s->Value(), 0.6f, 1e-4f);
    events.PointerMove({area.max.x + 500, y});
    EXPECT_EQ(s->Value(), 1.0f);
    events.PointerUp({area.max.x + 500, y});
    // The slider started at 1, so 0.25, 0.6 and 1 are three changes. The release at the last point
    // reports nothing.
    EXPECT_EQ(values.size(), 3u);
    world.Frame(1.0f / 60.0f);
    EXPECT_EQ(s->fillRect->anchorMax.x, 1.0f);
    EXPECT_EQ(s->handleRect->anchorMin.x, 1.0f);

    s->minValue = 0;
    s->maxValue = 10;
    s->wholeNumbers = true;
    // 0.33 of the way along 0 to 10 is 3.3, which whole numbers round to 3.
    events.PointerDown({area.min.x + area.Width() * 0.33f, y});
    events.PointerUp({area.min.x + area.Width() * 0.33f, y});
    EXPECT_EQ(s->Value(), 3.0f);
    s->SetValue(42); // from code: clamped, and heard
    EXPECT_EQ(s->Value(), 10.0f);
    EXPECT_EQ(values.back(), 10.0f);
}

TEST_F(Events, TogglesFlipOnClickAndAGroupKeepsOneOn) {
    Toggle* a = CreateToggle("A", canvas->transform(), "Sound", true);
    Toggle* b = CreateToggle("B", canvas->transform(), "Music", false);
    // Moved down so that the two toggles do not lie on top of each other and each click reaches
    // the one meant.
    RectOf(b)->anchoredPosition.y = -200;
    auto* group = canvas->gameObject().AddComponent<ToggleGroup>();
    std::vector<std::string> log;
    a->onValueChanged.AddListener([&](bool on) { log.push_back(on ? "a on" : "a off"); });
    b->onValueChanged.AddListener([&](bool on) { log.push_back(on ? "b on" : "b off"); });

    Click(CenterOf(a)); // no group yet: a plain switch
    EXPECT_FALSE(a->IsOn());
    // The check mark is hidden by a transparent tint, already in place before a frame has run.
    EXPECT_EQ(a->graphic->Tint().a, 0.0f);
    Click(CenterOf(a));
    EXPECT_TRUE(a->IsOn());

    // Joined while a is on and b is off, so the group starts with exactly one on.
    a->SetGroup(group);
    b->SetGroup(group);
    log.clear();
    Click(CenterOf(b));
    EXPECT_TRUE(b->IsOn());
    EXPECT_FALSE(a->IsOn());
    Click(CenterOf(b)); // the one that is on stays on
    EXPECT_TRUE(b->IsOn());
    // The old toggle reports "off" before the new one reports "on", so b's listeners already find
    // a switched off. The second click on b adds no entry.
    EXPECT_EQ(log, (std::vector<std::string>{"a off", "b on"}));
}

} // namespace
} // namespace Tolvan::Platform::UI
