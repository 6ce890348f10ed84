// What the UI draws, checked on the CPU-side draw list (no GL): fills, clipping, text placement.
#include <cmath>

#include "platform/game_object.h"
#include "platform/ui/font.h"
#include "platform/ui/rect_mask.h"
#include "platform/ui/ui_renderer.h"
#include "ui_test_support.h"

namespace Tolvan::Platform::UI {
namespace {

using Testing::UIWorld;

float TriangleArea(const UIDrawList& l) {
    float area = 0;
    for (size_t i = 0; i + 2 < l.indices.size(); i += 3) {
        const glm::vec2 a = l.vertices[l.indices[i]].position, b = l.vertices[l.indices[i + 1]].position,
                        c = l.vertices[l.indices[i + 2]].position;
        area += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5f;
    }
    return area;
}

UIRect Bounds(const UIDrawList& l) {
    UIRect r{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (auto& v : l.vertices) {
        r.min = glm::min(r.min, v.position);
        r.max = glm::max(r.max, v.position);
    }
    return r;
}

class Draw : public UIWorld {
protected:
    void SetUp() override {
        canvas = CreateCanvas("Canvas", world);
        image = CreateImage("Ring", canvas->transform());
        RectOf(image)->Place({0, 1}, {0, 1}, {100, -100}, {200, 200}); // screen 100..300 on both axes
        image->type = Image::Type::Filled;
    }
    UIDrawList Build() {
        UIDrawList l;
        UIRenderer::BuildDrawList(l);
        return l;
    }
    Canvas* canvas = nullptr;
    Image* image = nullptr;
};

struct RadialCase {
    float fill;
    int origin;
    bool clockwise;
    UIRect within; // every vertex lies in here
};

class RadialFill : public Draw, public ::testing::WithParamInterface<RadialCase> {};

TEST_P(RadialFill, CoversTheFilledShareOfTheRectangleOnTheRightSide) {
    const RadialCase c = GetParam();
    image->fillMethod = Image::FillMethod::Radial360;
    image->fillOrigin = c.origin;
    image->fillClockwise = c.clockwise;
    image->SetFillAmount(c.fill);
    const UIDrawList l = Build();
    EXPECT_NEAR(TriangleArea(l), 200 * 200 * c.fill, 1.0f);
    const UIRect within{c.within.min - glm::vec2(1e-3f), c.within.max + glm::vec2(1e-3f)};
    for (auto& v : l.vertices) {
        EXPECT_TRUE(within.Contains(v.position)) << v.position.x << "," << v.position.y;
        // Texture coordinates follow the position inside the rectangle.
        EXPECT_NEAR(v.uv.x, (v.position.x - 100) / 200, 1e-4f);
        EXPECT_NEAR(v.uv.y, (v.position.y - 100) / 200, 1e-4f);
    }
}

const UIRect kAll{{100, 100}, {300, 300}};
INSTANTIATE_TEST_SUITE_P(
    Cases, RadialFill,
    ::testing::Values(RadialCase{0.25f, 2, true, {{200, 100}, {300, 200}}},   // from the top, clockwise: top-right
                      RadialCase{0.25f, 2, false, {{100, 100}, {200, 200}}},  // counter-clockwise: top-left
                      RadialCase{0.125f, 0, true, {{100, 200}, {200, 300}}},  // from the bottom: bottom-left
                      RadialCase{0.5f, 1, true, {{100, 200}, {300, 300}}},    // from the right: lower half
                      RadialCase{0.875f, 3, true, kAll}, RadialCase{1.0f, 2, true, kAll}));

TEST_F(Draw, RadialFillSweepsAnAngleProportionalToTheFill) {
    // A ring timer reads by angle: 30% from the top, clockwise, ends 108 degrees round, on the right
    // edge 18 degrees below the centre line.
    image->fillMethod = Image::FillMethod::Radial360;
    image->fillOrigin = 2;
    image->SetFillAmount(0.3f);
    const UIDrawList l = Build();
    bool found = false;
    const glm::vec2 end(300, 200 + 100 * std::tan(glm::radians(18.0f)));
    for (auto& v : l.vertices) found = found || glm::distance(v.position, end) < 0.01f;
    EXPECT_TRUE(found);
    EXPECT_NEAR(Bounds(l).max.y, end.y, 0.01f);
}

TEST_F(Draw, LinearFillsCropFromTheirOrigin) {
    image->fillMethod = Image::FillMethod::Horizontal;
    image->SetFillAmount(0.3f);
    UIRect b = Bounds(Build());
    EXPECT_NEAR(b.min.x, 100, 1e-3f);
    EXPECT_NEAR(b.max.x, 160, 1e-3f);
    image->fillOrigin = 1;
    b = Bounds(Build());
    EXPECT_NEAR(b.min.x, 240, 1e-3f);
    EXPECT_NEAR(b.max.x, 300, 1e-3f);
    image->fillMethod = Image::FillMethod::Vertical;
    image->fillOrigin = 0; // from the bottom edge up
    image->SetFillAmount(0.5f);
    const UIDrawList l = Build();
    b = Bounds(l);
    EXPECT_NEAR(b.min.y, 200, 1e-3f);
    EXPECT_NEAR(b.max.y, 300, 1e-3f);
    EXPECT_NEAR(TriangleArea(l), 200 * 100, 1e-2f);
}

TEST_F(Draw, FillAmountIsClampedAndEmptyDrawsNothing) {
    image->SetFillAmount(1.7f);
    EXPECT_EQ(image->FillAmount(), 1.0f);
    image->SetFillAmount(-3);
    EXPECT_EQ(image->FillAmount(), 0.0f);
    EXPECT_TRUE(Build().vertices.empty());
    image->SetFillAmount(std::nanf(""));
    EXPECT_EQ(image->FillAmount(), 0.0f);
    image->type = Image::Type::Simple; // a simple image ignores its fill
    EXPECT_NEAR(TriangleArea(Build()), 200 * 200, 1e-2f);
}

TEST_F(Draw, MaskedElementsDrawInClippedBatches) {
    RectTransform* viewport = CreateRect("Viewport", canvas->transform());
    viewport->Place({0, 1}, {0, 1}, {500, -100}, {300, 300});
    viewport->gameObject().AddComponent<RectMask>();
    Image* inside = CreateImage("Row", viewport->transform());
    RectOf(inside)->sizeDelta = {1000, 50};
    image->type = Image::Type::Simple;
    const UIDrawList l = Build();
    ASSERT_EQ(l.batches.size(), 2u);
    EXPECT_FALSE(l.batches[0].clipped);
    ASSERT_TRUE(l.batches[1].clipped);
    EXPECT_EQ(l.batches[1].clip.min, glm::vec2(500, 100));
    EXPECT_EQ(l.batches[1].clip.max, glm::vec2(800, 400));
    // Hit tests follow the clip: the row sticks out of the viewport but is not hit out there.
    EXPECT_EQ(events.ElementAt({650, 250}), &inside->gameObject());
    EXPECT_EQ(events.ElementAt({900, 250}), nullptr);
}

TEST_F(Draw, TextSitsWhereItsAlignmentSays) {
    ASSERT_NE(Font::Default(), nullptr) << "the DejaVu font (fonts-dejavu-core) is needed";
    image->SetEnabled(false);
    Text* t = CreateText("Score", canvas->transform(), "12,345", 48);
    RectOf(t)->Place({0, 1}, {0, 1}, {600, -200}, {500, 100}); // screen x 600..1100, y 200..300
    struct Case {
        TextAnchor anchor;
        float x; // expected left, centre or right of the ink
        int side;
    };
    for (Case c : {Case{TextAnchor::MiddleCenter, 850, 0}, Case{TextAnchor::MiddleLeft, 600, -1},
                   Case{TextAnchor::MiddleRight, 1100, 1}}) {
        t->alignment = c.anchor;
        const UIDrawList l = Build();
        ASSERT_FALSE(l.vertices.empty());
        EXPECT_EQ(l.batches[0].texture.kind, UITextureRef::Kind::FontAtlas);
        const UIRect ink = Bounds(l);
        const float at = c.side < 0 ? ink.min.x : c.side > 0 ? ink.max.x : ink.Center().x;
        EXPECT_NEAR(at, c.x, 6.0f) << static_cast<int>(c.anchor); // glyph side bearings are a few pixels
        EXPECT_NEAR(ink.Center().y, 250, 8.0f);
        EXPECT_LT(ink.Height(), 48);
    }
    // An outline draws the glyphs four more times, in the effect colour, before the text.
    const size_t plain = Build().vertices.size();
    t->effect = Text::Effect::Outline;
    t->effectColor = {0, 0, 0, 1};
    const UIDrawList outlined = Build();
    EXPECT_EQ(outlined.vertices.size(), plain * 5);
    EXPECT_EQ(outlined.vertices.front().color, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(outlined.vertices.back().color, t->color);
}

TEST_F(Draw, LongTextWrapsAtSpacesAndLineBreaks) {
    Font* f = Font::Default();
    ASSERT_NE(f, nullptr);
    const float px = 40;
    auto width = [&](const std::u32string& s) {
        float w = 0;
        for (char32_t c : s) w += f->Advance(c, px);
        return w;
    };
    const std::u32string text = U"Not enough coins\nGet more";
    const float box = width(U"Not enough ") + 2;
    const auto lines = Text::BreakLines(*f, text, px, box);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(text.substr(lines[0].begin, lines[0].end - lines[0].begin), U"Not enough");
    EXPECT_EQ(text.substr(lines[1].begin, lines[1].end - lines[1].begin), U"coins");
    EXPECT_EQ(text.substr(lines[2].begin, lines[2].end - lines[2].begin), U"Get more");
    // A word longer than the box is split between characters rather than overflowing.
    const auto split = Text::BreakLines(*f, U"WWWWWWWW", px, width(U"WWW") + 1);
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].end - split[0].begin, 3u);
}

} // namespace
} // namespace Tolvan::Platform::UI
