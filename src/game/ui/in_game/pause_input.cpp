/*
 * Turns SDL events and the platform's pause notice into PauseGame and ResumeGame calls on the
 * controller, and ignores both unless `running` is set and returns true. The two listeners live
 * from OnEnable to OnDisable, which removes them by their stored ids.
 */
#include "game/ui/in_game/pause_input.h"

#include <SDL2/SDL.h>

#include "game/ui/in_game/in_game_ui_controller.h"
#include "platform/platform_events.h"

namespace Tolvan::Menus::InGame {

using namespace Platform;

void PauseInput::OnEnable() {
    _sdlListener = PlatformEvents::OnSdlEvent().AddListener([this](const SDL_Event& e) {
        if (!controller || !(running && running())) return;
        // Key repeats are skipped, or holding the key down would flip between pause and resume.
        if (e.type == SDL_KEYDOWN && !e.key.repeat &&
            (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_P)) {
            if (controller->IsPaused())
                controller->ResumeGame();
            else
                controller->PauseGame();
        } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !controller->IsPaused()) {
            controller->PauseGame();
        }
    });
    _pauseListener = PlatformEvents::OnApplicationPause().AddListener([this](bool paused) {
        if (paused && controller && running && running() && !controller->IsPaused()) controller->PauseGame();
    });
}

void PauseInput::OnDisable() {
    PlatformEvents::OnSdlEvent().RemoveListener(_sdlListener);
    PlatformEvents::OnApplicationPause().RemoveListener(_pauseListener);
}

} // namespace Tolvan::Menus::InGame
