#pragma once
// The lengths of the screen cover's fades, authored as content (content type "ScreenFadeTimings"):
// how long a scene change takes to fade the picture out, and the new world to fade in.
#include "platform/asset.h"
#include "platform/screen_fade.h"

namespace Tolvan::Platform {

class ScreenFadeTimings : public Asset {
public:
    float coverSeconds = ScreenFade::kDefaultCoverSeconds;
    float revealSeconds = ScreenFade::kDefaultRevealSeconds;

    void Fields(FieldList& f) override { f("coverSeconds", coverSeconds)("revealSeconds", revealSeconds); }
    void Apply(World& world) const { ScreenFade::SetTimings(world, coverSeconds, revealSeconds); }
};

} // namespace Tolvan::Platform
