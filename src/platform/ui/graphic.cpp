/*
 * Turns an image into triangles for the draw list. Populate combines the colours, leaves early
 * when nothing would show, then trims the rectangle and texture coordinates together for a
 * straight fill or passes a radial one to AddRadialFill, which builds a fan around the centre.
 */
#include "platform/ui/graphic.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"

namespace Tolvan::Platform::UI {

// std::clamp would let NaN through, as its comparisons are all false.
void Image::SetFillAmount(float v) { fillAmount_ = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

namespace {

// A point of the unit square [-1, 1]^2 (y up) on its border in direction `degrees`.
glm::vec2 SquarePoint(float degrees) {
    const float a = glm::radians(degrees);
    glm::vec2 v(std::cos(a), std::sin(a));
    // Dividing by the larger component pushes the circle point out to the square: 45 degrees gives
    // (1, 1), 30 degrees about (1, 0.58).
    return v / std::max(std::abs(v.x), std::abs(v.y));
}

void AddRadialFill(UIDrawList& list, const UIRect& r, float fill, int origin, bool clockwise, glm::vec4 c) {
    static constexpr float kStart[4] = {270, 0, 90, 180}; // bottom, right, top, left
    const float start = kStart[std::clamp(origin, 0, 3)];
    const float dir = clockwise ? -1.0f : 1.0f;
    const float sweep = fill * 360.0f;
    // The border points in sweep order: start, the corners passed, end.
    float steps[6];
    int n = 0;
    steps[n++] = 0;
    float corners[4];
    int nc = 0;
    for (float corner : {45.0f, 135.0f, 225.0f, 315.0f}) {
        // Degrees from the start to this corner along the sweep; 720 keeps the fmod argument
        // positive. Starting at the bottom (270) clockwise, corner 225 gives 45 and corner 315
        // gives 315, so a quarter fill (sweep 90) passes just the first.
        float t = std::fmod((corner - start) * dir + 720.0f, 360.0f);
        if (t > 0 && t < sweep) corners[nc++] = t;
    }
    for (int i = 1; i < nc; ++i) // at most four: an insertion sort
        for (int j = i; j > 0 && corners[j] < corners[j - 1]; --j) std::swap(corners[j], corners[j - 1]);
    // Without these points a triangle would cut straight across a corner of the image.
    for (int i = 0; i < nc; ++i) steps[n++] = corners[i];
    steps[n++] = sweep;

    auto toScreen = [&](glm::vec2 q, glm::vec2& uv) {
        const glm::vec2 u = (q + glm::vec2(1)) * 0.5f; // 0..1, y up
        uv = {u.x, 1 - u.y};
        return glm::vec2(r.min.x + u.x * r.Width(), r.max.y - u.y * r.Height());
    };
    glm::vec2 uv;
    const glm::vec2 centre = toScreen(glm::vec2(0), uv);
    const uint32_t ci = list.AddVertex(centre, uv, c);
    uint32_t prev = 0;
    for (int i = 0; i < n; ++i) {
        const glm::vec2 p = toScreen(SquarePoint(start + dir * steps[i]), uv);
        const uint32_t vi = list.AddVertex(p, uv, c);
        if (i > 0) list.AddTriangle(ci, prev, vi);
        prev = vi;
    }
}

} // namespace

void Image::Populate(UIDrawContext& ctx) {
    glm::vec4 c = DrawColor();
    UITextureRef tex;
    if (sprite) {
        c *= sprite->color;
        if (!sprite->image.empty()) {
            tex.kind = UITextureRef::Kind::ImageFile;
            tex.path = sprite->image;
        }
    }
    c.a *= ctx.alpha;
    if (c.a <= 0) return;
    UIRect r = ctx.screenRect;
    if (r.Empty()) return;
    const float fill = type == Type::Filled ? std::clamp(fillAmount_, 0.0f, 1.0f) : 1.0f;
    if (fill <= 0) return;
    ctx.list.Use(tex, ctx.clip);
    glm::vec2 uvMin(0), uvMax(1);
    if (type == Type::Filled && fill < 1) {
        switch (fillMethod) {
        case FillMethod::Horizontal:
            // For x from 100 to 300 and fill 0.25, the left edge moves to 250 and uvMin.x to 0.75,
            // so the image is cropped rather than squeezed.
            if (fillOrigin == 1) {
                r.min.x = r.max.x - r.Width() * fill;
                uvMin.x = 1 - fill;
            } else {
                r.max.x = r.min.x + r.Width() * fill;
                uvMax.x = fill;
            }
            break;
        case FillMethod::Vertical:
            if (fillOrigin == 1) { // from the top edge down
                r.max.y = r.min.y + r.Height() * fill;
                uvMax.y = fill;
            } else {
                // Screen y grows downwards, so a fill from the bottom keeps max.y and moves min.y.
                r.min.y = r.max.y - r.Height() * fill;
                uvMin.y = 1 - fill;
            }
            break;
        case FillMethod::Radial360: AddRadialFill(ctx.list, r, fill, fillOrigin, fillClockwise, c); return;
        }
    }
    ctx.list.AddQuad(r, uvMin, uvMax, c);
}

} // namespace Tolvan::Platform::UI
