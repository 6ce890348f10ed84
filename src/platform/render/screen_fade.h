#pragma once
// The cover drawn over the whole picture (scene and UI) while a world is being put together: a
// scene change fades to it, holds it until the world says it is complete, then fades back. Its
// opacity follows the unscaled clock, so a paused run fades too; it is state only (no GL), so
// headless runs and tests read the same values the renderer draws.
#include <cstdint>
#include <functional>
#include <string>
#include <glm/glm.hpp>

namespace Tolvan::Platform {

class Time;
class World;

// One per world (`world.Get<ScreenFade>()`), on that world's unscaled clock.
class ScreenFade {
public:
    explicit ScreenFade(World& world);

    // The fades' lengths until content gives its own (SetTimings): short, as each one is time the
    // player waits with nothing to do.
    static constexpr float kDefaultCoverSeconds = 0.1f;  // from the picture to the cover
    static constexpr float kDefaultRevealSeconds = 0.2f; // from the cover back to the picture
    static constexpr float kMaxHoldSeconds = 3.0f; // a world that never reports complete is shown anyway

    // The lengths of the fade to the cover (for callers that fade a picture out) and of the reveal;
    // they outlive Reset. Negative or not finite: no fade.
    void SetTimings(float coverSeconds, float revealSeconds);
    float CoverSeconds() const { return cover_; }
    float RevealSeconds() const { return reveal_; }

    // Fades to the cover over `seconds` (at once for 0), then calls `whenCovered` (at the first
    // Update once the cover is whole) and holds the cover until `ready` says the world is complete
    // (checked every Update; without it the cover is held for one frame).
    void Cover(float seconds, std::function<void()> whenCovered = {}, std::function<bool()> ready = {});
    // Advances the fade; the first call of a frame counts (the scene loader's, or the frame loop's).
    void Update();
    // Opacity of the cover now: 0 (not drawn) to 1 (nothing else seen).
    float Alpha() const;
    bool Held() const { return phase_ == Phase::Held; }
    static glm::vec3 Color() { return {0.02f, 0.02f, 0.03f}; }
    // Words shown in the middle of the cover (the program's title), so that a start or a retry
    // shows a picture from its first frame rather than a blank screen; empty: none.
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    const std::string& Caption() const { return caption_; }
    // Back to no cover, nothing pending, no caption.
    void Reset();

private:
    enum class Phase { None, Covering, Held, Revealing };
    float Progress() const;

    const Time& clock_;
    Phase phase_ = Phase::None;
    double since_ = 0;    // unscaled time the phase began
    float duration_ = 0;  // of the covering or revealing phase
    float fromAlpha_ = 0; // opacity when the covering began
    std::function<void()> whenCovered_;
    std::function<bool()> ready_;
    std::string caption_;
    uint64_t updatedFrame_ = UINT64_MAX; // once a frame, whoever calls first
    float cover_ = kDefaultCoverSeconds;
    float reveal_ = kDefaultRevealSeconds;
};

} // namespace Tolvan::Platform
