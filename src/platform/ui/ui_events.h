#pragma once
// Pointer events of the user interface and the small interfaces a component implements to receive
// them. The event system sends each event to the components of one object: the topmost element under
// the pointer, or the nearest of its ancestors that handles that event.
#include <cstdint>
#include <memory>
#include <string_view>
#include <SDL2/SDL_keycode.h>
#include <glm/glm.hpp>

namespace Tolvan::Platform {
class GameObject;
}

namespace Tolvan::Platform::UI {

// The mouse is pointer -1; fingers are 0, 1, ... in the order they touched.
using PointerId = int64_t;
constexpr PointerId kMousePointer = -1;

struct PointerEventData {
    PointerId pointerId = kMousePointer;
    glm::vec2 position{0};      // screen pixels, top-left origin
    glm::vec2 delta{0};         // since the last event of this pointer
    glm::vec2 pressPosition{0}; // where the press began
    glm::vec2 scrollDelta{0};   // wheel notches (y > 0: away from the user)
    GameObject* pointerEnter = nullptr; // the topmost element under the pointer
    GameObject* pointerPress = nullptr; // what received the press (cleared when a drag takes over)
    GameObject* pointerDrag = nullptr;  // what receives the drag
    bool pressed = false;
    bool dragging = false;
    bool eligibleForClick = false;
    // A drag handler may clear this in OnInitializePotentialDrag to start dragging at the first move.
    bool useDragThreshold = true;
    bool IsTouch() const { return pointerId != kMousePointer; }
};

struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
// A press and release on the same element, without a drag having taken the pointer away.
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
// Sent at the press to the element that would receive a drag.
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
// Implementing this makes an element a drag target.
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
// The mouse wheel over an element.
struct IScrollHandler {
    virtual ~IScrollHandler() = default;
    virtual void OnScroll(PointerEventData& e) = 0;
};
// Keyboard focus: a press on an element that implements this selects it; a press elsewhere deselects it.
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
    virtual void OnDeselect() = 0;
};
// Typed text and editing keys, sent to the selected element.
struct ITextInputHandler {
    virtual ~ITextInputHandler() = default;
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnKeyDown(SDL_Keycode key) = 0;
};

} // namespace Tolvan::Platform::UI
