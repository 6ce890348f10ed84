/*
 * Turns SDL mouse, finger, wheel, text and key events into handler calls on interface elements.
 * HandleSdlEvent converts coordinates and finger ids, then PointerDown, PointerMove and PointerUp
 * update the state kept per pointer id and dispatch through Execute. The receiver of a press,
 * click, drag or scroll is found by walking up from the first element hit, while text and keys go
 * to the selected object. Handlers may destroy elements or change state, so targets are kept as
 * Refs and read again between dispatches. BeginFrame runs the layout first and then renews the
 * mouse hover.
 */
#include "platform/ui/event_system.h"

#include <algorithm>
#include <SDL2/SDL.h>

#include "platform/game_object.h"
#include "platform/platform_events.h"
#include "platform/screen.h"
#include "platform/ui/ui_tree.h"

namespace Tolvan::Platform::UI {

namespace {

// A world's event system, while one lives.
struct CurrentEventSystem {
    EventSystem* current = nullptr;
};

bool Usable(const Component& c) { return c.IsActiveAndEnabled() && !c.MarkedForDestroyComponent(); }

// The first object from `go` up its parents with an active component implementing H.
template <class H>
GameObject* HandlerInParents(GameObject* go) {
    // An object whose matching components are all unusable is passed over and the search goes on
    // to its parent. A null `go` gives null, so callers can pass a missed hit straight in.
    for (Transform* t = go ? &go->transform() : nullptr; t; t = t->Parent())
        for (auto& c : t->gameObject().Components())
            if (dynamic_cast<H*>(c.get()) && Usable(*c)) return &t->gameObject();
    return nullptr;
}

// Calls `f` on every active component of `go` implementing H; a component disabled or destroyed by an
// earlier one in the same call is skipped.
template <class H, class F>
bool Execute(GameObject* go, F&& f) {
    if (!go || !go->ActiveInHierarchy()) return false;
    // Targets are collected before the first call because a handler may add or remove components,
    // which would upset a loop over Components(). The life token is tested before the raw pointer
    // is touched.
    std::vector<std::pair<Component*, std::weak_ptr<const void>>> targets;
    for (auto& c : go->Components())
        if (dynamic_cast<H*>(c.get()) && Usable(*c)) targets.emplace_back(c.get(), c->LifeToken());
    for (auto& [c, life] : targets)
        if (!life.expired() && Usable(*c)) f(*dynamic_cast<H*>(c));
    return !targets.empty();
}

} // namespace

EventSystem::Ref::Ref(GameObject* o) : obj(o) {
    if (o) life = o->LifeToken();
}

EventSystem::EventSystem(World& world) : world_(world) {
    world_.Get<CurrentEventSystem>().current = this;
    world_.AddSystem(this);
    // This provider and the listener below capture `this`, so the destructor has to take both out
    // again.
    UIRaycast::SetProvider([this](glm::vec2 p) { return RaycastAll(p); });
    sdlListener_ = PlatformEvents::OnSdlEvent().AddListener([this](const SDL_Event& e) { HandleSdlEvent(e); });
}

EventSystem::~EventSystem() {
    PlatformEvents::OnSdlEvent().RemoveListener(sdlListener_);
    UIRaycast::SetProvider(nullptr);
    // The world is touched only while this system is still joined to it. If a newer event system
    // has become current, its entry is left alone.
    if (JoinedWorld() == &world_)
        if (auto* c = world_.TryGetSubsystem<CurrentEventSystem>(); c && c->current == this) c->current = nullptr;
}

EventSystem* EventSystem::Current(const World& world) {
    const auto* c = world.TryGetSubsystem<CurrentEventSystem>();
    return c ? c->current : nullptr;
}

int EventSystem::TouchCount(const World& world) {
    const EventSystem* es = Current(world);
    return es ? es->touches_ : 0;
}

std::vector<UIHit> EventSystem::RaycastAll(glm::vec2 p) const {
    std::vector<UIHit> hits;
    for (GameObject* go : UITree::HitsAt(p)) hits.push_back({go, go->Layer()});
    return hits;
}

GameObject* EventSystem::ElementAt(glm::vec2 p) const {
    auto hits = UITree::HitsAt(p);
    return hits.empty() ? nullptr : hits.front();
}

EventSystem::Pointer& EventSystem::PointerFor(PointerId id) {
    auto [it, added] = pointers_.try_emplace(id);
    if (added) it->second.data.pointerId = id;
    return it->second;
}

void EventSystem::Refresh(Pointer& p) {
    // The hover chain runs from the innermost element to the root, so its front is the element
    // directly under the pointer.
    p.data.pointerEnter = p.hovered.empty() ? nullptr : p.hovered.front().Get();
    p.data.pointerPress = p.press.Get();
    p.data.pointerDrag = p.drag.Get();
}

// Compares the old chain of hovered objects, target up to root, with the new one and notifies just
// the differences. Moving from button A to button B in the same panel sends exit to A and enter to
// B; the panel, in both chains, hears nothing. A null target leaves everything.
void EventSystem::UpdateHover(Pointer& p, GameObject* target) {
    std::vector<Ref> chain;
    for (Transform* t = target ? &target->transform() : nullptr; t; t = t->Parent()) chain.emplace_back(&t->gameObject());
    auto in = [](const std::vector<Ref>& v, GameObject* o) {
        return std::any_of(v.begin(), v.end(), [o](const Ref& r) { return r.Get() == o; });
    };
    const std::vector<Ref> old = std::move(p.hovered);
    // The new chain is stored before any handler runs, so the handlers see the new pointerEnter
    // and a nested call compares against the current state.
    p.hovered = chain;
    Refresh(p);
    for (const Ref& r : old)
        if (GameObject* o = r.Get(); o && !in(chain, o))
            Execute<IPointerExitHandler>(o, [&](IPointerExitHandler& h) { h.OnPointerExit(p.data); });
    for (const Ref& r : chain)
        if (GameObject* o = r.Get(); o && !in(old, o))
            Execute<IPointerEnterHandler>(o, [&](IPointerEnterHandler& h) { h.OnPointerEnter(p.data); });
}

void EventSystem::SetSelected(GameObject* obj) {
    GameObject* old = selected_.Get();
    if (old == obj) return;
    // Stored before the notifications, so a handler that asks for or changes the selection works
    // from the new one.
    selected_ = Ref(obj);
    if (old) Execute<ISelectHandler>(old, [](ISelectHandler& h) { h.OnDeselect(); });
    if (obj) Execute<ISelectHandler>(obj, [](ISelectHandler& h) { h.OnSelect(); });
}

void EventSystem::PointerDown(glm::vec2 pos, PointerId id) {
    Pointer& p = PointerFor(id);
    if (p.data.pressed) return; // a second press of a pointer already down
    // Counted after the check for a repeated press, so each finger adds one and PointerUp takes
    // one off.
    if (id != kMousePointer) ++touches_;
    p.inWindow = true;
    p.data.delta = pos - p.data.position;
    p.data.position = p.data.pressPosition = pos;
    p.data.pressed = true;
    p.data.dragging = false;
    p.data.eligibleForClick = true;
    // Set again at each press, before the handlers run, so a change one of them makes to the flag
    // lasts for that press only.
    p.data.useDragThreshold = true;

    GameObject* target = ElementAt(pos);
    UpdateHover(p, target);
    GameObject* focus = HandlerInParents<ISelectHandler>(target);
    // Pressing where nothing selectable lies gives a null focus, which clears the selection.
    if (focus != selected_.Get()) SetSelected(focus);

    GameObject* press = HandlerInParents<IPointerDownHandler>(target);
    p.press = Ref(press);
    p.click = Ref(HandlerInParents<IPointerClickHandler>(target));
    // An element that takes clicks but not presses still becomes the pressed one, so PointerMove
    // can cancel its click when another element takes over the drag.
    if (!press) p.press = p.click;
    p.drag = Ref(HandlerInParents<IDragHandler>(target));
    Refresh(p);
    if (press) Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(p.data); });
    // The press handler may have destroyed some of the targets, so the raw pointers in the event
    // data are renewed before the next dispatch.
    Refresh(p);
    if (GameObject* d = p.drag.Get())
        Execute<IInitializePotentialDragHandler>(
            d, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p.data); });
}

void EventSystem::PointerMove(glm::vec2 pos, PointerId id) {
    if (id != kMousePointer && !pointers_.count(id)) return; // a finger is only known while it touches
    Pointer& p = PointerFor(id);
    p.inWindow = true;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    UpdateHover(p, ElementAt(pos));
    if (!p.data.pressed) return;
    GameObject* drag = p.drag.Get();
    if (!drag) return;
    if (!p.data.dragging) {
        const glm::vec2 moved = pos - p.data.pressPosition;
        // Distance is measured from the press position, not summed along the way, and compared
        // squared to avoid a root. With a threshold of 10, a move of (6, 7) gives 85 < 100 and
        // waits, while (8, 6) gives 100 and starts the drag.
        if (p.data.useDragThreshold && glm::dot(moved, moved) < dragThreshold * dragThreshold) return;
        p.data.dragging = true;
        Refresh(p);
        Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p.data); });
    }
    // A drag taken over by another element (a list under a button) ends the press without a click.
    if (GameObject* press = p.press.Get(); press && press != drag) {
        Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
        p.data.eligibleForClick = false;
        // Cleared so that PointerUp does not send this element a second release.
        p.press = Ref();
    }
    Refresh(p);
    // Read again because the begin and release handlers may have destroyed the target. The move
    // that starts a drag also delivers its first OnDrag.
    if ((drag = p.drag.Get())) Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(p.data); });
}

void EventSystem::PointerUp(glm::vec2 pos, PointerId id) {
    auto it = pointers_.find(id);
    if (it == pointers_.end() || !it->second.data.pressed) return;
    Pointer& p = it->second;
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    GameObject* target = ElementAt(pos);
    Refresh(p);
    // Order: up to the pressed element, click, then the end of the drag.
    if (GameObject* press = p.press.Get())
        Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
    GameObject* click = p.click.Get();
    // The release must resolve to the same click object as the press. Pressing a button's label
    // and releasing on its icon clicks, since both lead up to the button; releasing elsewhere does
    // not.
    if (click && p.data.eligibleForClick && click == HandlerInParents<IPointerClickHandler>(target))
        Execute<IPointerClickHandler>(click, [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
    if (GameObject* drag = p.drag.Get(); drag && p.data.dragging)
        Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });

    // The handlers may have pressed or released other pointers: look this one up again.
    it = pointers_.find(id);
    if (it == pointers_.end()) return;
    Pointer& q = it->second;
    // Cleared after the handlers, which therefore still see the pointer as pressed and, in
    // OnEndDrag, as dragging.
    q.data.pressed = q.data.dragging = q.data.eligibleForClick = false;
    q.press = q.click = q.drag = Ref();
    if (id == kMousePointer) {
        UpdateHover(q, target);
        return;
    }
    UpdateHover(q, nullptr); // a lifted finger leaves everything it was over
    // Erased only after the exit handlers, which use data inside this entry. It also frees the
    // number for FingerPointer.
    pointers_.erase(id);
    --touches_;
}

void EventSystem::Scroll(glm::vec2 pos, glm::vec2 notches) {
    GameObject* target = HandlerInParents<IScrollHandler>(ElementAt(pos));
    if (!target) return;
    Pointer& p = PointerFor(kMousePointer);
    p.data.position = pos;
    p.data.scrollDelta = notches;
    Refresh(p);
    Execute<IScrollHandler>(target, [&](IScrollHandler& h) { h.OnScroll(p.data); });
    // The event data outlives this call, so a leftover amount would show up in later events of the
    // mouse pointer.
    p.data.scrollDelta = glm::vec2(0);
}

void EventSystem::TextInput(std::string_view utf8) {
    if (GameObject* s = selected_.Get())
        Execute<ITextInputHandler>(s, [&](ITextInputHandler& h) { h.OnTextInput(utf8); });
}

void EventSystem::KeyDown(SDL_Keycode key) {
    if (GameObject* s = selected_.Get()) Execute<ITextInputHandler>(s, [&](ITextInputHandler& h) { h.OnKeyDown(key); });
}

void EventSystem::BeginFrame() {
    // Lists placed by layout groups are placed before anything reads where an element is.
    UITree::LayoutAll();
    // Elements move under a resting mouse (tweens, scrolling): keep its enter and exit up to date.
    auto it = pointers_.find(kMousePointer);
    // Without the inWindow test, a mouse that has left the window would enter again whatever lies
    // at its last position. During a drag, hover changes only with PointerMove.
    if (it == pointers_.end() || !it->second.inWindow || it->second.data.dragging) return;
    UpdateHover(it->second, ElementAt(it->second.data.position));
}

// Maps SDL's finger ids to small numbers. An unknown finger yields kMousePointer when `create` is
// false, and callers must test for that, or the finger would steer the mouse pointer.
PointerId EventSystem::FingerPointer(SDL_FingerID finger, bool create) {
    if (auto it = fingers_.find(finger); it != fingers_.end()) return it->second;
    if (!create) return kMousePointer;
    PointerId id = 0; // the smallest free finger number
    while (pointers_.count(id)) ++id;
    fingers_[finger] = id;
    return id;
}

namespace {
// Window coordinates to screen pixels (they differ on high-density displays).
glm::vec2 FromWindow(Uint32 windowId, int x, int y) {
    glm::vec2 s(1);
    if (SDL_Window* w = SDL_GetWindowFromID(windowId)) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(w, &ww, &wh);
        // An 800x600 window on a 1600x1200 pixel screen gives a scale of 2, so (100, 50) becomes
        // (200, 100). An unknown window keeps the scale of 1.
        if (ww > 0 && wh > 0) s = {static_cast<float>(Screen::Width()) / ww, static_cast<float>(Screen::Height()) / wh};
    }
    return {static_cast<float>(x) * s.x, static_cast<float>(y) * s.y};
}
} // namespace

void EventSystem::HandleSdlEvent(const SDL_Event& e) {
    const glm::vec2 screen(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
    switch (e.type) {
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID) PointerMove(FromWindow(e.motion.windowID, e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Presses made up from touches arrive as finger events too; only the left button presses.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        const glm::vec2 p = FromWindow(e.button.windowID, e.button.x, e.button.y);
        if (e.type == SDL_MOUSEBUTTONDOWN)
            PointerDown(p);
        else
            PointerUp(p);
        break;
    }
    case SDL_MOUSEWHEEL:
        if (e.wheel.which != SDL_TOUCH_MOUSEID) {
            // SDL reports flipped wheels with the opposite sign; the factor turns them back, so
            // handlers get one convention.
            const float dir = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            // Uses the last known mouse position and creates the mouse pointer if it has not moved
            // yet.
            Scroll(PointerFor(kMousePointer).data.position,
                   glm::vec2(static_cast<float>(e.wheel.x), static_cast<float>(e.wheel.y)) * dir);
        }
        break;
    // SDL gives finger positions as fractions of the window, so they are multiplied by the screen
    // size and need no FromWindow.
    case SDL_FINGERDOWN: PointerDown(glm::vec2(e.tfinger.x, e.tfinger.y) * screen, FingerPointer(e.tfinger.fingerId, true)); break;
    case SDL_FINGERMOTION: {
        const PointerId id = FingerPointer(e.tfinger.fingerId, false);
        if (id != kMousePointer) PointerMove(glm::vec2(e.tfinger.x, e.tfinger.y) * screen, id);
        break;
    }
    case SDL_FINGERUP: {
        const PointerId id = FingerPointer(e.tfinger.fingerId, false);
        fingers_.erase(e.tfinger.fingerId);
        if (id != kMousePointer) PointerUp(glm::vec2(e.tfinger.x, e.tfinger.y) * screen, id);
        break;
    }
    case SDL_TEXTINPUT: TextInput(e.text.text); break;
    case SDL_KEYDOWN: KeyDown(e.key.keysym.sym); break;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
            auto it = pointers_.find(kMousePointer);
            // A mouse held down keeps its hover and press when it leaves the window, so a drag can
            // go on outside.
            if (it != pointers_.end() && !it->second.data.pressed) {
                it->second.inWindow = false;
                UpdateHover(it->second, nullptr);
            }
        }
        break;
    default: break;
    }
}

} // namespace Tolvan::Platform::UI
