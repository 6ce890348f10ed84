// The shipped screen layouts: every file under assets/ui/ builds without a warning, the HUD's
// wiring finds every element it names, and every layout keeps its elements whole and apart on a
// screen of any shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/screen.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "game/ui/custom_button.h"
#include "scenes/install/hud.h"
#include "scenes/scenes.h"
#include "scenes/shipped_content_world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

struct ScreenLayouts : ShippedContentWorld {
    UI::EventSystem events{world};
};

TEST_F(ScreenLayouts, EveryShippedLayoutBuildsWithoutAWarning) {
    int layouts = 0;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        ++layouts;
        GameObject* root = UI::LoadLayout(e->address, *scene);
        ASSERT_NE(root, nullptr);
        world.Frame(1.0f / 60.0f);
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
    EXPECT_GE(layouts, 2);
    ExpectQuietLog();
}

TEST_F(ScreenLayouts, TheHudFindsEveryElementItWires) {
    Scenes::HudParts parts;
    ASSERT_NE(Scenes::InstallHud(*scene, parts), nullptr);
    world.Frame(1.0f / 60.0f);
    ExpectQuietLog();
}

// Every button of every layout looks disabled when it is: a dull grey, and see-through with all it
// holds, so that it never looks like a control that works.
TEST_F(ScreenLayouts, EveryButtonHasAClearDisabledLook) {
    int buttons = 0;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        GameObject* root = UI::LoadLayout(e->address, *scene);
        ASSERT_NE(root, nullptr);
        world.Frame(1.0f / 60.0f);
        std::vector<Menus::CustomButton*> found;
        root->GetComponentsInChildren(found, true);
        for (Menus::CustomButton* b : found) {
            ++buttons;
            // Shown, with every panel above it.
            std::vector<std::pair<GameObject*, bool>> shown;
            for (Transform* t = &b->transform(); t; t = t->Parent()) {
                shown.push_back({&t->gameObject(), t->gameObject().ActiveSelf()});
                t->gameObject().SetActive(true);
            }
            b->DisableButton();
            for (int i = 0; i < 12; ++i) world.Frame(1.0f / 60.0f);
            const std::string path = UI::PathOf(b->gameObject());
            auto* back = b->gameObject().GetComponent<UI::Image>();
            ASSERT_NE(back, nullptr) << path;
            const glm::vec4 c = back->color;
            EXPECT_LT(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 0.05f) << path << " turns grey";
            EXPECT_LE(b->ContentAlpha(), 0.6f) << path << " fades";
            b->EnableButton();
            for (int i = 0; i < 12; ++i) world.Frame(1.0f / 60.0f);
            EXPECT_NEAR(b->ContentAlpha(), 1, 1e-3f) << path;
            for (auto [go, active] : shown) go->SetActive(active);
        }
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
    EXPECT_GT(buttons, 20);
}

struct DrawnElement {
    std::string path;
    UI::RectTransform* rect;
    const Transform* part; // the child of the layout's root that holds it: one screen, panel or dialog
    bool shownAtOnce;      // active as the layout is built
};

// Every element of a layout that draws something, active or not.
std::vector<DrawnElement> DrawnElements(GameObject& root) {
    std::vector<UI::Graphic*> graphics;
    root.GetComponentsInChildren(graphics, true);
    std::vector<DrawnElement> out;
    for (UI::Graphic* g : graphics) {
        GameObject& go = g->gameObject();
        auto* rt = go.GetComponent<UI::RectTransform>();
        if (!rt) continue;
        const Transform* part = &go.transform();
        while (part->Parent() && part->Parent() != &root.transform()) part = part->Parent();
        out.push_back({UI::PathOf(go), rt, part, go.ActiveInHierarchy()});
    }
    return out;
}

// Two elements are seen together when they belong to the same part of the layout, or when both
// show as it is built. A dialog's box may lie over the rest of the screen; it is shown on its own.
bool SeenTogether(const DrawnElement& a, const DrawnElement& b) {
    return a.part == b.part || (a.shownAtOnce && b.shownAtOnce);
}

bool Inside(const UI::UIRect& r, int w, int h) {
    constexpr float kSlack = 0.5f;
    return r.min.x >= -kSlack && r.min.y >= -kSlack && r.max.x <= w + kSlack && r.max.y <= h + kSlack;
}

bool Overlap(const UI::UIRect& a, const UI::UIRect& b) {
    const UI::UIRect o = a.Intersect(b);
    return o.Width() > 0.5f && o.Height() > 0.5f;
}

struct Shape {
    int w, h;
};
class LayoutsOnEveryScreen : public ScreenLayouts, public ::testing::WithParamInterface<Shape> {
protected:
    void TearDown() override {
        Screen::SetSize(1280, 720);
        ScreenLayouts::TearDown();
    }
};

// A layout is authored on a 1920x1080 screen. On another shape, what was wholly on screen there
// stays wholly on screen, and two elements that were apart do not come to cover each other.
TEST_P(LayoutsOnEveryScreen, KeepWhatIsOnScreenWholeAndApart) {
    const Shape shape = GetParam();
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        Screen::SetSize(1920, 1080);
        GameObject* root = UI::LoadLayout(e->address, *scene);
        ASSERT_NE(root, nullptr);
        world.Frame(1.0f / 60.0f);
        const std::vector<DrawnElement> elements = DrawnElements(*root);
        std::vector<UI::UIRect> authored;
        for (const DrawnElement& d : elements) authored.push_back(d.rect->ScreenRect());

        Screen::SetSize(shape.w, shape.h);
        world.Frame(1.0f / 60.0f);
        std::vector<UI::UIRect> shown;
        for (const DrawnElement& d : elements) shown.push_back(d.rect->ScreenRect());

        for (size_t i = 0; i < elements.size(); ++i) {
            if (Inside(authored[i], 1920, 1080)) {
                EXPECT_TRUE(Inside(shown[i], shape.w, shape.h)) << elements[i].path << " is cut off";
            }
            for (size_t j = i + 1; j < elements.size(); ++j) {
                if (SeenTogether(elements[i], elements[j]) && !Overlap(authored[i], authored[j])) {
                    EXPECT_FALSE(Overlap(shown[i], shown[j])) << elements[i].path << " comes over " << elements[j].path;
                }
            }
        }
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
}
INSTANTIATE_TEST_SUITE_P(Shapes, LayoutsOnEveryScreen,
                         ::testing::Values(Shape{1280, 720}, Shape{720, 1280}, Shape{1024, 768}, Shape{2400, 1080},
                                           Shape{1080, 1080}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

// A screen turned upright and back shows every layout exactly as one that was never turned: what a
// layout rearranges for a screen held upright comes back to its authored place, shown or not.
TEST_F(ScreenLayouts, TurnedUprightAndBackEveryLayoutIsPlacedAsNeverTurned) {
    struct LandscapeAfter {
        ~LandscapeAfter() { Screen::SetSize(1280, 720); }
    } landscapeAfter;
    auto placed = [&](const std::string& address, bool turnFirst) {
        Screen::SetSize(turnFirst ? 720 : 1280, turnFirst ? 1280 : 720);
        GameObject* root = UI::LoadLayout(address, *scene);
        std::vector<std::pair<std::string, UI::UIRect>> out;
        if (!root) return out;
        world.Frame(1.0f / 60.0f);
        Screen::SetSize(1280, 720);
        world.Frame(1.0f / 60.0f);
        for (const DrawnElement& d : DrawnElements(*root)) out.emplace_back(d.path, d.rect->ScreenRect());
        Destroy(root);
        world.Frame(1.0f / 60.0f);
        return out;
    };
    int layouts = 0;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        ++layouts;
        const auto never = placed(e->address, false);
        const auto turned = placed(e->address, true);
        ASSERT_EQ(never.size(), turned.size());
        ASSERT_FALSE(never.empty());
        for (size_t i = 0; i < never.size(); ++i) {
            EXPECT_EQ(never[i].first, turned[i].first);
            EXPECT_EQ(never[i].second.min, turned[i].second.min) << never[i].first;
            EXPECT_EQ(never[i].second.max, turned[i].second.max) << never[i].first;
        }
    }
    EXPECT_GE(layouts, 6);
}

// A phone held upright (720x1280) shows the layouts at a size a person can read and press: the
// interface scales by the screen's shorter side (or by the room across that a layout asks for), not
// by fitting the long side across the narrow one.
TEST_F(ScreenLayouts, InPortraitTextIsReadableAndButtonsCanBePressed) {
    constexpr float kMinTextPixels = 14;   // a font's size in screen pixels
    constexpr float kMinButtonPixels = 48; // a button's shorter side
    Screen::SetSize(720, 1280);
    struct LandscapeAfter {
        ~LandscapeAfter() { Screen::SetSize(1280, 720); }
    } landscapeAfter;
    int layouts = 0;
    for (const AssetEntry* e : AssetRegistry::Get().FindByLabel("ui")) {
        if (e->type != "layout") continue;
        SCOPED_TRACE(e->address);
        ++layouts;
        GameObject* root = UI::LoadLayout(e->address, *scene);
        ASSERT_NE(root, nullptr);
        world.Frame(1.0f / 60.0f);
        auto* canvas = root->GetComponent<UI::Canvas>();
        ASSERT_NE(canvas, nullptr);
        const float scale = canvas->ScaleFactor();
        std::vector<UI::Text*> texts;
        root->GetComponentsInChildren(texts, true);
        for (UI::Text* t : texts) {
            if (t->text.empty()) continue;
            EXPECT_GE(t->fontSize * scale, kMinTextPixels) << UI::PathOf(t->gameObject()) << " '" << t->text << "'";
        }
        std::vector<Menus::CustomButton*> buttons;
        root->GetComponentsInChildren(buttons, true);
        for (Menus::CustomButton* b : buttons) {
            const auto* rt = b->gameObject().GetComponent<UI::RectTransform>();
            if (rt->sizeDelta.x <= 0 || rt->sizeDelta.y <= 0) continue; // stretched over its parent
            EXPECT_GE(std::min(rt->sizeDelta.x, rt->sizeDelta.y) * scale, kMinButtonPixels) << UI::PathOf(b->gameObject());
        }
        Destroy(root);
        world.Frame(1.0f / 60.0f);
    }
    EXPECT_GE(layouts, 6);
}

} // namespace
