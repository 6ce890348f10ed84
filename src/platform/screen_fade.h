#pragma once
// The cover drawn over the whole picture (scene and UI) while a world is being put together: a
// scene change fades to it, holds it until the world says it is complete, then fades back. Its
// opacity follows the unscaled clock, so a paused run fades too; it is state only (no GL), so
// headless runs and tests read the same values the renderer draws. Each world has its own cover.
#include <functional>
#include <string>
#include <glm/glm.hpp>

namespace Tolvan::Platform {

class World;

class ScreenFade {
public:
    // The fades' lengths until content gives its own (SetTimings): short, as each one is time the
    // player waits with nothing to do.
    static constexpr float kDefaultCoverSeconds = 0.1f;  // from the picture to the cover
    static constexpr float kDefaultRevealSeconds = 0.2f; // from the cover back to the picture
    static constexpr float kMaxHoldSeconds = 3.0f; // a world that never reports complete is shown anyway

    // The lengths of `world`'s fade to the cover (for callers that fade a picture out) and of the
    // reveal; they outlive Reset. Negative or not finite: no fade.
    static void SetTimings(World& world, float coverSeconds, float revealSeconds);
    static float CoverSeconds(const World& world);
    static float RevealSeconds(const World& world);

    // Fades `world`'s cover in over `seconds` (at once for 0), then calls `whenCovered` (at the
    // first Update once the cover is whole) and holds the cover until `ready` says the world is
    // complete (checked every Update; without it the cover is held for one frame).
    static void Cover(World& world, float seconds, std::function<void()> whenCovered = {},
                      std::function<bool()> ready = {});
    // Advances the fade; the first call of a frame counts (the scene loader's, or the frame loop's).
    static void Update(World& world);
    // Opacity of the cover now: 0 (not drawn) to 1 (nothing else seen).
    static float Alpha(const World& world);
    static bool Held(const World& world);
    static glm::vec3 Color() { return {0.02f, 0.02f, 0.03f}; }
    // Words shown in the middle of the cover (the program's title), so that a start or a retry
    // shows a picture from its first frame rather than a blank screen; empty: none.
    static void SetCaption(World& world, std::string caption);
    static const std::string& Caption(const World& world);
    // Back to no cover, nothing pending, no caption.
    static void Reset(World& world);
};

} // namespace Tolvan::Platform
