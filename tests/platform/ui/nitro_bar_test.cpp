// The HUD nitro bar: fill from the drift power and the colour rule at full and below full.
#include "game/ui/in_game/nitro_bar_ui_updater.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/tween/tween.h"
#include "ui_test_support.h"

namespace Tolvan::Movement {
namespace {

using namespace Platform;
using Platform::UI::Testing::UIWorld;

// Builds a filled image with its updater on the same object and runs one frame, so that each test
// begins after Start. The colour fades are tweens, so the manager is installed on the world first.
class NitroBar : public UIWorld {
protected:
    void SetUp() override {
        Tweens::Install(world);
        UI::Canvas* canvas = UI::CreateCanvas("HUD", world);
        // This grey is neither of the two rule colours, so the bar can only show the not-full
        // colour if the updater sets it.
        bar = UI::CreateImage("NitroFill", canvas->transform(), {0.3f, 0.3f, 0.3f, 1});
        bar->type = UI::Image::Type::Filled;
        updater = bar->gameObject().AddComponent<NitroBarUIUpdater>();
        updater->notFullColor = notFull;
        updater->fullColor = full;
        updater->fillImage = bar;
        world.Frame(1.0f / 60.0f); // Start
    }
    // Uses the updater's own comparison, so a test counts a colour as reached exactly when the
    // updater does.
    bool Is(const glm::vec4& c) const { return NitroBarUIUpdater::SameColor(bar->color, c); }

    const glm::vec4 notFull{0.2f, 0.6f, 1.0f, 1};
    const glm::vec4 full{1.0f, 0.4f, 0.0f, 1};
    UI::Image* bar = nullptr;
    NitroBarUIUpdater* updater = nullptr;
};

TEST_F(NitroBar, StartsEmptyInTheNotFullColour) {
    EXPECT_EQ(bar->FillAmount(), 0.0f);
    EXPECT_TRUE(Is(notFull));
}

TEST_F(NitroBar, TurnsToTheFullColourAtOneAndBackBelowOne) {
    updater->ChangeFillAmount(0.3, 0.5);
    // The fill follows the second argument at once, without a frame; only the colour takes time.
    EXPECT_EQ(bar->FillAmount(), 0.5f);
    Run(0.6f);
    EXPECT_TRUE(Is(notFull));

    updater->ChangeFillAmount(0.5, 1.0);
    EXPECT_EQ(bar->FillAmount(), 1.0f);
    Run(0.25f);
    EXPECT_FALSE(Is(notFull)); // fading: neither colour
    EXPECT_FALSE(Is(full));
    updater->ChangeFillAmount(0.0, 1.0); // a call during the fade starts nothing new
    // By now 0.55 s have passed since the fade began, but only 0.3 s since the extra call.
    Run(0.3f);
    EXPECT_TRUE(Is(full));

    // 0.99 already counts as not full: the rule has no margin just below 1.
    updater->ChangeFillAmount(-0.01, 0.99);
    Run(0.6f);
    EXPECT_TRUE(Is(notFull));
    EXPECT_NEAR(bar->FillAmount(), 0.99f, 1e-6f);
}

TEST_F(NitroBar, FillIsClampedAndOverfullCountsAsFull) {
    // Both results use the clamped range: 3.5 fills to 1 with the full colour, and -0.5 empties to
    // 0 with the other.
    updater->ChangeFillAmount(2.0, 3.5);
    EXPECT_EQ(bar->FillAmount(), 1.0f);
    Run(0.6f);
    EXPECT_TRUE(Is(full));
    updater->ChangeFillAmount(-4.0, -0.5);
    EXPECT_EQ(bar->FillAmount(), 0.0f);
    Run(0.6f);
    EXPECT_TRUE(Is(notFull));
}

TEST_F(NitroBar, ASideChangeDuringAFadeIsCorrectedByTheNextCall) {
    updater->ChangeFillAmount(1.0, 1.0);
    Run(0.2f);
    updater->ChangeFillAmount(-0.5, 0.5); // mid-fade: the colour is neither, nothing starts
    Run(0.5f);
    EXPECT_TRUE(Is(full)); // the fade to full finished although the bar is half empty
    // The colour is settled again, so this call can start the fade back, even with a first
    // argument of 0.
    updater->ChangeFillAmount(0.0, 0.5);
    Run(0.6f);
    EXPECT_TRUE(Is(notFull));
}

TEST_F(NitroBar, MissingImageIsReportedOnceAndIgnored) {
    LogCapture cap;
    GameObject* go = GameObject::Create("Bare", world);
    // fillImage is left unset. Both the frame and the call below run without it, and together they
    // may log only one warning.
    auto* u = go->AddComponent<NitroBarUIUpdater>();
    world.Frame(1.0f / 60.0f);
    u->ChangeFillAmount(1, 1);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "NitroBarUIUpdater has no fill image; the nitro bar is not shown"), 1);
}

} // namespace
} // namespace Tolvan::Movement
