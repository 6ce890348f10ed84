#include "app/browser_main.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "game/movement/kart_controller.h"
#include "platform/browser_storage.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_dump.h"
#include "platform/world.h"
#include "scenes/command_line.h"
#include "scenes/game_app.h"

namespace Tolvan::App {

namespace {

// The folder that holds the device's files (preferences, the record's copy, the session): the home
// folder, which the browser build's HOME points at.
const char* HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/home/web_user";
}

// Waits for the page's next animation frame: the browser paces the frames (and stops them in a
// hidden tab, which holds the game where it is).
EM_ASYNC_JS(void, NextAnimationFrame, (), { await new Promise(function(resolve) { requestAnimationFrame(resolve); }); });

// A filled image (a bar, a ring) tells the page how full it is.
void DescribeFill(const Platform::GameObject& element, nlohmann::ordered_json& entry) {
    if (auto* image = element.GetComponent<Platform::UI::Image>())
        if (image->type == Platform::UI::Image::Type::Filled) entry["fill"] = image->FillAmount();
}

} // namespace

// What the page shows and where the rider is, as JSON, for the page's own scripts and its tests:
//   {"ui": [the UI dump's elements], "rider": {"x": .., "z": .., "speed": .., "drift": ..} or null,
//    "stored": writes handed to the browser's storage}
extern "C" EMSCRIPTEN_KEEPALIVE const char* tolvan_page_state() {
    static std::string text; // read by the page before the next call
    nlohmann::ordered_json state;
    state["ui"] = Platform::UI::UIDump::Collect();
    state["rider"] = nullptr;
    if (Platform::World* world = Platform::World::TryGet())
        if (auto* kart = world->FindObjectOfType<Movement::KartController>()) {
            const float threshold = kart->driftPowerThreshold;
            state["rider"] = {{"x", kart->transform().Position().x},
                              {"z", kart->transform().Position().z},
                              {"speed", kart->CurrentSpeed()},
                              {"drift", threshold > 0 ? kart->CurrentDriftPower() / threshold : 0.0f}};
        }
    state["stored"] = Platform::BrowserStorage::PersistsDone();
    text = state.dump();
    return text.c_str();
}

int RunInBrowser(int argc, char** argv) {
    Scenes::RunOptions options;
    if (auto exitCode = Scenes::ParseCommandLine(argc, argv, options)) return *exitCode;
    Platform::UI::UIDump::AddDescriber(DescribeFill);
    bool mounted = false;
    Platform::BrowserStorage::Mount(HomeFolder(), [&mounted] { mounted = true; });
    while (!mounted) emscripten_sleep(10);
    // Each frame hands the page back to the browser, which calls the next one at its next
    // animation frame.
    auto afterFrame = options.afterFrame;
    options.afterFrame = [afterFrame](Platform::Renderer* renderer) {
        if (afterFrame) afterFrame(renderer);
        NextAnimationFrame();
    };
    const int exitCode = Scenes::RunGame(options);
    EM_ASM({ if (Module.onGameExit) Module.onGameExit($0); }, exitCode);
    return exitCode;
}

} // namespace Tolvan::App

#endif
