// The screen cover's fades: their lengths come from content, a fade takes the length it was given,
// and the shipped content keeps a scene change short without a jump.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/render/register_render_types.h"
#include "platform/screen_fade.h"
#include "platform/render/screen_fade_timings.h"
#include "platform/time.h"
#include "platform/world.h"
#include "scenes/scenes.h"

using namespace Tolvan::Platform;

namespace {

struct ScreenCover : ::testing::Test {
    World world;
    // Advances the unscaled clock by `seconds` in frames of 1/60 s, the fade with it.
    void Run(double seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 60)); ++i) {
            world.Get<Time>().BeginFrame(1.0f / 60.0f);
            ScreenFade::Update(world);
        }
    }
};

} // namespace

// A fade to the cover takes the length given; the reveal after it the length set. Lengths that are
// no lengths (negative, not a number) are no fade at all.
TEST_F(ScreenCover, TheFadesTakeTheLengthsSet) {
    struct Case {
        float cover, reveal;
        double expectCover, expectReveal;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.5f, 1.0f, 0.5, 1.0}, Case{0.1f, 0.2f, 0.1, 0.2}, Case{-1.0f, nan, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.cover << " / " << c.reveal);
        ScreenFade::Reset(world);
        ScreenFade::SetTimings(world, c.cover, c.reveal);
        EXPECT_EQ(ScreenFade::CoverSeconds(world), c.expectCover == 0 ? 0.0f : c.cover);
        bool ready = false;
        ScreenFade::Cover(world, ScreenFade::CoverSeconds(world), {}, [&] { return ready; });
        if (c.expectCover > 0) {
            Run(c.expectCover / 2);
            EXPECT_NEAR(ScreenFade::Alpha(world), 0.5f, 0.05f) << "half way to the cover";
        }
        Run(c.expectCover / 2 + 2.0 / 60);
        EXPECT_TRUE(ScreenFade::Held(world));
        ready = true;
        Run(1.0 / 60); // the world says it is complete
        EXPECT_FALSE(ScreenFade::Held(world));
        if (c.expectReveal > 0) {
            Run(c.expectReveal / 2);
            EXPECT_NEAR(ScreenFade::Alpha(world), 0.5f, 0.1f) << "half way back to the picture";
        }
        Run(c.expectReveal / 2 + 2.0 / 60);
        EXPECT_EQ(ScreenFade::Alpha(world), 0.0f);
    }
}

// The game's cover: a short fade each way (the picture never jumps), and a reveal that is over
// within the quarter second a retried run waits after its scene is active, so the run starts on
// time and in sight.
TEST_F(ScreenCover, TheShippedTimingsFadeShortlyAndAreOverBeforeARetriedRunStarts) {
    RegisterRenderTypes();
    AssetRegistry::Get().Clear();
    AssetRegistry::Get().ScanDefault();
    Assets::Install(world);
    auto timings = Assets::Shared<ScreenFadeTimings>(Tolvan::Scenes::kScreenFadeTimings);
    ASSERT_NE(timings, nullptr);
    timings->Apply(world);
    EXPECT_GT(ScreenFade::CoverSeconds(world), 0.0f);
    EXPECT_GT(ScreenFade::RevealSeconds(world), 0.0f);
    EXPECT_LE(ScreenFade::CoverSeconds(world) + ScreenFade::RevealSeconds(world), 0.5f) << "the player waits through both";
    EXPECT_LT(ScreenFade::RevealSeconds(world), 0.25f - 1.0f / 60);
    Assets::Shutdown();
}
