// The window: every event reaches PlatformEvents, close and quit end the app, focus changes pause
// it once per change, F11 switches full screen, a resize changes the drawing size.
#include <thread>

#include "platform/platform_events.h"
#include "platform/screen.h"
#include "render/render_fixture.h"

namespace Tolvan::Platform::Testing {
namespace {

// Zeroed first, so fields not set here reach the handler as 0. The window ID marks the event as
// meant for this window, as SDL does for real ones.
SDL_Event WindowEvent(Window& w, Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = SDL_GetWindowID(w.Handle());
    e.window.event = kind;
    return e;
}

class WindowTest : public RenderTest {
protected:
    // The base set-up runs first because the poll needs its window. Draining the queue keeps
    // start-up events, such as a first focus change, out of what a test records.
    void SetUp() override {
        RenderTest::SetUp();
        window->PollEvents(); // whatever the window system has queued so far
    }
};

TEST_F(WindowTest, EveryPolledEventIsForwardedInOrder) {
    std::vector<Uint32> seen;
    // The window system may slip in events of its own, so only user events are recorded, by their
    // code.
    auto id = PlatformEvents::OnSdlEvent().AddListener([&](const SDL_Event& e) {
        if (e.type == SDL_USEREVENT) seen.push_back(static_cast<Uint32>(e.user.code));
    });
    for (int i = 1; i <= 3; ++i) {
        SDL_Event e{};
        e.type = SDL_USEREVENT;
        e.user.code = i;
        // SDL copies the event into its queue, so the local `e` may go out of scope before the
        // poll.
        SDL_PushEvent(&e);
    }
    world->Frame(1.0f / 60.0f); // the window polls at the start of the frame
    // The lambda holds `seen` by reference, so it must be removed before this test returns.
    PlatformEvents::OnSdlEvent().RemoveListener(id);
    EXPECT_EQ(seen, (std::vector<Uint32>{1, 2, 3}));
}

TEST_F(WindowTest, QuitAndCloseRequestQuit) {
    EXPECT_FALSE(window->QuitRequested());
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    window->PollEvents();
    EXPECT_TRUE(window->QuitRequested());

    // Clears the request left by SDL_QUIT; otherwise the last check would pass without the close
    // event.
    window->CancelQuit();
    SDL_Event close = WindowEvent(*window, SDL_WINDOWEVENT_CLOSE);
    SDL_PushEvent(&close);
    window->PollEvents();
    EXPECT_TRUE(window->QuitRequested());
}

TEST_F(WindowTest, FocusChangesPauseAndResumeOncePerChange) {
    std::vector<bool> calls;
    auto id = PlatformEvents::OnApplicationPause().AddListener([&](bool paused) { calls.push_back(paused); });
    // Each change comes twice: the first loss gives true, the second nothing, the first gain
    // false, the second nothing. All four are queued before one poll, so calls follow single
    // events, not the state at its end.
    for (Uint8 kind : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        SDL_Event e = WindowEvent(*window, kind);
        SDL_PushEvent(&e);
    }
    window->PollEvents();
    PlatformEvents::OnApplicationPause().RemoveListener(id);
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
    EXPECT_TRUE(window->HasFocus());
}

TEST_F(WindowTest, F11SwitchesFullScreenBackAndForth) {
    const bool before = window->IsFullscreen();
    auto pressF11 = [&] {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = SDLK_F11;
        e.key.keysym.scancode = SDL_SCANCODE_F11;
        e.key.windowID = SDL_GetWindowID(window->Handle());
        SDL_PushEvent(&e);
        window->PollEvents();
    };
    pressF11();
    EXPECT_NE(window->IsFullscreen(), before);
    // This flag includes the SDL_WINDOW_FULLSCREEN bit, so a non-zero result accepts either kind
    // of full screen.
    EXPECT_NE(SDL_GetWindowFlags(window->Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    pressF11();
    EXPECT_EQ(window->IsFullscreen(), before);
    // Back at the normal size for the tests that follow in this process.
    SDL_SetWindowSize(window->Handle(), 1280, 720);
    // Waits at most 50 x 10 ms; running out of time does not fail this test.
    for (int i = 0; i < 50 && window->Width() != 1280; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window->PollEvents();
    }
}

TEST_F(WindowTest, ResizeChangesTheDrawingSizeAndScreenSize) {
    SDL_SetWindowSize(window->Handle(), 800, 600);
    // The new size may arrive some polls later, so this waits up to about a second. On a timeout
    // the checks below report the old size.
    for (int i = 0; i < 100 && window->Width() != 800; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window->PollEvents();
    }
    EXPECT_EQ(window->Width(), 800);
    EXPECT_EQ(window->Height(), 600);
    EXPECT_EQ(Screen::Width(), 800);
    EXPECT_EQ(Screen::Height(), 600);
    BuildRideScene(*world);
    Image img = Frame(2);
    EXPECT_EQ(img.width, 800);
    EXPECT_EQ(img.height, 600);
    // Column 400 is the middle of the 800-pixel width, and row 5 lies close to the top edge.
    EXPECT_TRUE(IsSky(img.At(400, 5)));

    SDL_SetWindowSize(window->Handle(), 1280, 720);
    for (int i = 0; i < 100 && window->Width() != 1280; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        window->PollEvents();
    }
    EXPECT_EQ(window->Width(), 1280);
}

} // namespace
} // namespace Tolvan::Platform::Testing
