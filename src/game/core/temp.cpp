/*
 * Applies both screen settings, then requests an asynchronous load in Single mode, which replaces
 * the running scene.
 */
#include "game/core/temp.h"

#include "platform/assets/assets.h"
#include "platform/screen.h"

namespace Tolvan {

void Temp::Start() {
    Platform::Screen::SetSleepTimeout(Platform::Screen::kNeverSleep);
    Platform::Screen::SetTargetFrameRate(60);
    Platform::Assets::LoadSceneAsync(sceneLabel, Platform::LoadSceneMode::Single, true, 100);
}

} // namespace Tolvan
