// Screen layouts as content: the loader builds every element kind of a layout file with its
// generated parts and resolved references, and finding an element that is not there is a clear error.
#include <functional>
#include <sstream>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_tree.h"
#include "ui_test_support.h"
#include "support/expected_errors.h"

namespace Tolvan::Platform::UI {
namespace {

using Json = nlohmann::ordered_json;
using Testing::UIWorld;

// Puts a layout in the shared registry as if read from a file. Adding the same address again
// replaces the earlier entry, which the tests on changed files rely on. The file name made here is
// the one that loader errors begin with.
void AddLayout(const std::string& address, Json root) {
    AssetEntry e;
    e.address = address;
    e.type = "layout";
    e.file = address + ".json";
    // The layout itself goes under "root", inside an object that repeats the address and type. The
    // json is moved in, so a caller that still needs it passes a copy.
    e.data = {{"address", address}, {"type", "layout"}, {"root", std::move(root)}};
    AssetRegistry::Get().Add(std::move(e));
}

class LayoutContent : public UIWorld {
protected:
    void SetUp() override {
        RegisterUIComponents();
        scene = world.CreateScene("test", "scenes/test");
        world.SetActiveScene(scene);
    }
    GameObject* Load(const std::string& address) { return LoadLayout(address, *scene); }
    Scene* scene = nullptr;
    // Collects messages for the whole test, so a check that something was not logged covers each
    // load made so far. Tests that count messages for one step clear it first or count on from the
    // earlier ones.
    LogCapture log;
};

// Used by the rebuilding test too, which changes the title as children[2], so the order of the
// children matters. Parts named in the tests but absent here, such as "Play/Text" or
// "Rows/Viewport/Content", are generated by the loader.
const Json kEveryKind = Json::parse(R"({
  "name": "Screen",
  "canvas": {"sortingOrder": 7},
  "children": [
    {"name": "Panel", "rect": {"anchor": "top-left", "pos": [20, -30], "size": [400, 200]},
     "group": {"alpha": 0.5, "interactable": false}, "image": [0.1, 0.2, 0.3, 1]},
    {"name": "Ring", "rect": {"stretch": [10, 20, 30, 40]},
     "image": {"color": [1, 1, 0, 1], "type": "filled", "fillMethod": "radial", "fillAmount": 0.25}},
    {"name": "Title", "rect": {"anchor": "top", "size": [800, 90]},
     "text": {"text": "HELLO", "size": 64, "align": "top-right", "effect": "outline", "bold": true}},
    {"name": "Play", "rect": {"anchor": "bottom", "pos": [0, 50], "size": [300, 100]}, "button": {"label": "PLAY"}},
    {"name": "Tilt", "toggle": {"label": "Tilt to steer", "isOn": false}},
    {"name": "Volume", "slider": {"min": 0, "max": 10, "value": 4}},
    {"name": "Name", "input": {"placeholder": "Your name", "characterLimit": 12}},
    {"name": "Rows", "rect": {"anchor": "center", "size": [600, 400]}, "scroll": {"spacing": 6},
     "children": [{"name": "Row", "template": true, "rect": {"size": [600, 80]}, "text": "row"}]},
    {"name": "Bar", "list": {"direction": "horizontal", "spacing": 12, "align": "center"},
     "children": [{"name": "Cell", "rect": {"size": [50, 50]}, "layoutElement": {"preferredWidth": 70}}]}
  ]
})");

TEST_F(LayoutContent, BuildsEveryElementKindWithItsPartsAndReferences) {
    AddLayout("ui/test_every_kind", kEveryKind);
    GameObject* root = Load("ui/test_every_kind");
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->ActiveInHierarchy());
    EXPECT_FALSE(log.Contains("unknown")) << "no field went unread";
    LayoutRef layout(*root, "ui/test_every_kind");

    ASSERT_NE(root->GetComponent<Canvas>(), nullptr);
    EXPECT_EQ(root->GetComponent<Canvas>()->sortingOrder, 7);

    auto* panel = layout.Get<RectTransform>("Panel");
    ASSERT_NE(panel, nullptr);
    // "top-left" becomes (0, 1) because anchors run from the bottom up. For the same reason the
    // authored -30 ends up 30 below the top edge on screen.
    EXPECT_EQ(panel->anchorMin, glm::vec2(0, 1));
    EXPECT_EQ(panel->pivot, glm::vec2(0, 1)); // a single anchor is also the pivot
    EXPECT_EQ(panel->anchoredPosition, glm::vec2(20, -30));
    EXPECT_EQ(panel->sizeDelta, glm::vec2(400, 200));
    EXPECT_FLOAT_EQ(layout.Get<CanvasGroup>("Panel")->alpha, 0.5f);
    EXPECT_FALSE(layout.Get<CanvasGroup>("Panel")->interactable);
    EXPECT_EQ(layout.Get<Image>("Panel")->color, glm::vec4(0.1f, 0.2f, 0.3f, 1));
    // On screen (1920x1080): 20 from the left, 30 from the top.
    EXPECT_NEAR(panel->ScreenRect().min.x, 20, 0.01);
    EXPECT_NEAR(panel->ScreenRect().min.y, 30, 0.01);

    auto* ring = layout.Get<Image>("Ring");
    EXPECT_EQ(ring->type, Image::Type::Filled);
    EXPECT_EQ(ring->fillMethod, Image::FillMethod::Radial360);
    EXPECT_FLOAT_EQ(ring->FillAmount(), 0.25f);
    const UIRect ringRect = layout.Get<RectTransform>("Ring")->ScreenRect();
    // The four stretch numbers are left, bottom, right and top: 10, 20, 30, 40. The rectangle is
    // therefore 1920 - 10 - 30 = 1880 wide and 1080 - 20 - 40 = 1020 high.
    EXPECT_NEAR(ringRect.min.x, 10, 0.01);                 // left inset
    EXPECT_NEAR(ringRect.max.y, 1080 - 20, 0.01);          // bottom inset (screen y runs down)
    EXPECT_NEAR(ringRect.Size().x, 1920 - 40, 0.01);
    EXPECT_NEAR(ringRect.Size().y, 1080 - 60, 0.01);

    auto* title = layout.Get<Text>("Title");
    EXPECT_EQ(title->text, "HELLO");
    EXPECT_FLOAT_EQ(title->fontSize, 64);
    EXPECT_EQ(title->alignment, TextAnchor::UpperRight);
    EXPECT_EQ(title->effect, Text::Effect::Outline);

    auto* play = layout.Get<Button>("Play");
    ASSERT_NE(play, nullptr);
    // The file names no target graphic; the loader connects the button to the image on its own
    // object.
    EXPECT_EQ(play->targetGraphic, play->gameObject().GetComponent<Image>());
    EXPECT_EQ(layout.Get<Text>("Play/Text")->text, "PLAY");
    int clicks = 0;
    play->onClick.AddListener([&] { ++clicks; });
    // A real click through the event system. The ring's image also covers this point, but the
    // button comes later among the children and so lies on top. The panel's group that is not
    // interactable does not matter here, since the button is its sibling and not its child.
    Click(CenterOf(play));
    EXPECT_EQ(clicks, 1);

    auto* tilt = layout.Get<Toggle>("Tilt");
    EXPECT_FALSE(tilt->IsOn());
    // The file gives just a label and a state, so this checks both the generated check mark's path
    // and that the toggle refers to that same object.
    EXPECT_EQ(tilt->graphic, layout.Get<Graphic>("Tilt/Background/Checkmark"));
    EXPECT_EQ(layout.Get<Text>("Tilt/Label")->text, "Tilt to steer");

    auto* volume = layout.Get<Slider>("Volume");
    EXPECT_FLOAT_EQ(volume->maxValue, 10);
    EXPECT_FLOAT_EQ(volume->Value(), 4);
    EXPECT_EQ(volume->fillRect, layout.Get<RectTransform>("Volume/Fill Area/Fill"));
    EXPECT_EQ(volume->handleRect, layout.Get<RectTransform>("Volume/Handle Slide Area/Handle"));

    auto* name = layout.Get<InputField>("Name");
    EXPECT_EQ(name->characterLimit, 12);
    EXPECT_EQ(name->textComponent, layout.Get<Text>("Name/Text"));
    EXPECT_EQ(static_cast<Text*>(name->placeholder)->text, "Your name");

    auto* rows = layout.Get<ScrollRect>("Rows");
    EXPECT_EQ(rows->content, layout.Get<RectTransform>("Rows/Viewport/Content"));
    EXPECT_NE(layout.Get<RectMask>("Rows/Viewport"), nullptr);
    EXPECT_FLOAT_EQ(layout.Get<VerticalLayoutGroup>("Rows/Viewport/Content")->spacing, 6);
    GameObject* row = layout.Find("Rows/Viewport/Content/Row"); // the element's own children go into the content
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->ActiveSelf()); // a row template waits to be copied

    auto* bar = layout.Get<HorizontalLayoutGroup>("Bar");
    EXPECT_FLOAT_EQ(bar->spacing, 12);
    // A list gives its alignment as one word; for this horizontal one "center" centres the cells
    // on both axes.
    EXPECT_EQ(bar->childAlignment, TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(layout.Get<LayoutElement>("Bar/Cell")->preferredWidth, 70);
    // Done last, so that errors from the lookups and the click above count as well as those from
    // loading.
    for (const LogLine& l : log.Lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
}

TEST_F(LayoutContent, AMissingElementOrComponentIsAnErrorNamingTheLayoutAndThePath) {
    // Names the errors this test causes on purpose.
    ExpectLoggedErrors expect{"has no element 'Panel/Play'", "has no Button", "No screen layout at address"};
    AddLayout("ui/test_small", Json::parse(R"({"name": "Small", "canvas": {},
        "children": [{"name": "Panel", "image": [1, 1, 1, 1]}]})"));
    GameObject* root = Load("ui/test_small");
    ASSERT_NE(root, nullptr);
    LayoutRef layout(*root, "ui/test_small");
    // A failed lookup returns null and logs one error, so the caller has to test the pointer. The
    // message gives the full path asked for, not just its last name.
    EXPECT_EQ(layout.Find("Panel/Play"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "Layout 'ui/test_small' has no element 'Panel/Play'"), 1);
    // Here the element exists and the component does not, which gets a message of its own, so a
    // wrong path can be told from a wrong type.
    EXPECT_EQ(layout.Get<Button>("Panel"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "Layout 'ui/test_small': the element 'Panel' has no Button"), 1);

    EXPECT_EQ(Load("ui/no_such_screen"), nullptr);
    EXPECT_EQ(log.Count(LogLevel::Error, "No screen layout at address 'ui/no_such_screen'"), 1);
}

TEST_F(LayoutContent, AFaultyElementIsReportedWithItsFileAndNameAndNotBuilt) {
    ExpectLoggedErrors expect{"ui/test_faulty.json: element 'Oops'"};
    // Each case is one element as json text with the complete error expected for it. The portrait
    // cases show that "portrait" takes a "rect" and nothing else, that the "rect" is required, and
    // that its contents are checked like those of an ordinary one.
    struct Case {
        const char* element;
        const char* error;
    } cases[] = {
        {R"({"name": "Oops", "rect": {"anchor": "middle"}})",
         "ui/test_faulty.json: element 'Oops': anchor must be [x, y] or one of center, top, bottom, left, right, "
         "top-left, top-right, bottom-left, bottom-right; got \"middle\""},
        {R"({"name": "Oops", "image": [1, 1, 1, 1], "colour": [1, 0, 0, 1]})",
         "ui/test_faulty.json: element 'Oops': unknown member 'colour'"},
        {R"({"name": "Oops", "image": {"type": "sliced"}})",
         "ui/test_faulty.json: element 'Oops': image type must be one of simple, filled; got \"sliced\""},
        {R"({"name": "Oops", "rect": {}, "portrait": {"rect": {}, "list": {}}})",
         "ui/test_faulty.json: element 'Oops': 'portrait' has an unknown member 'list'"},
        {R"({"name": "Oops", "rect": {}, "portrait": {"size": [10, 10]}})",
         "ui/test_faulty.json: element 'Oops': 'portrait' has an unknown member 'size'"},
        {R"({"name": "Oops", "rect": {}, "portrait": {}})",
         "ui/test_faulty.json: element 'Oops': 'portrait' needs a 'rect' object"},
        {R"({"name": "Oops", "rect": {}, "portrait": {"rect": {"anchor": "middle"}}})",
         "ui/test_faulty.json: element 'Oops': anchor must be [x, y] or one of center, top, bottom, left, right, "
         "top-left, top-right, bottom-left, bottom-right; got \"middle\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // Cleared for each case, because two of them expect the same message and the count must be
        // exactly 1.
        log.Clear();
        // The address is reused, so this entry takes the place of the previous case's.
        AddLayout("ui/test_faulty", Json{{"name", "Faulty"}, {"canvas", Json::object()},
                                         {"children", Json::array({Json::parse(c.element)})}});
        GameObject* root = Load("ui/test_faulty");
        ASSERT_NE(root, nullptr);
        // The screen is still built around the fault, but the faulty element leaves no half-made
        // object behind, even when its other members were good.
        EXPECT_EQ(root->transform().Find("Oops"), nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error, c.error), 1);
    }
}

// An element with a portrait rectangle takes it while the screen is taller than wide, whether it is
// shown or not, and turning the screen back gives it exactly the rectangle it was authored with.
TEST_F(LayoutContent, AnElementTakesItsPortraitRectWhileTheScreenIsUpright) {
    struct Values {
        // The five values that place a rectangle. With them a test can tell the rectangle's own
        // data from the screen position that follows from it.
        glm::vec2 anchorMin, anchorMax, pivot, pos, size;
    };
    // The upright values of "Stretched" follow from its insets 10, 20, 30, 40 (left, bottom,
    // right, top). The size is -(10 + 30) = -40 by -(20 + 40) = -60, and with a centred pivot the
    // position is (10 - 30) / 2 = -10 and (20 - 40) / 2 = -10.
    struct Case {
        const char* name;
        Values landscape, portrait;
    } cases[] = {
        // Only the position turns: anchors, pivot and size stay the element's own.
        {"Moved", {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {400, 200}}, {{0, 1}, {0, 1}, {0, 1}, {40, -300}, {400, 200}}},
        // A new anchor brings its own pivot; the position and size not named stay.
        {"Reanchored", {{0, 1}, {0, 1}, {0, 1}, {20, -30}, {400, 200}}, {{0.5f, 0}, {0.5f, 0}, {0.5f, 0}, {20, -30}, {1000, 800}}},
        // Stretched over the parent upright, inset (left, bottom, right, top).
        {"Stretched", {{1, 0}, {1, 0}, {1, 0}, {-10, 10}, {300, 90}}, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60}}},
        // Hidden as the screen turns, and arranged all the same.
        {"Hidden/Row", {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -100}, {900, 150}}, {{0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -100}, {600, 150}}},
    };
    AddLayout("ui/test_portrait", Json::parse(R"({"name": "Turning", "canvas": {},
      "children": [
        {"name": "Moved", "rect": {"anchor": "top-left", "pos": [20, -30], "size": [400, 200]}, "image": [1, 1, 1, 1],
         "portrait": {"rect": {"pos": [40, -300]}}},
        {"name": "Reanchored", "rect": {"anchor": "top-left", "pos": [20, -30], "size": [400, 200]},
         "portrait": {"rect": {"anchor": "bottom", "size": [1000, 800]}}},
        {"name": "Stretched", "rect": {"anchor": "bottom-right", "pos": [-10, 10], "size": [300, 90]},
         "portrait": {"rect": {"stretch": [10, 20, 30, 40]}}},
        {"name": "Hidden", "active": false, "rect": {"stretch": true},
         "children": [{"name": "Row", "rect": {"anchor": "top", "pos": [0, -100], "size": [900, 150]},
                       "portrait": {"rect": {"size": [600, 150]}}}]}
      ]})"));
    // Compares exactly and not within a tolerance, so a value that drifted a little while the
    // screen was turned and turned back would be caught.
    auto expectPlaced = [&](LayoutRef& layout, bool portrait) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (portrait ? " upright" : " sideways"));
            auto* rt = layout.Get<RectTransform>(c.name);
            ASSERT_NE(rt, nullptr);
            const Values& v = portrait ? c.portrait : c.landscape;
            EXPECT_EQ(rt->anchorMin, v.anchorMin);
            EXPECT_EQ(rt->anchorMax, v.anchorMax);
            EXPECT_EQ(rt->pivot, v.pivot);
            EXPECT_EQ(rt->anchoredPosition, v.pos);
            EXPECT_EQ(rt->sizeDelta, v.size);
        }
    };
    GameObject* root = Load("ui/test_portrait");
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(log.Contains("unknown"));
    LayoutRef layout(*root, "ui/test_portrait");
    expectPlaced(layout, false);

    Screen::SetSize(720, 1280);
    // A change of size is followed by one frame before the check, which gives the layout the
    // chance to arrange itself again.
    world.Frame(1.0f / 60.0f);
    expectPlaced(layout, true);
    // Placed on the upright canvas (1080 x 1920 units at 2/3 of a pixel each) from the top-left corner.
    const UIRect moved = layout.Get<RectTransform>("Moved")->ScreenRect();
    // Both 720 / 1080 and 1280 / 1920 are 2/3, so 40 units become about 26.7 pixels, 300 become
    // 200 and a width of 400 about 266.7.
    EXPECT_NEAR(moved.min.x, 40 * 2.0f / 3, 0.01f);
    EXPECT_NEAR(moved.min.y, 300 * 2.0f / 3, 0.01f);
    EXPECT_NEAR(moved.Width(), 400 * 2.0f / 3, 0.01f);

    // Square counts as sideways; so does turning back.
    Screen::SetSize(1080, 1080);
    world.Frame(1.0f / 60.0f);
    expectPlaced(layout, false);
    Screen::SetSize(720, 1280);
    world.Frame(1.0f / 60.0f);
    // Turned back to a smaller screen than the first one. The authored values must still match, as
    // they are in canvas units and do not change with the number of pixels.
    Screen::SetSize(1280, 720);
    world.Frame(1.0f / 60.0f);
    expectPlaced(layout, false);

    // Built while upright, a screen is arranged for it before anyone asks.
    Destroy(root);
    // Lets the destruction finish before the screen is turned, so the next build does not share
    // the world with the old one.
    world.Frame(1.0f / 60.0f);
    Screen::SetSize(720, 1280);
    root = Load("ui/test_portrait");
    ASSERT_NE(root, nullptr);
    LayoutRef again(*root, "ui/test_portrait");
    // No frame has run since the load, so the portrait rectangles must have been applied during
    // it.
    expectPlaced(again, true);
}

TEST_F(LayoutContent, ElementsAreFoundByTheirPathFromTheRootCanvas) {
    AddLayout("ui/test_paths", Json::parse(R"({"name": "Menu", "canvas": {},
        "children": [{"name": "Settings", "rect": {}, "children": [{"name": "Close", "button": {"label": "X"}}]}]})"));
    GameObject* root = Load("ui/test_paths");
    ASSERT_NE(root, nullptr);
    // No scene or parent is passed: the path's first name picks the root canvas and the rest leads
    // down from it. PathOf gives the same text back for the object found.
    GameObject* close = FindElement("Menu/Settings/Close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(PathOf(*close), "Menu/Settings/Close");
    // The two null results differ in where the search ends: here the root and "Settings" match but
    // the last name does not, while below the root itself is unknown.
    EXPECT_EQ(FindElement("Menu/Settings/Open"), nullptr);
    EXPECT_EQ(FindElement("Other/Settings/Close"), nullptr);
    root->transform().Find("Settings")->gameObject().SetActive(false);
    EXPECT_NE(FindElement("Menu/Settings/Close"), nullptr) << "found by path even while hidden";
    root->SetActive(false);
    EXPECT_EQ(FindElement("Menu/Settings/Close"), nullptr) << "a hidden screen's canvas is not a root";
}

namespace {

// A built layout as text: names, switched-off objects, components with their placement, colours,
// words and tinted graphics, and nesting.
std::string Tree(const GameObject& root) {
    // Numbers are printed with the stream's default six significant digits, so smaller differences
    // do not show up in a comparison.
    std::ostringstream out;
    auto v2 = [&](glm::vec2 v) { out << " (" << v.x << "," << v.y << ")"; };
    // A named std::function, because the lambda has to call itself for the children. It captures
    // by reference and must not be used after this function returns.
    std::function<void(const GameObject&, int)> add = [&](const GameObject& go, int depth) {
        out << std::string(2 * depth, ' ') << go.Name() << (go.ActiveSelf() ? "" : " [off]") << " {";
        for (auto& c : go.Components()) {
            out << " " << c->TypeName();
            // Separate tests and not an else chain, so a component that matches several of these
            // types prints the details of each.
            if (auto* r = dynamic_cast<const RectTransform*>(c.get())) {
                for (glm::vec2 v : {r->anchorMin, r->anchorMax, r->pivot, r->anchoredPosition, r->sizeDelta}) v2(v);
            }
            if (auto* g = dynamic_cast<const Graphic*>(c.get()))
                out << " [" << g->color.r << "," << g->color.g << "," << g->color.b << "," << g->color.a << "]";
            if (auto* t = dynamic_cast<const Text*>(c.get())) out << " '" << t->text << "' " << t->fontSize;
            // The graphic is written as its path. Its address would differ between two builds of
            // the same layout, while the path is equal and still shows a reference to the wrong
            // element.
            if (auto* s = dynamic_cast<const Selectable*>(c.get()))
                out << " -> " << (s->targetGraphic ? PathOf(s->targetGraphic->gameObject()) : "none");
        }
        out << " }\n";
        // Children are written in their own order, so two trees with the same elements in a
        // different order do not compare equal.
        for (const Transform* child : go.transform().Children()) add(child->gameObject(), depth + 1);
    };
    add(root, 0);
    return out.str();
}

} // namespace

TEST_F(LayoutContent, ALayoutBuiltAgainIsTheSameTreeAndFollowsAReplacedFile) {
    AddLayout("ui/test_again", kEveryKind);
    // What the loader makes of the file as it stands, node by node.
    GameObject* direct = Assets::BuildObject(kEveryKind, *scene, nullptr, "ui/test_again.json");
    ASSERT_NE(direct, nullptr);
    // Layout groups move their children, so the rectangles are settled before they are written
    // down. The loaded trees below are compared without this call, so loading must already have
    // done it.
    UITree::LayoutAll();
    const std::string expected = Tree(*direct);
    Destroy(direct);
    // Repeated because a build must not change what the next one starts from: a label or rectangle
    // altered in shared data would show up in the second or third round.
    for (int build = 0; build < 3; ++build) {
        SCOPED_TRACE(build);
        GameObject* root = Load("ui/test_again");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Tree(*root), expected);
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }

    // A copy, since kEveryKind is shared with another test.
    Json changed = kEveryKind;
    changed["children"][2]["text"]["text"] = "GOODBYE";
    changed["children"].push_back(Json::parse(R"({"name": "Extra", "button": {"label": "MORE"}})"));
    // The same address with new contents. A loader still using what it had learnt from the earlier
    // builds would give "HELLO" and no "Extra".
    AddLayout("ui/test_again", changed);
    GameObject* root = Load("ui/test_again");
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->transform().Find("Title"), nullptr);
    EXPECT_EQ(root->transform().Find("Title")->gameObject().GetComponent<Text>()->text, "GOODBYE");
    ASSERT_NE(root->transform().Find("Extra/Text"), nullptr);
    EXPECT_EQ(root->transform().Find("Extra/Text")->gameObject().GetComponent<Text>()->text, "MORE");
    GameObject* directChanged = Assets::BuildObject(changed, *scene, nullptr, "ui/test_again.json");
    ASSERT_NE(directChanged, nullptr);
    UITree::LayoutAll();
    // Both trees exist at once here. They can still compare equal, as the text holds names and
    // paths and nothing that tells one object from another.
    EXPECT_EQ(Tree(*root), Tree(*directChanged));
    EXPECT_FALSE(log.Contains("ui/test_again.json:")) << "no fault reported";
}

TEST_F(LayoutContent, ALayoutFollowsAReplacedPrefabNestedInIt) {
    // Replaces the prefab's entry under the same address, with just the label changed. The
    // layout's own entry is added once and stays as it is through the rounds below.
    auto addPart = [](const char* label) {
        AssetEntry e;
        e.address = "ui/test_part";
        e.type = "prefab";
        e.file = "ui/test_part.json";
        e.data = {{"address", "ui/test_part"}, {"type", "prefab"},
                  {"root", {{"name", "Part"}, {"rect", {{"size", {200, 80}}}}, {"button", {{"label", label}}}}}};
        AssetRegistry::Get().Add(std::move(e));
    };
    // The first part uses the prefab as it stands apart from its name; the second also replaces
    // its rectangle.
    const Json layout = Json::parse(R"({"name": "Nest", "canvas": {},
        "children": [{"prefab": "ui/test_part", "name": "PartA"}, {"prefab": "ui/test_part", "name": "PartB",
                      "rect": {"anchor": "top", "size": [300, 90]}}]})");
    AddLayout("ui/test_nest", layout);
    // The second round repeats the first label, so it tests building again with equal contents;
    // the third changes the label, so anything kept from the earlier rounds would be out of date.
    for (const char* label : {"IN", "IN", "OUT"}) {
        SCOPED_TRACE(label);
        addPart(label);
        // Built anew each round, after the prefab was replaced, so that the expected text contains
        // the current label.
        GameObject* direct = Assets::BuildObject(layout, *scene, nullptr, "ui/test_nest.json");
        ASSERT_NE(direct, nullptr);
        UITree::LayoutAll();
        const std::string expected = Tree(*direct);
        Destroy(direct);
        world.Frame(1.0f / 60.0f);
        GameObject* root = Load("ui/test_nest");
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(Tree(*root), expected);
        ASSERT_NE(root->transform().Find("PartB/Text"), nullptr);
        // Comparing the trees would not notice if both builds used the old prefab, so the label is
        // also checked against the one just registered.
        EXPECT_EQ(root->transform().Find("PartB/Text")->gameObject().GetComponent<Text>()->text, label);
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
}

TEST_F(LayoutContent, AFaultyLayoutIsReportedAtEveryBuild) {
    ExpectLoggedErrors expect{"ui/test_faulty_again.json: element 'Oops'"};
    AddLayout("ui/test_faulty_again", Json::parse(R"({"name": "Faulty", "canvas": {},
        "children": [{"name": "Fine", "image": [1, 1, 1, 1]}, {"name": "Oops", "rect": {"anchor": "middle"}}]})"));
    // The log is not cleared between builds, so the count must equal the build number: 1, then 2.
    // If the second build left out the faulty element without a word, the count would stay at 1.
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        GameObject* root = Load("ui/test_faulty_again");
        ASSERT_NE(root, nullptr);
        // The fault costs just its own element; the sibling before it is built in both rounds.
        EXPECT_NE(root->transform().Find("Fine"), nullptr);
        EXPECT_EQ(root->transform().Find("Oops"), nullptr);
        EXPECT_EQ(log.Count(LogLevel::Error,
                            "ui/test_faulty_again.json: element 'Oops': anchor must be [x, y] or one of center, top, "
                            "bottom, left, right, top-left, top-right, bottom-left, bottom-right; got \"middle\""),
                  build);
    }
}

} // namespace
} // namespace Tolvan::Platform::UI
