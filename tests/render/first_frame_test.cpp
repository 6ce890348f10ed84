// The game as the player sees it: no frame shows a world that is still being laid. At the start and
// at a retry the picture is under the cover until the road and scenery are in place; every frame in
// which any of the world shows through has the road under the bike, reaching toward the horizon, and
// something other than sky beside it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <vector>

#include "game/event_channels/simple_event_channel.h"
#include "game/level/infinite_spawner/infinite_spawner.h"
#include "platform/assets/assets.h"
#include "platform/prefs.h"
#include "platform/render/overlay.h"
#include "platform/render/renderer.h"
#include "platform/screen_fade.h"
#include "platform/time.h"
#include "render/render_fixture.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "scenes/install/run_flow.h"
#include "support/expected_errors.h"

namespace Tolvan::Scenes {
namespace {

using App::RunGame;
using App::RunReport;

using Platform::Image;
using Platform::Renderer;
using Platform::ScreenFade;

// The blue gradient, from the horizon's (184, 212, 237) up: bright and blue, unlike the blue-grey
// of a shaded rail or shoulder.
bool IsSky(const uint8_t* p) { return p[2] > p[0] + 40 && p[2] > 180; }
// Grey asphalt or its white markings.
bool IsRoad(const uint8_t* p) { return std::abs(p[0] - p[2]) < 25 && std::abs(p[0] - p[1]) < 25 && p[0] > 15; }

// The world alone (no cover, no UI) as the renderer would draw it now.
Image WorldUnderTheCover(Renderer& r) {
    std::vector<Platform::OverlayPass*> passes = Platform::RenderOverlays::All();
    for (auto* p : passes) Platform::RenderOverlays::Remove(p);
    r.drawCover = false;
    r.Render();
    Image img = r.Capture();
    r.drawCover = true;
    for (auto* p : passes) Platform::RenderOverlays::Add(p);
    return img;
}

struct Shown {
    double at = 0;
    float alpha = 0;
    bool laid = false, road = false, roadAhead = false, besideRoad = false;
};

// The title's gold, as the cover's caption draws it.
bool IsTitle(const uint8_t* p) { return p[0] > 200 && p[1] > 140 && p[1] < 230 && p[2] < 110; }

// From the very first frame the player sees the title on the cover, never a blank screen, while the
// world is laid under it.
TEST(FirstShownFrame, TheFirstFramesShowTheTitleOnTheCover) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError};
    ASSERT_TRUE(Platform::Testing::SharedWindow(true).IsOpen());
    const auto dir = std::filesystem::temp_directory_path() / ("tolvan-first-title-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::Prefs::Open(dir / "prefs.json");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    RunOptions o;
    o.headless = true;
    o.screenshot = (dir / "last.png").string();
    o.windowWidth = 480;
    o.windowHeight = 270;
    o.offline = true;
    o.stayInMenu = true;
    o.seed = 3;
    o.seconds = 1.5;
    o.logLevel = "warning";
    int frames = 0, covered = 0, titled = 0;
    bool firstTitled = false;
    o.afterFrame = [&](Platform::World& world, Renderer* r) {
        ASSERT_NE(r, nullptr);
        const bool first = frames++ == 0;
        if (ScreenFade::Alpha(world) < 1.0f) return;
        ++covered;
        const Image img = r->Capture();
        ASSERT_FALSE(img.pixels.empty());
        int title = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) title += IsTitle(img.At(x, y));
        const bool shows = title > img.width * img.height / 200; // words, not a stray pixel
        titled += shows;
        if (first) firstTitled = shows;
    };
    RunReport report;
    ASSERT_EQ(RunGame(o, &report), 0);
    std::filesystem::remove_all(dir);
    EXPECT_TRUE(firstTitled) << "the first frame drawn is the cover with the title";
    EXPECT_GT(covered, 0);
    EXPECT_EQ(titled, covered) << "every covered frame carries the title";
}

TEST(FirstShownFrame, TheStartAndARetryShowOnlyACompleteWorld) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError};
    // The GL driver stays loaded for the whole process (as in the other drawing tests), so that what
    // it keeps until exit is still its own when the leak checker looks.
    ASSERT_TRUE(Platform::Testing::SharedWindow(true).IsOpen());
    const auto dir = std::filesystem::temp_directory_path() / ("tolvan-first-frame-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::Prefs::Open(dir / "prefs.json");
    ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    AutopilotStats::Get() = {};

    RunOptions o;
    o.headless = true; // frames back to back, drawn into a hidden window
    o.screenshot = (dir / "last.png").string();
    o.windowWidth = 480;
    o.windowHeight = 270;
    o.autopilot = true;
    o.offline = true;
    o.seed = 3;
    o.seconds = 9;
    o.logLevel = "warning";
    std::vector<Shown> shown; // frames with the cover not whole, from the first one drawn
    int coveredFrames = 0, coveredAfterRetry = 0, fadingOutFrames = 0;
    bool retried = false;
    double retryAt = -1;
    o.afterFrame = [&](Platform::World& world, Renderer* r) {
        ASSERT_NE(r, nullptr);
        const double now = world.Get<Platform::Time>().UnscaledTime();
        if (!retried && now >= 4.0) {
            retried = true;
            retryAt = now;
            Platform::Assets::Shared<SimpleEventChannel>(kRetryChannel)->RaiseEvent();
        }
        const float alpha = ScreenFade::Alpha(world);
        if (alpha >= 1.0f) {
            ++coveredFrames;
            if (retried) ++coveredAfterRetry;
            return;
        }
        if (retried && coveredAfterRetry == 0 && alpha > 0) ++fadingOutFrames;
        // Every frame of a fade and the first one after it.
        const bool steady = alpha <= 0.0f && !shown.empty() && shown.back().alpha <= 0.0f;
        if (steady || (alpha <= 0.0f && shown.empty() && coveredFrames == 0)) return;
        Image img = WorldUnderTheCover(*r);
        ASSERT_FALSE(img.pixels.empty());
        const int w = img.width, h = img.height;
        Shown s;
        s.at = now;
        s.alpha = alpha;
        s.laid = Level::InfiniteSpawner::Chain::AllLaid() && Level::InfiniteSpawner::Chain::EnabledCount() > 0;
        s.road = IsRoad(img.At(w / 2, h - 3));
        s.roadAhead = IsRoad(img.At(w / 2, h / 2));
        s.besideRoad = !IsSky(img.At(w / 20, h - 3)) && !IsSky(img.At(w - w / 20, h - 3));
        shown.push_back(s);
    };
    RunReport report;
    ASSERT_EQ(RunGame(o, &report), 0);
    std::filesystem::remove_all(dir);

    ASSERT_TRUE(retried);
    EXPECT_GT(coveredFrames, 0) << "the start is covered while the world is laid";
    EXPECT_GE(coveredAfterRetry, 1) << "the retry reaches a whole cover before the old ride goes";
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(fadingOutFrames, 3) << "the retry fades to the cover over several frames";
    int fadingIn = 0;
    for (const Shown& s : shown) {
        SCOPED_TRACE(testing::Message() << "frame at " << s.at << " s with the cover at " << s.alpha);
        EXPECT_TRUE(s.laid) << "every chain reaches as far ahead as it lays";
        EXPECT_TRUE(s.road) << "the road under the bike";
        EXPECT_TRUE(s.roadAhead) << "the road reaches toward the horizon";
        EXPECT_TRUE(s.besideRoad) << "ground or scenery beside the road, not sky";
        if (s.alpha > 0) ++fadingIn;
    }
    EXPECT_GE(fadingIn, 6) << "the cover lifts over several frames, at the start and after the retry";
}

} // namespace
} // namespace Tolvan::Scenes
