/*
 * Holds the text of a single-line entry and edits it at its end, through typed characters and
 * Backspace. OnSelect opens an edit and EndEdit closes it; focused_ marks the time between, and
 * typing and keys are ignored outside it. Changes to the text go through Show before listeners are
 * called, so they find the label already up to date.
 */
#include "platform/ui/input_field.h"

#include <SDL2/SDL.h>

#include <cmath>

#include "platform/time.h"
#include "platform/ui/event_system.h"
#include "platform/ui/utf8.h"

namespace Tolvan::Platform::UI {

namespace {
constexpr float kBlinkPeriod = 1.06f;
bool Digit(char32_t c) { return c >= U'0' && c <= U'9'; }
} // namespace

// Judges one character against the text before it. For DecimalNumber, "-1.5" passes character by
// character, while a second point or a later minus is refused.
bool InputField::Accepts(char32_t c, const std::u32string& cur) const {
    if (c < 0x20 || c == 0x7F || c == 0xFFFD) return false; // control characters, line breaks, malformed bytes
    switch (contentType) {
    case ContentType::Alphanumeric: return Digit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    case ContentType::IntegerNumber: return Digit(c) || (c == U'-' && cur.empty());
    case ContentType::DecimalNumber:
        return Digit(c) || (c == U'-' && cur.empty()) || (c == U'.' && cur.find(U'.') == std::u32string::npos);
    default: return true;
    }
}

// Text set from code is not checked against contentType. Line breaks go before the cut, so with
// limit 3 "a\nbcd" becomes "abc".
void InputField::Assign(const std::string& text, bool notify) {
    std::vector<char32_t> cps = DecodeUtf8(text);
    std::erase_if(cps, [](char32_t c) { return c == U'\n' || c == U'\r'; });
    if (characterLimit > 0 && cps.size() > static_cast<size_t>(characterLimit)) cps.resize(characterLimit);
    std::string clean = EncodeUtf8(cps);
    const bool changed = clean != text_;
    text_ = std::move(clean);
    Show();
    if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetText(const std::string& text) { Assign(text, true); }
void InputField::SetTextWithoutNotify(const std::string& text) { Assign(text, false); }

void InputField::Show() {
    if (textComponent) {
        textComponent->text = text_;
        // The caret shows for the first 0.53 s of each 1.06 s period; setting blink_ to 0 makes it
        // visible at once.
        textComponent->SetCaretVisible(focused_ && std::fmod(blink_, kBlinkPeriod) < kBlinkPeriod * 0.5f);
    }
    if (placeholder) placeholder->SetEnabled(text_.empty() && !focused_);
}

void InputField::Start() { Show(); }

void InputField::Update() {
    Selectable::Update();
    if (focused_) blink_ += Clock().UnscaledDeltaTime();
    Show();
}

void InputField::OnSelect() {
    if (!IsInteractable()) return;
    focused_ = true;
    blink_ = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StartTextInput(); // the on-screen keyboard on phones
    Show();
}

namespace {
// A mark on any ancestor counts, since the field goes down with it.
bool BeingDestroyed(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->Parent())
        if (t->gameObject().MarkedForDestroy()) return true;
    return false;
}
} // namespace

void InputField::EndEdit() {
    if (!focused_) return;
    // Cleared before the listeners run, so a repeated call, such as a deselect following
    // OnDisable, returns early and onEndEdit is raised once per edit.
    focused_ = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
    Show();
    // A field torn down with its scene stops editing quietly: its listeners may be going too.
    if (!BeingDestroyed(gameObject())) onEndEdit.Invoke(text_);
}

void InputField::OnDeselect() { EndEdit(); }

void InputField::OnDisable() {
    // An inactive object gets no more events, so the edit ends here rather than through a deselect.
    EndEdit();
    // The selection is cleared only if it is still this field; another element's focus is left
    // alone.
    if (EventSystem* es = EventSystem::Current(GetWorld()); es && es->Selected() == &gameObject()) es->SetSelected(nullptr);
    Selectable::OnDisable();
}

void InputField::OnTextInput(std::string_view utf8) {
    if (!focused_ || !IsInteractable()) return;
    const std::vector<char32_t> have = DecodeUtf8(text_);
    std::u32string cur(have.begin(), have.end());
    bool added = false;
    for (char32_t c : DecodeUtf8(utf8)) {
        if (characterLimit > 0 && cur.size() >= static_cast<size_t>(characterLimit)) break;
        // A refused character is skipped and the rest still tried: typing ".5.2" after "1" in a
        // DecimalNumber field gives "1.52". Listeners hear of the whole batch once.
        if (!Accepts(c, cur)) continue;
        cur.push_back(c);
        added = true;
    }
    if (!added) return;
    text_ = EncodeUtf8(std::vector<char32_t>(cur.begin(), cur.end()));
    blink_ = 0;
    Show();
    onValueChanged.Invoke(text_);
}

void InputField::OnKeyDown(SDL_Keycode key) {
    if (!focused_) return;
    switch (key) {
    case SDLK_BACKSPACE:
        if (text_.empty() || !IsInteractable()) return;
        PopUtf8(text_);
        blink_ = 0;
        Show();
        onValueChanged.Invoke(text_);
        break;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_ESCAPE:
        // Going through the event system also drops the selection; EndEdit is called directly only
        // when this field is not the selected element.
        if (EventSystem* es = EventSystem::Current(GetWorld()); es && es->Selected() == &gameObject())
            es->SetSelected(nullptr);
        else
            EndEdit();
        break;
    default: break;
    }
}

} // namespace Tolvan::Platform::UI
