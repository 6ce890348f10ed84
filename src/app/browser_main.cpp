#include "app/browser_main.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "game/movement/kart_controller.h"
#include "platform/browser_storage.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_dump.h"
#include "platform/world.h"
#include "app/app.h"
#include "app/command_line.h"

namespace Tolvan::App {

namespace {

// The folder that holds the device's files (preferences, the record's copy, the session): the home
// folder, which the browser build's HOME points at.
const char* HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/home/web_user";
}

// The game in the page: waits for the storage, then starts, then one frame for each of the page's
// animation frames until the game ends.
struct BrowserGame {
    RunOptions options;
    bool mounted = false;
    std::unique_ptr<Application> app;
};

BrowserGame* g_game = nullptr; // the page's one game, read by the page's state call

void EndInPage(BrowserGame& game) {
    const int exitCode = game.app->Stop();
    emscripten_cancel_main_loop();
    EM_ASM({ if (Module.onGameExit) Module.onGameExit($0); }, exitCode);
}

void PageFrame(void* arg) {
    auto& game = *static_cast<BrowserGame*>(arg);
    if (!game.mounted) return;
    if (!game.app) {
        game.app = std::make_unique<Application>(game.options);
        if (!game.app->Start()) EndInPage(game);
        return;
    }
    if (!game.app->Frame()) EndInPage(game);
}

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
    Platform::World* world = g_game && g_game->app ? g_game->app->GameWorld() : nullptr;
    state["ui"] = world ? Platform::UI::UIDump::Collect(*world) : nlohmann::ordered_json::array();
    state["rider"] = nullptr;
    if (world)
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
    auto* game = new BrowserGame; // lives as long as the page
    g_game = game;
    if (auto exitCode = ParseCommandLine(argc, argv, game->options)) return *exitCode;
    Platform::UI::UIDump::AddDescriber(DescribeFill);
    Platform::BrowserStorage::Mount(HomeFolder(), [game] { game->mounted = true; });
    // The page's animation frames call PageFrame (none in a hidden tab); this does not return.
    emscripten_set_main_loop_arg(PageFrame, game, 0, 1);
    return 0;
}

} // namespace Tolvan::App

#endif
