/*
 * Lays out the root canvases and flattens their objects into a list of graphics in draw order,
 * which hit tests read from the back. Collect runs LayoutAll first, because Visit works out
 * placements from rectangles that the layout groups may have changed. Visit hands placement, group
 * effect and clip down the hierarchy by value, so what an object changes reaches its children but
 * not its siblings. Nothing is kept between calls, so each HitsAt pays for a full layout and walk.
 */
#include "platform/ui/ui_tree.h"

#include <algorithm>

#include "platform/game_object.h"
#include "platform/screen.h"
#include "platform/ui/canvas.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/rect_mask.h"

namespace Tolvan::Platform::UI {

namespace {

// A rectangle places its object even when disabled (as RectTransform::ScreenRect does); the other
// kinds take part only while enabled.
UIComponent* AsUI(Component* c) {
    // A component marked for destruction stops taking part at once, before it is removed.
    if (c->MarkedForDestroyComponent()) return nullptr;
    auto* u = dynamic_cast<UIComponent*>(c);
    return u && (u->Enabled() || u->UIKind() == UIComponent::Kind::Rect) ? u : nullptr;
}

// Pairs each active layout group with its depth below the root canvas, which LayoutAll sorts by.
// An inactive object leaves out its whole subtree.
void CollectGroups(GameObject& go, int depth, std::vector<std::pair<int, LayoutGroup*>>& out) {
    if (!go.ActiveInHierarchy()) return;
    for (auto& c : go.Components())
        if (UIComponent* u = AsUI(c.get()); u && u->UIKind() == UIComponent::Kind::Layout)
            out.emplace_back(depth, static_cast<LayoutGroup*>(u));
    for (Transform* t : go.transform().Children()) CollectGroups(t->gameObject(), depth + 1, out);
}

struct WalkState {
    RectTransform::Placement placement;
    CanvasGroup::Effect group;
    bool clipped = false;
    // Has a meaning only while clipped is set.
    UIRect clip;
};

void Visit(GameObject& go, const WalkState& parent, Canvas* root, float screenH, std::vector<UIElement>& out) {
    if (!go.ActiveInHierarchy()) return;
    WalkState s = parent;
    // One pass over the components sorts them out; the rectangle places the object before the rest.
    RectTransform* rt = nullptr;
    // Room for 16 components besides rectangles; further ones on the same object take no part in
    // the walk.
    UIComponent* found[16];
    size_t n = 0;
    for (auto& c : go.Components()) {
        UIComponent* u = AsUI(c.get());
        if (!u) continue;
        if (u->UIKind() == UIComponent::Kind::Rect) {
            if (!rt) rt = static_cast<RectTransform*>(u);
        } else if (n < std::size(found)) {
            found[n++] = u;
        }
    }
    // The root canvas's own object takes its placement from the canvas. An object without a
    // rectangle keeps the placement handed down to it.
    if (rt) s.placement = (root && &root->gameObject() == &go) ? root->RootPlacement() : rt->PlaceIn(parent.placement);
    const UIRect screenRect = RectTransform::ToScreen(s.placement, screenH);
    const size_t firstGraphic = out.size();
    for (size_t i = 0; i < n; ++i) {
        UIComponent* comp = found[i];
        if (comp->UIKind() == UIComponent::Kind::Group) {
            auto* g = static_cast<CanvasGroup*>(comp);
            CanvasGroup::Effect e{std::clamp(g->alpha, 0.0f, 1.0f), g->interactable, g->blocksRaycasts};
            // Effects combine down the tree: alpha 0.8 under a parent at 0.5 gives 0.4, and a
            // group that blocks no raycasts turns them off for everything below. With
            // ignoreParentGroups the group's own values start afresh.
            if (!g->ignoreParentGroups) {
                e.alpha *= s.group.alpha;
                e.interactable = e.interactable && s.group.interactable;
                e.blocksRaycasts = e.blocksRaycasts && s.group.blocksRaycasts;
            }
            s.group = e;
        } else if (comp->UIKind() == UIComponent::Kind::Mask) {
            // Nested masks narrow the clip, so a graphic shows only where all of them overlap.
            s.clip = s.clipped ? s.clip.Intersect(screenRect) : screenRect;
            s.clipped = true;
        } else if (comp->UIKind() == UIComponent::Kind::Graphic) {
            UIElement e;
            e.graphic = static_cast<Graphic*>(comp);
            out.push_back(e);
        }
    }
    // Groups and masks on the object itself apply to its own graphics too, whatever the component order.
    for (size_t i = firstGraphic; i < out.size(); ++i) {
        UIElement& e = out[i];
        e.screenRect = screenRect;
        e.map = s.placement.map;
        e.alpha = s.group.alpha;
        e.blocksRaycasts = s.group.blocksRaycasts;
        e.clipped = s.clipped;
        e.clip = s.clip;
    }
    // Children are listed after their parent's graphics and so draw on top of them.
    for (Transform* t : go.transform().Children()) Visit(t->gameObject(), s, root, screenH, out);
}

} // namespace

void UITree::LayoutAll(const World& world) {
    std::vector<std::pair<int, LayoutGroup*>> groups;
    for (Canvas* c : Canvas::RootsInDrawOrder(world)) {
        c->ArrangeForScreen();
        CollectGroups(c->gameObject(), 0, groups);
    }
    if (groups.empty()) return;
    // Depths 0, 1 and 2 run as 2, 1, 0 and then in reverse as 0, 1, 2. A parent that follows its
    // children's sizes needs those first, and the children can be placed only once the parent has
    // its own size.
    std::stable_sort(groups.begin(), groups.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [d, g] : groups) g->LayOut(); // sizes that follow the children, innermost first
    for (auto it = groups.rbegin(); it != groups.rend(); ++it) it->second->LayOut(); // then positions from the top
}

void UITree::Collect(const World& world, std::vector<UIElement>& out) {
    out.clear();
    LayoutAll(world);
    const float h = static_cast<float>(Screen::Height());
    for (Canvas* c : Canvas::RootsInDrawOrder(world)) {
        WalkState root;
        Visit(c->gameObject(), root, c, h, out);
    }
}

std::vector<GameObject*> UITree::HitsAt(const World& world, glm::vec2 p) {
    std::vector<UIElement> elements;
    Collect(world, elements);
    std::vector<GameObject*> hits;
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const UIElement& e = *it;
        if (!e.graphic->raycastTarget || !e.blocksRaycasts) continue;
        if (!e.screenRect.Contains(p)) continue;
        if (e.clipped && !e.clip.Contains(p)) continue;
        GameObject* obj = &e.graphic->gameObject();
        // Visit lists all graphics of an object before it goes on to the children, so they are
        // neighbours here and a comparison with the last hit is enough.
        if (hits.empty() || hits.back() != obj) hits.push_back(obj); // one entry for an object with two graphics

    }
    return hits;
}

} // namespace Tolvan::Platform::UI
