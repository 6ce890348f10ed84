#pragma once
// Layout groups place their active children one after another: top to bottom (vertical) or left to
// right (horizontal), with padding, spacing and alignment, and can size themselves to their children
// (a list that grows with its rows). A `LayoutElement` gives a child its preferred size or leaves it out.
#include "platform/component.h"
#include "platform/ui/rect_transform.h"

namespace Tolvan::Platform::UI {

class LayoutElement : public Component {
public:
    float preferredWidth = -1;  // < 0: the child's own width
    float preferredHeight = -1; // < 0: the child's own height
    bool ignoreLayout = false;
    void Fields(FieldList& f) override {
        f("preferredWidth", preferredWidth)("preferredHeight", preferredHeight)("ignoreLayout", ignoreLayout);
    }
};

// Insets inside a group's rectangle, canvas units.
struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
    void Fields(FieldList& f) { f("left", left)("right", right)("top", top)("bottom", bottom); }
};

class LayoutGroup : public UIComponent {
public:
    Kind UIKind() const override { return Kind::Layout; }
    Padding padding;
    float spacing = 0;
    TextAnchor childAlignment = TextAnchor::UpperLeft;
    // Sizes set by the group, per axis; "main" is the axis the children follow one another on.
    bool childControlWidth = true;
    bool childControlHeight = false;
    bool childForceExpandWidth = true;   // a controlled size fills the free space of its axis
    bool childForceExpandHeight = false;
    bool fitToContents = false;          // the group's own size along the main axis follows the children

    void Fields(FieldList& f) override {
        f("padding", padding)("spacing", spacing)("childAlignment", childAlignment)("childControlWidth",
                                                                                   childControlWidth)(
            "childControlHeight", childControlHeight)("childForceExpandWidth", childForceExpandWidth)(
            "childForceExpandHeight", childForceExpandHeight)("fitToContents", fitToContents);
    }

    // Places the children now (the UI does this before every hit test and every drawing).
    void LayOut();
    virtual bool IsVertical() const = 0;
};

class VerticalLayoutGroup : public LayoutGroup {
public:
    bool IsVertical() const override { return true; }
};

class HorizontalLayoutGroup : public LayoutGroup {
public:
    HorizontalLayoutGroup() {
        childControlWidth = false;
        childControlHeight = true;
        childForceExpandWidth = false;
        childForceExpandHeight = true;
    }
    bool IsVertical() const override { return false; }
};

} // namespace Tolvan::Platform::UI
