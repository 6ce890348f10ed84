#pragma once
// Clips everything under its element to the element's rectangle, for drawing and for hit tests
// (the viewport of a scroll view).
#include "platform/ui/ui_component.h"

namespace Tolvan::Platform::UI {

class RectMask : public UIComponent {
public:
    Kind UIKind() const override { return Kind::Mask; }
};

} // namespace Tolvan::Platform::UI
