#pragma once
// An image asset (an icon, a UI picture): an image file under assets/ and a tint.
#include <glm/glm.hpp>
#include <string>

#include "platform/asset.h"

namespace Tolvan::Platform {

class Sprite : public Asset {
public:
    std::string image; // path under assets/, empty for a plain quad
    glm::vec4 color{1, 1, 1, 1};
    void Fields(FieldList& f) override { f("image", image)("color", color); }
};

} // namespace Tolvan::Platform
