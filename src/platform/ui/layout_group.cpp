/*
 * Arranges a group's children in a row or a column by rewriting their rectangles. One pass
 * collects the children with their sizes, optionally fits the group to them, hands out spare
 * space, then writes anchors, size and position. Both directions share the code by indexing
 * vectors with the main and cross axis, 0 for x and 1 for y.
 */
#include "platform/ui/layout_group.h"

#include <algorithm>
#include <vector>

#include "platform/game_object.h"

namespace Tolvan::Platform::UI {

void LayoutGroup::LayOut() {
    RectTransform* self = gameObject().GetComponent<RectTransform>();
    if (!self) return;
    const bool vertical = IsVertical();
    const int m = vertical ? 1 : 0; // main axis index
    const int c = 1 - m;

    struct Child {
        RectTransform* rt;
        glm::vec2 size;
    };
    // A child's size follows from the group's alone: its anchors' share of it plus its size delta.
    const glm::vec2 groupSize = self->Rect().Size();
    std::vector<Child> children;
    for (Transform* t : transform().Children()) {
        GameObject& go = t->gameObject();
        if (!go.ActiveSelf()) continue;
        auto* rt = go.GetComponent<RectTransform>();
        if (!rt) continue;
        auto* le = go.GetComponent<LayoutElement>();
        if (le && le->Enabled() && le->ignoreLayout) continue;
        // Anchors 0 to 1 in a group 200 wide with a sizeDelta of -20 give 180. Once placed, a
        // child has coinciding anchors, so its sizeDelta alone is its size in the next pass.
        glm::vec2 size = (rt->anchorMax - rt->anchorMin) * groupSize + rt->sizeDelta;
        if (le && le->Enabled()) {
            if (le->preferredWidth >= 0) size.x = le->preferredWidth;
            if (le->preferredHeight >= 0) size.y = le->preferredHeight;
        }
        children.push_back({rt, size});
    }

    const glm::vec2 padMin(padding.left, padding.top); // from the top-left corner, x right and y down
    const glm::vec2 padSum(padding.left + padding.right, padding.top + padding.bottom);
    const bool control[2] = {childControlWidth, childControlHeight};
    const bool expand[2] = {childForceExpandWidth, childForceExpandHeight};
    const float gaps = children.empty() ? 0 : spacing * static_cast<float>(children.size() - 1);

    auto contentMain = [&] {
        float sum = gaps;
        for (auto& ch : children) sum += ch.size[m];
        return sum;
    };
    glm::vec2 size = groupSize;
    if (fitToContents) {
        size[m] = contentMain() + padSum[m];
        // Adding the difference works for any anchors, because their span stays the same: content
        // of 100 plus padding of 20 in a group 90 high adds 30.
        self->sizeDelta[m] += size[m] - groupSize[m];
    }
    const glm::vec2 inner = glm::max(size - padSum, glm::vec2(0));

    if (control[m] && expand[m] && !children.empty()) {
        // With 300 inside and three children taking 240, each grows by 20. Children that already
        // overflow are not shrunk.
        const float spare = inner[m] - contentMain();
        if (spare > 0)
            for (auto& ch : children) ch.size[m] += spare / static_cast<float>(children.size());
    }
    for (auto& ch : children)
        if (control[c] && expand[c]) ch.size[c] = inner[c];

    const float align[2] = {HorizontalFactor(childAlignment), VerticalFactor(childAlignment)};
    // Content longer than the inner space starts at the padding and runs past the far end,
    // whatever the alignment.
    float pos = padMin[m] + std::max(0.0f, inner[m] - contentMain()) * align[m];
    for (auto& ch : children) {
        glm::vec2 at; // the child's top-left corner from the group's top-left, x right and y down
        at[m] = pos;
        at[c] = padMin[c] + (inner[c] - ch.size[c]) * align[c];
        pos += ch.size[m] + spacing;
        RectTransform& r = *ch.rt;
        r.anchorMin = r.anchorMax = {0, 1};
        r.sizeDelta = ch.size;
        // The position is that of the pivot, y up from the top-left anchor: a 40 by 20 child at
        // (10, 30) with a centred pivot gets (30, -40).
        r.anchoredPosition = {at.x + r.pivot.x * ch.size.x, -(at.y + (1 - r.pivot.y) * ch.size.y)};
    }
}

} // namespace Tolvan::Platform::UI
