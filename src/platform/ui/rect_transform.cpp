/*
 * Computes where an element lies from its anchors, pivot, offset and size delta. ComputePlacement
 * climbs to the root canvas, or to the screen when there is none, and PlaceIn applies one level at
 * a time on the way back down. Nothing is cached, so a changed parent shows in the next query, and
 * each query costs a walk up the parents.
 */
#include "platform/ui/rect_transform.h"

#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/screen.h"
#include "platform/ui/canvas.h"

namespace Tolvan::Platform::UI {

void RectTransform::Awake() {
    if (gameObject().Layer() == Layers::Default) gameObject().SetLayer(Layers::UI);
}

RectTransform* RectTransform::ParentRect() const {
    // Ancestors without a RectTransform are passed over, so their scale has no part in the
    // placement.
    for (Transform* t = transform().Parent(); t; t = t->Parent())
        if (auto* rt = t->gameObject().GetComponent<RectTransform>()) return rt;
    return nullptr;
}

Canvas* RectTransform::RootCanvas() const {
    Canvas* found = nullptr;
    // The walk goes on after a match, so with nested canvases the outermost one wins.
    for (const Transform* t = &transform(); t; t = t->Parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>()) found = c;
    return found;
}

RectTransform::Placement RectTransform::PlaceIn(const Placement& parent) const {
    const glm::vec2 pmin = parent.rect.min, psize = parent.rect.Size();
    const glm::vec2 aMin = pmin + anchorMin * psize;
    const glm::vec2 aMax = pmin + anchorMax * psize;
    const glm::vec2 size = (aMax - aMin) + sizeDelta;
    const glm::vec2 pivotPos = aMin + (aMax - aMin) * pivot + anchoredPosition;
    const glm::vec3 s = transform().LocalScale();
    Placement p;
    // The rectangle stays unscaled with the pivot at its origin; scale enters only through the
    // map, which is why it acts about the pivot. For a parent spanning -200 to 200, anchors 0 to
    // 1, a sizeDelta of -20 and a centred pivot, the result spans -190 to 190.
    p.rect = {-pivot * size, (glm::vec2(1) - pivot) * size};
    p.map.offset = parent.map.Apply(pivotPos);
    p.map.scale = parent.map.scale * glm::vec2(s.x, s.y);
    return p;
}

RectTransform::Placement RectTransform::ComputePlacement() const {
    // A root canvas fixes its own rectangle; every other element is placed in its parent's.
    if (auto* c = gameObject().GetComponent<Canvas>(); c && c->IsRoot()) return c->RootPlacement();
    if (RectTransform* parent = ParentRect()) return PlaceIn(parent->ComputePlacement());
    Placement screen; // outside any canvas: the screen itself, one unit a pixel
    screen.rect = {glm::vec2(0), glm::vec2(Screen::Width(), Screen::Height())};
    return PlaceIn(screen);
}

UIRect RectTransform::ToScreen(const Placement& p, float screenHeight) {
    const glm::vec2 a = p.map.Apply(p.rect.min), b = p.map.Apply(p.rect.max);
    // Flipping y swaps top and bottom: on a screen 600 high, 500 to 550 from the bottom becomes
    // 100 to 50 from the top.
    return UIRect::FromCorners({a.x, screenHeight - a.y}, {b.x, screenHeight - b.y});
}

UIRect RectTransform::Rect() const { return ComputePlacement().rect; }

UIRect RectTransform::ScreenRect() const {
    if (!RootCanvas()) return {};
    return ToScreen(ComputePlacement(), static_cast<float>(Screen::Height()));
}

glm::vec2 RectTransform::ScreenToLocal(glm::vec2 screenPixels) const {
    const Placement p = ComputePlacement();
    return p.map.Inverse({screenPixels.x, static_cast<float>(Screen::Height()) - screenPixels.y});
}

void RectTransform::Stretch(glm::vec2 insetMin, glm::vec2 insetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    // Insets of 10 and 30 with a centred pivot give a sizeDelta of -40 and a position of -10. The
    // pivot is read here, so set it before calling.
    sizeDelta = -(insetMin + insetMax);
    // With the anchors at the parent's corners, the pivot must land at min + insetMin + pivot * size.
    anchoredPosition = insetMin * (glm::vec2(1) - pivot) - insetMax * pivot;
}

void RectTransform::Place(glm::vec2 anchor, glm::vec2 pivotAt, glm::vec2 position, glm::vec2 size) {
    anchorMin = anchorMax = anchor;
    pivot = pivotAt;
    anchoredPosition = position;
    sizeDelta = size;
}

// The difference is added because sizeDelta excludes the anchor span: with a span of 200 and a
// sizeDelta of -20 the height is 180, and asking for 150 makes it -50.
void RectTransform::SetHeight(float h) { sizeDelta.y += h - Rect().Height(); }
void RectTransform::SetWidth(float w) { sizeDelta.x += w - Rect().Width(); }

} // namespace Tolvan::Platform::UI
