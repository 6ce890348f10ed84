/*
 * Appends vertices and indices to shared arrays and records which index range uses which texture
 * and clip. Use must come before any triangle, because triangles are counted on the last batch.
 */
#include "platform/ui/ui_draw_list.h"

namespace Tolvan::Platform::UI {

// Batches that received no triangles are dropped first, so switching away and back without drawing
// resumes the earlier batch.
void UIDrawList::Use(const UITextureRef& texture, const UIRect* clip) {
    while (!batches.empty() && batches.back().indexCount == 0) batches.pop_back();
    if (!batches.empty()) {
        const UIBatch& b = batches.back();
        const bool sameClip = b.clipped == (clip != nullptr) &&
                              (!clip || (b.clip.min == clip->min && b.clip.max == clip->max));
        if (b.texture == texture && sameClip) return;
    }
    UIBatch b;
    b.texture = texture;
    b.clipped = clip != nullptr;
    if (clip) b.clip = *clip;
    b.firstIndex = static_cast<uint32_t>(indices.size());
    batches.push_back(std::move(b));
}

void UIDrawList::AddQuad(const UIRect& r, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color) {
    // uv.y follows the screen: uvMin at the top edge.
    const uint32_t a = AddVertex(r.min, uvMin, color);
    const uint32_t b = AddVertex({r.max.x, r.min.y}, {uvMax.x, uvMin.y}, color);
    const uint32_t c = AddVertex(r.max, uvMax, color);
    const uint32_t d = AddVertex({r.min.x, r.max.y}, {uvMin.x, uvMax.y}, color);
    // Both triangles share the a-c diagonal, so a quad takes four vertices and six indices.
    AddTriangle(a, b, c);
    AddTriangle(a, c, d);
}

} // namespace Tolvan::Platform::UI
