// Rectangles on screen from anchors, pivots, sizes and scale, canvas scaling, and layout groups.
#include <cmath>

#include "platform/game_object.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/ui_tree.h"
#include "ui_test_support.h"

namespace Tolvan::Platform::UI {
namespace {

using Testing::UIWorld;

struct ScaleCase {
    int width, height;
    float match;
    float expected;
    Canvas::ScreenMatchMode mode = Canvas::ScreenMatchMode::MatchWidthOrHeight;
    glm::vec2 portraitReference{0, 0}; // zero: a portrait screen meets the landscape reference
};

class CanvasScale : public UIWorld, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(CanvasScale, FollowsTheScreenBetweenWidthAndHeight) {
    const ScaleCase c = GetParam();
    Screen::SetSize(c.width, c.height);
    Canvas* canvas = CreateCanvas("Canvas", world);
    canvas->screenMatchMode = c.mode;
    canvas->matchWidthOrHeight = c.match;
    canvas->portraitReferenceResolution = c.portraitReference;
    EXPECT_NEAR(canvas->ScaleFactor(), c.expected, 1e-4f);
    EXPECT_NEAR(canvas->Size().x * c.expected, static_cast<float>(c.width), 1e-2f);
    // The canvas itself covers the whole screen.
    const UIRect r = RectOf(canvas)->ScreenRect();
    EXPECT_NEAR(r.min.x, 0, 1e-3f);
    EXPECT_NEAR(r.min.y, 0, 1e-3f);
    EXPECT_NEAR(r.max.x, c.width, 1e-2f);
    EXPECT_NEAR(r.max.y, c.height, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Screens, CanvasScale,
                         ::testing::Values(ScaleCase{1920, 1080, 0.5f, 1.0f}, ScaleCase{1280, 720, 0.5f, 2.0f / 3.0f},
                                           ScaleCase{3840, 2160, 0.0f, 2.0f}, ScaleCase{2400, 1080, 0.0f, 1.25f},
                                           ScaleCase{2400, 1080, 1.0f, 1.0f},
                                           ScaleCase{2400, 1080, 0.5f, std::sqrt(1.25f)},
                                           // Expand keeps the whole 1920x1080 reference on screen; Shrink fills it.
                                           ScaleCase{720, 1280, 0.5f, 0.375f, Canvas::ScreenMatchMode::Expand},
                                           ScaleCase{2400, 1080, 0.5f, 1.0f, Canvas::ScreenMatchMode::Expand},
                                           ScaleCase{720, 1280, 0.5f, 1280.0f / 1080.0f, Canvas::ScreenMatchMode::Shrink},
                                           // Upright, the reference turned upright: scaled by the shorter side.
                                           ScaleCase{720, 1280, 0.5f, 720.0f / 1080.0f, Canvas::ScreenMatchMode::Expand, {1080, 1920}},
                                           ScaleCase{1080, 2400, 0.5f, 1.0f, Canvas::ScreenMatchMode::Expand, {1080, 1920}},
                                           // A layout that asks for more room across.
                                           ScaleCase{720, 1280, 0.5f, 0.5f, Canvas::ScreenMatchMode::Expand, {1440, 2560}},
                                           // Landscape screens never read the upright reference.
                                           ScaleCase{1280, 720, 0.5f, 2.0f / 3.0f, Canvas::ScreenMatchMode::Expand, {1440, 2560}}));

TEST_F(UIWorld, CanvasesMadeForTheGameKeepTheReferenceRectangleOnEveryScreen) {
    EXPECT_EQ(CreateCanvas("Canvas", world)->screenMatchMode, Canvas::ScreenMatchMode::Expand);
    // Held upright, a screen scales the interface by its shorter side.
    EXPECT_EQ(CreateCanvas("Upright", world)->portraitReferenceResolution, glm::vec2(1080, 1920));
}

// One element under the canvas, and where it must land on a screen whose scale factor is s.
struct PlaceCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, position, size;
    // Expected screen rectangle (top-left origin) as a function of the screen size and scale factor.
    UIRect (*expected)(glm::vec2 screen, float s);
};

// Position and size are split at the pivot to give the edges. In the first case the left edge is
// -10 + 40 * 0.5 = 10 from the left anchor and the right edge -10 - 40 * 0.5 = -30 from the right
// one; the bottom is -10 + 30 = 20 and the top -10 - 30 = -40. Those lengths are multiplied by s,
// while the screen size is already in pixels.
const PlaceCase kPlaceCases[] = {
    {"StretchWithInsets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-10, -10}, {-40, -60},
     // insets: left 10, right 30, bottom 20, top 40
     [](glm::vec2 sc, float s) { return UIRect{{10 * s, 40 * s}, {sc.x - 30 * s, sc.y - 20 * s}}; }},
    {"TopLeftCorner", {0, 1}, {0, 1}, {0, 1}, {20, -30}, {200, 100},
     [](glm::vec2, float s) { return UIRect{{20 * s, 30 * s}, {220 * s, 130 * s}}; }},
    {"BottomRightCorner", {1, 0}, {1, 0}, {1, 0}, {-20, 30}, {200, 100},
     [](glm::vec2 sc, float s) { return UIRect{{sc.x - 220 * s, sc.y - 130 * s}, {sc.x - 20 * s, sc.y - 30 * s}}; }},
    {"CentreOffsetUpRight", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {300, 200},
     [](glm::vec2 sc, float s) {
         // Moving up means a smaller y on screen, so the offset of 50 is subtracted. At 1920x1080
         // the centre is (1060, 490) and the rectangle runs from (910, 390) to (1210, 590).
         const glm::vec2 c(sc.x / 2 + 100 * s, sc.y / 2 - 50 * s);
         return UIRect{c - glm::vec2(150, 100) * s, c + glm::vec2(150, 100) * s};
     }},
    {"TopBandStretchedAcross", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 120},
     [](glm::vec2 sc, float s) { return UIRect{{0, 0}, {sc.x, 120 * s}}; }},
};

struct ScreenSize {
    int w, h;
    // Written out by hand, not read from the canvas, so a wrong ScaleFactor cannot shift both
    // sides of the comparison together.
    float scale;
};

class Placement : public UIWorld, public ::testing::WithParamInterface<std::tuple<PlaceCase, ScreenSize>> {};

TEST_P(Placement, AnchorsAndPivotPutTheRectangleOnScreen) {
    const auto& [c, screen] = GetParam();
    Screen::SetSize(screen.w, screen.h);
    Canvas* canvas = CreateCanvas("Canvas", world);
    Image* img = CreateImage("Element", canvas->transform());
    RectTransform* rt = RectOf(img);
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->anchoredPosition = c.position;
    rt->sizeDelta = c.size;
    const UIRect want = c.expected({static_cast<float>(screen.w), static_cast<float>(screen.h)}, screen.scale);
    const UIRect got = rt->ScreenRect();
    EXPECT_NEAR(got.min.x, want.min.x, 0.01f) << c.name;
    EXPECT_NEAR(got.min.y, want.min.y, 0.01f) << c.name;
    EXPECT_NEAR(got.max.x, want.max.x, 0.01f) << c.name;
    EXPECT_NEAR(got.max.y, want.max.y, 0.01f) << c.name;
    // Hit tests agree with the rectangle: the centre is hit, a point just outside is not.
    EXPECT_EQ(events.ElementAt(want.Center()), &img->gameObject()) << c.name;
    EXPECT_EQ(events.ElementAt(want.max + glm::vec2(1, 1)), nullptr) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Table, Placement,
                         ::testing::Combine(::testing::ValuesIn(kPlaceCases),
                                            ::testing::Values(ScreenSize{1920, 1080, 1.0f},
                                                              ScreenSize{1280, 720, 2.0f / 3.0f})),
                         [](const auto& info) {
                             // Test names must be unique and hold no spaces or punctuation, hence
                             // names such as StretchWithInsets_1280; the width is enough to tell
                             // the two screens apart.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param).w);
                         });

TEST_F(UIWorld, StretchHelperMatchesTheInsetsItIsGiven) {
    Canvas* canvas = CreateCanvas("Canvas", world);
    Image* panel = CreateImage("Panel", canvas->transform());
    RectOf(panel)->pivot = {0.2f, 0.9f}; // the insets must not depend on the pivot
    RectOf(panel)->Stretch({10, 20}, {30, 40});
    const UIRect r = RectOf(panel)->ScreenRect();
    EXPECT_NEAR(r.min.x, 10, 0.01f);
    EXPECT_NEAR(r.max.x, 1920 - 30, 0.01f);
    EXPECT_NEAR(r.min.y, 40, 0.01f); // top inset
    EXPECT_NEAR(r.max.y, 1080 - 20, 0.01f);
}

TEST_F(UIWorld, ScaleOfTheTransformAppliesAboutThePivotAndToChildren) {
    Canvas* canvas = CreateCanvas("Canvas", world);
    Image* parent = CreateImage("Parent", canvas->transform());
    RectOf(parent)->Place({0.5f, 0.5f}, {0, 0}, {0, 0}, {200, 100}); // pivot at its bottom-left corner
    parent->transform().SetLocalScale({2, 2, 1});
    Image* child = CreateImage("Child", parent->transform());
    RectOf(child)->Stretch();
    const UIRect r = RectOf(child)->ScreenRect();
    // The bottom-left corner stays at the screen centre; the rectangle doubles up and to the right.
    EXPECT_NEAR(r.min.x, 960, 0.01f);
    EXPECT_NEAR(r.max.y, 540, 0.01f);
    EXPECT_NEAR(r.Width(), 400, 0.01f);
    EXPECT_NEAR(r.Height(), 200, 0.01f);
    // Scale 0 (a popup before it opens) leaves nothing to hit.
    parent->transform().SetLocalScale({0, 0, 1});
    EXPECT_EQ(events.ElementAt({1000, 500}), nullptr);
}

TEST_F(UIWorld, ScreenToLocalInvertsThePlacement) {
    Canvas* canvas = CreateCanvas("Canvas", world);
    Screen::SetSize(1280, 720);
    Image* img = CreateImage("Img", canvas->transform());
    RectOf(img)->Place({0, 1}, {0, 1}, {30, -60}, {300, 150});
    const UIRect r = RectOf(img)->ScreenRect();
    // The top-left corner is the local point (0, 0) for a top-left pivot, y up inside the element.
    const glm::vec2 tl = RectOf(img)->ScreenToLocal(r.min);
    const glm::vec2 br = RectOf(img)->ScreenToLocal(r.max);
    EXPECT_NEAR(tl.x, 0, 1e-3f);
    EXPECT_NEAR(tl.y, 0, 1e-3f);
    EXPECT_NEAR(br.x, 300, 1e-2f);
    EXPECT_NEAR(br.y, -150, 1e-2f);
}

class VerticalLayout : public UIWorld {
protected:
    void SetUp() override {
        Canvas* canvas = CreateCanvas("Canvas", world);
        group = CreateRect("List", canvas->transform());
        group->Place({0, 1}, {0, 1}, {100, -50}, {400, 900});
        layout = group->gameObject().AddComponent<VerticalLayoutGroup>();
        layout->padding = {10, 20, 30, 40};
        layout->spacing = 5;
        for (float h : {50.0f, 0.0f, 60.0f, 70.0f}) {
            Image* row = CreateImage("Row", group->transform());
            RectOf(row)->sizeDelta = {123, h == 60 ? 999 : h};
            if (h == 60) row->gameObject().AddComponent<LayoutElement>()->preferredHeight = 60;
            if (h == 0) row->gameObject().SetActive(false); // inactive rows take no room
            rows.push_back(RectOf(row));
        }
    }
    RectTransform* group = nullptr;
    VerticalLayoutGroup* layout = nullptr;
    std::vector<RectTransform*> rows;
};

TEST_F(VerticalLayout, StacksActiveChildrenTopDownWithPaddingAndSpacing) {
    UITree::LayoutAll();
    const UIRect g = group->ScreenRect();
    // Row 1 is inactive, so its zeros are placeholders that the loop skips. The tops come to 30,
    // 85 and 150: row 2 follows row 0 after a single gap.
    const float tops[] = {30, 0, 30 + 50 + 5, 30 + 50 + 5 + 60 + 5};
    const float heights[] = {50, 0, 60, 70};
    for (int i : {0, 2, 3}) {
        const UIRect r = rows[i]->ScreenRect();
        EXPECT_NEAR(r.min.y - g.min.y, tops[i], 0.01f) << "row " << i;
        EXPECT_NEAR(r.Height(), heights[i], 0.01f) << "row " << i;
        // Controlled widths fill the space between the side paddings.
        EXPECT_NEAR(r.min.x - g.min.x, 10, 0.01f) << "row " << i;
        EXPECT_NEAR(r.Width(), 400 - 10 - 20, 0.01f) << "row " << i;
    }
    EXPECT_NEAR(group->ScreenRect().Height(), 900, 0.01f); // not fitted: keeps its own height
}

TEST_F(VerticalLayout, FitsItsHeightToTheRowsAndFollowsChanges) {
    layout->fitToContents = true;
    UITree::LayoutAll();
    // Three active rows, two gaps and the vertical paddings make 260, which replaces the 900 given
    // in SetUp.
    EXPECT_NEAR(group->ScreenRect().Height(), 30 + 50 + 5 + 60 + 5 + 70 + 40, 0.01f);
    rows[1]->gameObject().SetActive(true); // a row of height 0 appears: one more gap
    rows[1]->sizeDelta.y = 25;
    UITree::LayoutAll();
    EXPECT_NEAR(group->ScreenRect().Height(), 30 + 50 + 5 + 25 + 5 + 60 + 5 + 70 + 40, 0.01f);
    EXPECT_NEAR(rows[3]->ScreenRect().min.y - group->ScreenRect().min.y, 30 + 50 + 5 + 25 + 5 + 60 + 5, 0.01f);
}

TEST_F(VerticalLayout, AlignsTheBlockWhenItIsShorterThanTheGroup) {
    // The active rows and their gaps take 190 of the 830 units between the paddings, so there is
    // spare room and the alignment decides where the block sits.
    layout->childAlignment = TextAnchor::LowerCenter;
    layout->childControlWidth = false;
    UITree::LayoutAll();
    const UIRect g = group->ScreenRect();
    const UIRect last = rows[3]->ScreenRect();
    EXPECT_NEAR(g.max.y - last.max.y, 40, 0.01f); // bottom padding
    EXPECT_NEAR(last.Width(), 123, 0.01f);         // width left as it was
    // Centred between the side paddings, not in the whole group: 10 + 370 / 2 = 195 from the left
    // edge, where the group's own middle is at 200.
    EXPECT_NEAR(last.Center().x, g.min.x + 10 + (400 - 30) / 2.0f, 0.01f);
}

TEST_F(UIWorld, HorizontalGroupPlacesChildrenLeftToRight) {
    Canvas* canvas = CreateCanvas("Canvas", world);
    RectTransform* row = CreateRect("Icons", canvas->transform());
    row->Place({0, 1}, {0, 1}, {0, 0}, {600, 80});
    auto* layout = row->gameObject().AddComponent<HorizontalLayoutGroup>();
    layout->spacing = 10;
    std::vector<RectTransform*> icons;
    for (int i = 0; i < 3; ++i) {
        Image* icon = CreateImage("Icon", row->transform());
        RectOf(icon)->sizeDelta = {50, 50};
        icons.push_back(RectOf(icon));
    }
    icons[0]->gameObject().SetActive(false);
    UITree::LayoutAll();
    EXPECT_NEAR(icons[1]->ScreenRect().min.x, 0, 0.01f);
    EXPECT_NEAR(icons[2]->ScreenRect().min.x, 60, 0.01f);
    EXPECT_NEAR(icons[2]->ScreenRect().Height(), 80, 0.01f); // heights controlled and expanded
}

} // namespace
} // namespace Tolvan::Platform::UI
