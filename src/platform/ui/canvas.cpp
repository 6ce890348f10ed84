/*
 * Derives a canvas's scale, size and root placement from the screen, and keeps a per-world list of
 * enabled canvases that OnEnable and OnDisable maintain and RootsInDrawOrder filters and sorts
 * into a fresh vector. Scale and size are worked out from the current Screen values on every call,
 * so a resize needs no invalidation; only the last portrait or landscape arrangement is
 * remembered. CanvasGroup::Of likewise walks up the parents on each call instead of caching.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/game_object.h"
#include "platform/screen.h"
#include "platform/ui/portrait_rect.h"
#include "platform/world.h"

namespace Tolvan::Platform::UI {

namespace {
// The enabled canvases of one world, in the order they were enabled.
struct EnabledCanvases {
    std::vector<Canvas*> list;
};
} // namespace

void Canvas::Awake() {
    if (!gameObject().GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() { GetSubsystem<EnabledCanvases>().list.push_back(this); }

void Canvas::OnDisable() {
    auto& l = GetSubsystem<EnabledCanvases>().list;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

bool Canvas::IsRoot() const {
    for (Transform* t = transform().Parent(); t; t = t->Parent())
        if (t->gameObject().GetComponent<Canvas>()) return false;
    return true;
}

bool Canvas::PortraitScreen() { return Screen::Height() > Screen::Width(); }

void Canvas::ArrangeForScreen() {
    const bool portrait = PortraitScreen();
    // The field starts at -1, which matches neither shape, so the first call arranges. After that
    // only a change of shape does; a square screen counts as landscape.
    if (arrangedFor_ == static_cast<int>(portrait)) return;
    arrangedFor_ = static_cast<int>(portrait);
    std::vector<PortraitRect*> elements;
    gameObject().GetComponentsInChildren(elements, true);
    for (PortraitRect* e : elements) e->Arrange(portrait);
}

glm::vec2 Canvas::Reference() const {
    if (PortraitScreen() && portraitReferenceResolution.x > 0 && portraitReferenceResolution.y > 0) return portraitReferenceResolution;
    return referenceResolution;
}

float Canvas::ScaleFactor() const {
    if (scaleMode == ScaleMode::ConstantPixelSize) return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
    const float w = static_cast<float>(Screen::Width()), h = static_cast<float>(Screen::Height());
    const glm::vec2 reference = Reference();
    // A zero size would make the scale 0 or infinite, and Size() divides by it.
    if (w <= 0 || h <= 0 || reference.x <= 0 || reference.y <= 0) return 1;
    const float sx = w / reference.x, sy = h / reference.y;
    // With reference 1920x1080 on a 1280x1024 screen, sx is 0.667 and sy 0.948. Expand takes 0.667
    // (canvas 1920x1536), Shrink 0.948 (canvas 1350x1080).
    if (screenMatchMode == ScreenMatchMode::Expand) return std::min(sx, sy);
    if (screenMatchMode == ScreenMatchMode::Shrink) return std::max(sx, sy);
    // Blend in log space so that halving one side and doubling the other cancel out.
    const float m = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float lw = std::log2(w / reference.x), lh = std::log2(h / reference.y);
    // With ratios 2 and 0.5 and m = 0.5 the logs are 1 and -1, so the scale is 1; a linear blend
    // would give 1.25.
    return std::exp2(lw + (lh - lw) * m);
}

glm::vec2 Canvas::Size() const {
    return glm::vec2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())) / ScaleFactor();
}

RectTransform::Placement Canvas::RootPlacement() const {
    const float s = ScaleFactor();
    const glm::vec2 size = Size();
    glm::vec2 pivot(0.5f);
    if (auto* rt = gameObject().GetComponent<RectTransform>()) pivot = rt->pivot;
    RectTransform::Placement p;
    // The pivot is the origin of the rectangle. For a 1920x1080 canvas with a centred pivot it
    // runs from (-960, -540) to (960, 540), and the offset below moves its lower corner to pixel
    // 0.
    p.rect = {-pivot * size, (glm::vec2(1) - pivot) * size};
    p.map.scale = glm::vec2(s);
    p.map.offset = pivot * size * s;
    return p;
}

std::vector<Canvas*> Canvas::RootsInDrawOrder(const World& world) {
    std::vector<Canvas*> roots;
    if (const auto* enabled = world.TryGetSubsystem<EnabledCanvases>())
        for (Canvas* c : enabled->list)
            if (c->IsRoot()) roots.push_back(c);
    std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        // The list is in enabling order, so without this tie-break switching a canvas off and on
        // would change its place among equals.
        return a->InstanceId() < b->InstanceId();
    });
    return roots;
}

CanvasGroup::Effect CanvasGroup::Of(const GameObject& obj) {
    Effect e;
    for (const Transform* t = &obj.transform(); t; t = t->Parent()) {
        bool stop = false;
        for (auto& c : t->gameObject().Components()) {
            auto* g = dynamic_cast<CanvasGroup*>(c.get());
            if (!g || !g->Enabled() || g->MarkedForDestroyComponent()) continue;
            e.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
            e.interactable = e.interactable && g->interactable;
            e.blocksRaycasts = e.blocksRaycasts && g->blocksRaycasts;
            // Only noted here, so that other groups on the same object still count before the walk
            // ends.
            stop = stop || g->ignoreParentGroups;
        }
        if (stop) break;
    }
    return e;
}

} // namespace Tolvan::Platform::UI
