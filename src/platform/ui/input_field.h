#pragma once
// A single-line text entry: a press gives it the keyboard focus (SDL text input when there is a
// window; tests feed text through the event system); typed characters are checked against the content
// type and the character limit; Backspace deletes, Return or a press elsewhere ends the edit.
#include <string>

#include "platform/hook.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"

namespace Tolvan::Platform::UI {

class InputField : public Selectable, public ISelectHandler, public ITextInputHandler {
public:
    enum class ContentType : int {
        Standard = 0,      // any printable character
        Alphanumeric = 1,  // A-Z, a-z, 0-9
        IntegerNumber = 2, // digits, a leading minus
        DecimalNumber = 3, // digits, one point, a leading minus
    };

    Text* textComponent = nullptr; // shows the text
    Graphic* placeholder = nullptr; // shown while the text is empty
    int characterLimit = 0;         // in characters (code points); 0: no limit
    ContentType contentType = ContentType::Standard;
    Hook<std::string> onValueChanged; // after every change of the text
    Hook<std::string> onEndEdit;      // when the edit ends

    void Fields(FieldList& f) override {
        Selectable::Fields(f);
        f("textComponent", textComponent)("placeholder", placeholder)("characterLimit", characterLimit)(
            "contentType", contentType)("text", text_)("onValueChanged", onValueChanged)("onEndEdit", onEndEdit);
    }

    const std::string& GetText() const { return text_; }
    // Sets the text (cut to the limit, line breaks removed); raises onValueChanged when it changed.
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text);
    bool IsFocused() const { return focused_; }

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnSelect() override;
    void OnDeselect() override;
    void OnTextInput(std::string_view utf8) override;
    void OnKeyDown(SDL_Keycode key) override;

private:
    bool Accepts(char32_t c, const std::u32string& current) const;
    void Assign(const std::string& text, bool notify);
    void Show();
    void EndEdit();
    std::string text_;
    bool focused_ = false;
    float blink_ = 0;
};

} // namespace Tolvan::Platform::UI
