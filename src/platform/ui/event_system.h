#pragma once
// The UI's event system: turns mouse and touch input (SDL events, or the feeding calls below) into
// pointer events for the topmost element under each pointer: enter, exit, down, up, click, drag
// begin, drag and drag end, and the wheel. It counts the fingers on the screen, keeps the keyboard
// focus (input fields) and answers `UIRaycast::RaycastAll`. Everything runs on unscaled time, so menus
// work while the game is paused. One per World:
//     World world;  UI::EventSystem events(world);
// Positions are screen pixels with the origin at the top-left corner (see ui_geometry.h).
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <SDL2/SDL_events.h>

#include "platform/ui/ui_events.h"
#include "platform/ui/ui_raycast.h"
#include "platform/world.h"

namespace Tolvan::Platform::UI {

class EventSystem : public EngineSystem {
public:
    explicit EventSystem(World& world);
    ~EventSystem() override;
    EventSystem(const EventSystem&) = delete;
    EventSystem& operator=(const EventSystem&) = delete;

    // The event system of `world`, or null.
    static EventSystem* Current(const World& world);
    // Fingers on `world`'s screen now. A finger being lifted still counts while its release is handled.
    static int TouchCount(const World& world);

    float dragThreshold = 10; // screen pixels a pressed pointer moves before a drag begins

    // Feeding (tests, headless runs): the mouse unless a finger id (0, 1, ...) is given.
    void PointerDown(glm::vec2 screenPixels, PointerId id = kMousePointer);
    void PointerMove(glm::vec2 screenPixels, PointerId id = kMousePointer);
    void PointerUp(glm::vec2 screenPixels, PointerId id = kMousePointer);
    void Scroll(glm::vec2 screenPixels, glm::vec2 notches);
    void TextInput(std::string_view utf8);
    void KeyDown(SDL_Keycode key);
    // What the window forwards (mouse, fingers with normalised coordinates, wheel, text, keys).
    void HandleSdlEvent(const SDL_Event& e);

    // Every hit-test target under a point, topmost first, with its object's physics layer.
    std::vector<UIHit> RaycastAll(glm::vec2 screenPixels) const;
    // The topmost hit-test target under a point, or null.
    GameObject* ElementAt(glm::vec2 screenPixels) const;

    // The element with the keyboard focus (an input field being edited), or null.
    GameObject* Selected() const { return selected_.Get(); }
    void SetSelected(GameObject* obj);

    void BeginFrame() override;

private:
    struct Ref {
        GameObject* obj = nullptr;
        std::weak_ptr<const void> life;
        Ref() = default;
        Ref(GameObject* o); // NOLINT: implicit from a pointer
        GameObject* Get() const { return obj && !life.expired() ? obj : nullptr; }
    };
    struct Pointer {
        PointerEventData data;
        Ref press, click, drag;
        std::vector<Ref> hovered; // the element under the pointer and its ancestors
        bool inWindow = true;
    };
    Pointer& PointerFor(PointerId id);
    void UpdateHover(Pointer& p, GameObject* target);
    void Refresh(Pointer& p);
    PointerId FingerPointer(SDL_FingerID finger, bool create);

    World& world_;
    std::unordered_map<PointerId, Pointer> pointers_;
    std::unordered_map<SDL_FingerID, PointerId> fingers_;
    int touches_ = 0;
    Ref selected_;
    uint64_t sdlListener_ = 0;
};

} // namespace Tolvan::Platform::UI
