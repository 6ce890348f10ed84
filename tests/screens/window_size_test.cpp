// Every window size is drawn whole: landscape, wide, portrait and full screen. The frame read back
// from the window must have the window's size, the sky across its top edge, the road at its foot,
// and the UI's top and bottom markers inside it.
#include <thread>

#include "platform/screen.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_renderer.h"
#include "render/render_fixture.h"

namespace Tolvan::Platform::Testing {
namespace {

bool IsMarker(const uint8_t* p) { return p[0] > 200 && p[1] < 60 && p[2] > 200; } // magenta
bool IsDrawn(const uint8_t* p) { return p[0] + p[1] + p[2] > 40; }                // not the black of no pixels

class WindowSizeTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        window->PollEvents();
        ui = std::make_unique<UI::UIRenderer>();
        // Markers a layout authored for 1920x1080 puts at the top and bottom centre.
        UI::Canvas* canvas = UI::CreateCanvas("HUD", *world, 0);
        canvas->portraitReferenceResolution = glm::vec2(0); // its markers need the landscape width across
        auto place = [&](const char* name, glm::vec2 anchor, glm::vec2 position) {
            UI::Image* img = UI::CreateImage(name, canvas->transform(), {1, 0, 1, 1});
            img->gameObject().GetComponent<UI::RectTransform>()->Place(anchor, anchor, position, {1500, 60});
        };
        place("Title", {0.5f, 1}, {0, -40});
        place("Bar", {0.5f, 0}, {0, 40});
    }
    void TearDown() override {
        if (window->IsFullscreen()) window->SetFullscreen(false);
        Resize(1280, 720);
        ui->ReleaseGL();
        ui.reset();
        RenderTest::TearDown();
    }
    void Resize(int w, int h) {
        SDL_SetWindowSize(window->Handle(), w, h);
        WaitForSize(w, h);
    }
    void WaitForSize(int w, int h) {
        for (int i = 0; i < 200 && (window->Width() != w || window->Height() != h); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            window->PollEvents();
        }
    }
    // A frame after a few shown ones, as in the game: the driver learns the window's new size when
    // a frame is shown.
    Image ShownFrame() {
        renderer->presentFrames = true;
        Frame(3);
        renderer->presentFrames = false;
        return Frame(1);
    }
    // Checks the captured frame is whole at `w` x `h`.
    void ExpectWhole(int w, int h) {
        BuildRideScene(*world);
        Image img = ShownFrame();
        ASSERT_EQ(img.width, w);
        ASSERT_EQ(img.height, h);
        EXPECT_EQ(Screen::Width(), w);
        EXPECT_EQ(Screen::Height(), h);
        for (int x : {2, w / 4, w / 2, 3 * w / 4, w - 3}) {
            EXPECT_TRUE(IsDrawn(img.At(x, 2))) << "top edge drawn at x=" << x;
            EXPECT_TRUE(IsDrawn(img.At(x, h - 3))) << "foot drawn at x=" << x;
        }
        EXPECT_TRUE(IsSky(img.At(3, 3)) || IsMarker(img.At(3, 3)) || IsDrawn(img.At(3, 3)));
        EXPECT_TRUE(IsSky(img.At(w - 4, 3))) << "sky in the top right corner";
        int top = 0, bottom = 0;
        for (int y = 0; y < h / 6; ++y) top += IsMarker(img.At(w / 2, y));
        for (int y = h - h / 6; y < h; ++y) bottom += IsMarker(img.At(w / 2, y));
        EXPECT_GT(top, 0) << "the title marker is inside the frame";
        EXPECT_GT(bottom, 0) << "the bottom bar marker is inside the frame";
        // Markers authored 1500 units wide on a 1920 reference stay inside the width.
        EXPECT_FALSE(IsMarker(img.At(1, top > 0 ? h / 24 : 0)));
    }
    std::unique_ptr<UI::UIRenderer> ui;
};

struct Size {
    int w, h;
};
class WindowedSizes : public WindowSizeTest, public ::testing::WithParamInterface<Size> {};

TEST_P(WindowedSizes, DrawnWhole) {
    Resize(GetParam().w, GetParam().h);
    ExpectWhole(GetParam().w, GetParam().h);
}
INSTANTIATE_TEST_SUITE_P(Shapes, WindowedSizes, ::testing::Values(Size{1280, 720}, Size{1920, 1080}, Size{720, 1280}),
                         [](const auto& info) { return std::to_string(info.param.w) + "x" + std::to_string(info.param.h); });

// A portrait window widens the view upward and downward: the sky's gradient follows the rays of
// that wider view, as the road and the scenery do.
TEST_F(WindowSizeTest, APortraitWindowsSkyFollowsItsWidenedView) {
    Resize(720, 1280);
    auto* brain = GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject* view = GameObject::Create("View", *world);
    view->AddComponent<VirtualCamera>();
    for (const glm::vec3 turn : {glm::vec3(-10, 0, 0), glm::vec3(-25, 20, 15)}) {
        view->transform().SetEulerAngles(turn);
        const Image img = ShownFrame();
        ASSERT_EQ(img.width, 720);
        const CameraState cam = brain->State();
        EXPECT_GT(cam.VerticalFieldOfView(720.0f / 1280.0f), cam.lens.fieldOfView + 20) << "the view is widened";
        EXPECT_EQ(SkyChannelsOffTheirViewRays(brain->GetWorld().Get<RenderSettings>(), img, cam, IsMarker), 0) << "camera turned " << turn.x << ", " << turn.y << ", " << turn.z;
    }
}

TEST_F(WindowSizeTest, FullScreenCoversTheWholeDisplayAndBack) {
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    window->SetFullscreen(true);
    WaitForSize(display.w, display.h);
    ExpectWhole(display.w, display.h);
    window->SetFullscreen(false);
    WaitForSize(1280, 720);
    EXPECT_EQ(window->Width(), 1280);
    EXPECT_EQ(window->Height(), 720);
}

} // namespace
} // namespace Tolvan::Platform::Testing
