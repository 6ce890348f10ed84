#pragma once
// A text label drawn with the UI font: size in canvas units, alignment in its rectangle, word wrap
// and explicit line breaks, line spacing, and a shadow or outline for readability over the road.
#include <string>
#include <vector>

#include "platform/ui/graphic.h"

namespace Tolvan::Platform::UI {

class Font;

class Text : public Graphic {
public:
    enum class Effect : int { None = 0, Shadow = 1, Outline = 2 };

    std::string text;
    float fontSize = 32; // canvas units, the font's pixel height at a scale factor of 1
    bool bold = false;
    TextAnchor alignment = TextAnchor::UpperLeft;
    float lineSpacing = 1;
    bool wrap = true; // break lines at the rectangle's width
    Effect effect = Effect::None;
    glm::vec4 effectColor{0, 0, 0, 1};
    glm::vec2 effectDistance{2, -2}; // canvas units, y up: (2, -2) casts the shadow down and right

    Text() { raycastTarget = false; } // labels let presses through to what is under them

    void Fields(FieldList& f) override {
        Graphic::Fields(f);
        f("text", text)("fontSize", fontSize)("bold", bold)("alignment", alignment)("lineSpacing", lineSpacing)(
            "wrap", wrap)("effect", effect)("effectColor", effectColor)("effectDistance", effectDistance);
    }

    void Populate(UIDrawContext& ctx) override;

    // A caret after the last character (drawn by input fields while they are being edited).
    void SetCaretVisible(bool v) { caretVisible_ = v; }
    bool CaretVisible() const { return caretVisible_; }

    // Lines of `text` as laid out at a pixel size in a box `maxWidth` pixels wide (wrap on).
    struct Line {
        size_t begin = 0, end = 0; // code point indices
        float width = 0;           // pixels, trailing spaces left out
    };
    static std::vector<Line> BreakLines(const Font& font, const std::u32string& cps, float pixelSize,
                                        float maxWidth);

private:
    bool caretVisible_ = false;
};

} // namespace Tolvan::Platform::UI
