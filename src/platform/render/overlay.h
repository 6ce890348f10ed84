#pragma once
// Passes drawn after the 3D scene, in screen space (the user interface, debug text).
#include <algorithm>
#include <string>
#include <vector>

namespace Tolvan::Platform {

class OverlayPass {
public:
    virtual ~OverlayPass() = default;
    // Called with the GL context current, depth test off, blending on, the framebuffer bound.
    virtual void DrawOverlay(int widthPixels, int heightPixels) = 0;
    virtual int OverlayOrder() const { return 0; } // lower first
    // CPU time of the last DrawOverlay spent outside GL calls (building what is drawn), for the
    // renderer's figures; 0 when the pass does not measure it.
    virtual double OwnCpuMilliseconds() const { return 0; }
    // Called after the cover of a scene change was drawn, with its opacity (0 to 1) and the
    // words on it: what a pass shows on the cover itself (its caption).
    virtual void DrawOverCover(int /*widthPixels*/, int /*heightPixels*/, float /*coverAlpha*/,
                               const std::string& /*caption*/) {}
};

class RenderOverlays {
public:
    static void Add(OverlayPass* p) {
        List().push_back(p);
        std::stable_sort(List().begin(), List().end(), [](auto* a, auto* b) { return a->OverlayOrder() < b->OverlayOrder(); });
    }
    static void Remove(OverlayPass* p) { List().erase(std::remove(List().begin(), List().end(), p), List().end()); }
    static const std::vector<OverlayPass*>& All() { return List(); }

private:
    static std::vector<OverlayPass*>& List() {
        static std::vector<OverlayPass*> l;
        return l;
    }
};

} // namespace Tolvan::Platform
