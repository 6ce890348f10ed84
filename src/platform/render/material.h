#pragma once
// A material: how a mesh is coloured. A shared data asset (content type "Material"), so many
// renderers can share one; a renderer that changes its own look takes a private copy first.
#include <glm/glm.hpp>
#include <memory>
#include <string>

#include "platform/asset.h"

namespace Tolvan::Platform {

class Material : public Asset {
public:
    glm::vec4 color{1};         // alpha below 1 draws the mesh blended, after the opaque ones
    bool overrideColor = false; // true: the whole mesh takes `color`; false: `color` tints the part colours
    std::string texture;        // optional image (PNG, JPEG) under the asset folder, mapped by the parts' UVs

    void Fields(FieldList& f) override { f("color", color)("overrideColor", overrideColor)("texture", texture); }

    bool IsTransparent() const { return color.a < 0.999f; }
    std::shared_ptr<Material> Clone() const;
};

} // namespace Tolvan::Platform
