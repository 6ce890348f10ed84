#include "scenes/game_app.h"

#include <SDL2/SDL.h>
#include <chrono>
#include <thread>

#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/screen.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

using namespace Platform;

int RunGame(const RunOptions& o) {
    if (!Log::SetLevel(o.logLevel)) Log::Warningf("Unknown log level '{}'", o.logLevel);
    if (o.seed) Random::Seed(*o.seed);

    World world;
    Assets::Install(world);
    Tweens::Install(world);
    RegisterAll();

    Assets::LoadSceneAsync(kBootScene, LoadSceneMode::Single, true, 100);

    const float headlessDt = 1.0f / 60.0f;
    uint64_t frame = 0;
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        if (o.frames && frame >= *o.frames) break;
        if (o.seconds && Time::UnscaledTime() >= *o.seconds - 1e-9) break;
        float dt = headlessDt;
        if (!o.headless) {
            auto now = std::chrono::steady_clock::now();
            dt = std::min(0.1f, std::chrono::duration<float>(now - last).count());
            last = now;
        }
        world.Frame(dt);
        ++frame;
    }
    std::string scenes;
    for (auto& s : world.Scenes())
        if (!s->Hidden()) scenes += (scenes.empty() ? "" : ", ") + s->Name();
    Log::Infof("Stopped after {} frames; loaded scenes: {}", frame, scenes);
    Assets::Shutdown();
    return 0;
}

} // namespace Tolvan::Scenes
