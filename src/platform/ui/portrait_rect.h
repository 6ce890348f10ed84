#pragma once
// An element placed differently on a screen held upright: it keeps the rectangle it was authored
// with (`landscape`) and a second one (`portrait`) that it takes while the screen is taller than
// wide. Its root canvas puts the one that fits in place whenever the screen turns, for inactive
// elements too, so that a panel shown later is already arranged; an element enabled later takes
// its shape's rectangle at once. Code that moves such an element loses the move when the screen turns.
#include "platform/component.h"
#include "platform/ui/rect_transform.h"

namespace Tolvan::Platform::UI {

class PortraitRect : public Component {
public:
    // The RectTransform fields of one arrangement.
    struct Values {
        glm::vec2 anchorMin{0.5f, 0.5f};
        glm::vec2 anchorMax{0.5f, 0.5f};
        glm::vec2 pivot{0.5f, 0.5f};
        glm::vec2 anchoredPosition{0, 0};
        glm::vec2 sizeDelta{100, 100};
        void Fields(FieldList& f) {
            f("anchorMin", anchorMin)("anchorMax", anchorMax)("pivot", pivot)("anchoredPosition", anchoredPosition)(
                "sizeDelta", sizeDelta);
        }
    };
    Values landscape;
    Values portrait;

    void Fields(FieldList& f) override { f("landscape", landscape)("portrait", portrait); }
    void OnEnable() override;

    // Puts the rectangle for a screen of this shape on the element's RectTransform.
    void Arrange(bool portraitScreen);
};

} // namespace Tolvan::Platform::UI
