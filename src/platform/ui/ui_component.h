#pragma once
// The common base of the components the UI's tree walk looks for (rectangles, groups, masks,
// graphics, layout groups): one cast and a tag tell them apart, instead of a cast per kind.
#include <cstdint>

#include "platform/component.h"

namespace Tolvan::Platform::UI {

class UIComponent : public Component {
public:
    enum class Kind : uint8_t { Rect, Group, Mask, Graphic, Layout };
    virtual Kind UIKind() const = 0;
};

} // namespace Tolvan::Platform::UI
