#pragma once
// A text label in the 3D world (a licence plate, a sign): the text is built into a model of small
// blocks, one per lit cell of a 5 x 7 dot font, and drawn by the MeshRenderer on the same object.
// Letters are upper-cased; characters the font lacks show as blanks.
#include <glm/glm.hpp>
#include <string>

#include "platform/component.h"

namespace Tolvan::Platform {

class TextMesh : public Component {
public:
    enum class Alignment : int { Left = 0, Center = 1, Right = 2 };

    std::string text;
    float characterSize = 0.02f; // metres per font cell
    float depth = 0.005f;        // thickness of the blocks along z; the text reads from -z
    glm::vec4 color{0.08f, 0.08f, 0.1f, 1};
    Alignment alignment = Alignment::Center;

    void Fields(FieldList& f) override {
        f("text", text)("characterSize", characterSize)("depth", depth)("color", color)("alignment", alignment);
    }

    // Shows `t` from now on (the model is rebuilt at once).
    void SetText(const std::string& t);
    const std::string& Text() const { return text; }
    // The address of the model now shown (tests and tools).
    const std::string& ModelAddress() const { return shown_; }

    void Awake() override { Rebuild(); }

    // The lit cells of a character, row by row from the top, five bits each (bit 4 is the left
    // column); all zero for characters the font lacks.
    static const uint8_t* Glyph(char c);

private:
    void Rebuild();
    std::string shown_;
};

} // namespace Tolvan::Platform
