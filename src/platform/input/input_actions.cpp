/*
 * Turns SDL events, scripted feeds and recorded changes into the state of five named actions, so
 * game code sees no difference between a key, a finger and a test. HandleEvent updates raw device
 * state such as key flags, stick, drag and finger count, then calls Press, Release or SetValue on
 * the action concerned. Those report each real change to the observer, and Apply can later make
 * the same change from the record. Once per frame InputSystem calls NewFrame, which publishes the
 * collected drag and then runs the deferred feeds.
 */
#include "platform/input/input_actions.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>

#include "platform/input/input.h"
#include "platform/log.h"
#include "platform/platform_events.h"
#include "platform/screen.h"

namespace Tolvan::Platform {

namespace {
constexpr float kStickDeadZone = 0.2f;
}

// ---- InputAction ----

void InputAction::Press(int source, bool again) {
    // One bit per source, so `source` must lie in 0..31 for the shift to be defined.
    const uint32_t bit = 1u << source;
    if ((held_ & bit) && !again) return; // still held: no second press from the same control
    held_ |= bit;
    if (observer)
        observer({index, ReplayInput::Op::Press,
                  static_cast<uint8_t>(source | ((held_ & bit) && again ? ReplayInput::kAgain : 0))});
    // Comes last, so listeners already find IsPressed() true, and changes they make themselves are
    // reported to the observer after this press.
    onPress.Invoke();
}

// Example: Space (source 4) and W (source 5) together give held_ = 16 + 32 = 48. Letting go of
// Space leaves 32, which is reported to the observer but does not call onRelease; letting go of W
// does. A release of a source that is not held changes nothing.
void InputAction::Release(int source) {
    const uint32_t bit = 1u << source;
    if (!(held_ & bit)) return;
    held_ &= ~bit;
    if (observer) observer({index, ReplayInput::Op::Release, static_cast<uint8_t>(source)});
    if (held_ == 0) onRelease.Invoke();
}

// No hook announces a new value; readers poll ReadVector2. An unchanged value is not reported to
// the observer.
void InputAction::SetValue(const glm::vec2& v) {
    if (v == value_) return;
    value_ = v;
    if (observer) observer({index, ReplayInput::Op::Value, 0, v.x, v.y});
}

// Does not call onRelease, even for a held button: code that waits for a release will not hear of
// this one.
void InputAction::Clear() {
    if (held_ == 0 && value_ == glm::vec2(0)) return;
    held_ = 0;
    value_ = glm::vec2(0);
    if (observer) observer({index, ReplayInput::Op::Clear});
}

// ---- InputActions ----

InputActions::InputActions() {
    for (int i = 0; i < kCount; ++i) {
        const bool button = i == kDrift || i == kBoost;
        actions_[i] = std::make_unique<InputAction>(std::string(kNames[i]),
                                                    button ? InputActionType::Button : InputActionType::Value);
        // Names the action in observer reports. Apply uses the number to pick from actions_, so it
        // must equal the slot.
        actions_[i]->index = static_cast<uint8_t>(i);
    }
    eventListener_ = PlatformEvents::OnSdlEvent().AddListener([this](const SDL_Event& e) { HandleEvent(e); });
    pauseListener_ = PlatformEvents::OnApplicationPause().AddListener([this](bool paused) {
        if (paused) ResetState();
    });
}

// Both listeners capture `this`, so they have to be gone before the object is.
InputActions::~InputActions() {
    PlatformEvents::OnSdlEvent().RemoveListener(eventListener_);
    PlatformEvents::OnApplicationPause().RemoveListener(pauseListener_);
    // Quitting the subsystem closes its controllers, so the handles are only valid while it still
    // runs.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
        for (_SDL_GameController* pad : pads_) SDL_GameControllerClose(pad);
}

void InputActions::SetObserver(std::function<void(const ReplayInput&)> observer) {
    for (auto& a : actions_) a->observer = observer;
}

// Goes through the same methods as live input, so hooks run and an observer, if set, is told
// again. Returning false means nothing was changed.
bool InputActions::Apply(const ReplayInput& change) {
    if (change.action >= kCount) return false;
    InputAction& a = *actions_[change.action];
    // The kAgain flag shares the byte with the source; it is taken off before the range check that
    // protects the shift in Press.
    const int source = change.source & ~ReplayInput::kAgain;
    switch (change.op) {
    case ReplayInput::Op::Press:
        if (source >= 32) return false;
        a.Press(source, (change.source & ReplayInput::kAgain) != 0);
        return true;
    case ReplayInput::Op::Release:
        if (source >= 32) return false;
        a.Release(source);
        return true;
    case ReplayInput::Op::Value: a.SetValue({change.x, change.y}); return true;
    case ReplayInput::Op::Clear: a.Clear(); return true;
    }
    return false;
}

bool InputActions::IsActionName(std::string_view name) {
    return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

InputAction* InputActions::Find(std::string_view name) {
    for (auto& a : actions_)
        if (a->Name() == name) return a.get();
    return nullptr;
}

// Feeds share the single source kFeed, so a second press without a FeedRelease between them is
// ignored.
bool InputActions::FeedPress(std::string_view action, std::optional<glm::vec2> point) {
    InputAction* a = Find(action);
    if (!a) return false;
    if (a->Type() == InputActionType::Value) {
        a->SetValue(point.value_or(glm::vec2(0)));
        return true;
    }
    // Set before the press, so onPress listeners read the new pointer position. This holds for a
    // press of either button action.
    if (point) DriftDirection().SetValue(*point);
    a->Press(kFeed);
    return true;
}

bool InputActions::FeedRelease(std::string_view action) {
    InputAction* a = Find(action);
    if (!a) return false;
    if (a->Type() == InputActionType::Value)
        a->SetValue(glm::vec2(0));
    else
        a->Release(kFeed);
    return true;
}

// The action's type is not checked: a button takes the value but is not pressed by it.
bool InputActions::FeedValue(std::string_view action, const glm::vec2& value) {
    InputAction* a = Find(action);
    if (!a) return false;
    a->SetValue(value);
    return true;
}

void InputActions::UpdateMove() {
    // Beyond the dead zone the stick overrides the keys; otherwise opposite keys cancel out to 0.
    if (glm::length(stick_) > kStickDeadZone) {
        Move().SetValue(glm::clamp(stick_, glm::vec2(-1), glm::vec2(1)));
        return;
    }
    Move().SetValue({(right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f), (up_ ? 1.0f : 0.0f) - (down_ ? 1.0f : 0.0f)});
}

// On a 1920 x 1080 screen the left side gives (480, 540) and the right (1440, 540). The direction
// is set first because onPress listeners may read it.
void InputActions::PressDriftOnSide(int source, bool right) {
    DriftDirection().SetValue({static_cast<float>(Screen::Width()) * (right ? 0.75f : 0.25f),
                               static_cast<float>(Screen::Height()) * 0.5f});
    Drift().Press(source);
}

void InputActions::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = e.type == SDL_KEYDOWN;
        // A key held across ResetState keeps sending repeats; dropping them here keeps it from
        // pressing again until it is really let go.
        if (down && e.key.repeat) return;
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_A:
        case SDL_SCANCODE_LEFT: left_ = down; break;
        case SDL_SCANCODE_D:
        case SDL_SCANCODE_RIGHT: right_ = down; break;
        case SDL_SCANCODE_DOWN: down_ = down; break;
        default: break;
        }
        // Up serves two actions: it moves, and below it also presses Boost. W only boosts.
        if (e.key.keysym.scancode == SDL_SCANCODE_UP) up_ = down;
        UpdateMove();
        auto button = [&](InputAction& a, int source) { down ? a.Press(source) : a.Release(source); };
        switch (e.key.keysym.scancode) {
        case SDL_SCANCODE_SPACE: button(Boost(), kSpace); break;
        case SDL_SCANCODE_W: button(Boost(), kKeyW); break;
        case SDL_SCANCODE_UP: button(Boost(), kKeyUp); break;
        case SDL_SCANCODE_Q: down ? PressDriftOnSide(kKeyQ, false) : Drift().Release(kKeyQ); break;
        case SDL_SCANCODE_E: down ? PressDriftOnSide(kKeyE, true) : Drift().Release(kKeyE); break;
        default: break;
        }
        break;
    }
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) return; // touches come as finger events
        DriftDirection().SetValue({static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
        if (mouseButtons_) drag_ += glm::vec2(static_cast<float>(e.motion.xrel), static_cast<float>(e.motion.yrel));
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        DriftDirection().SetValue({static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
        // Several mouse buttons count as one source: only the first one down presses, and only the
        // last one up releases.
        if (mouseButtons_ == 0) Drift().Press(kMouse);
        mouseButtons_ |= 1u << (e.button.button & 31);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID) return;
        mouseButtons_ &= ~(1u << (e.button.button & 31));
        if (mouseButtons_ == 0) Drift().Release(kMouse);
        break;
    case SDL_FINGERDOWN: {
        // SDL gives finger positions as fractions of the window, so 0.5 on a 1920 pixel wide
        // screen becomes 960.
        const glm::vec2 p(e.tfinger.x * static_cast<float>(Screen::Width()), e.tfinger.y * static_cast<float>(Screen::Height()));
        DriftDirection().SetValue(p);
        ++fingers_;
        // Every new finger is a new press: a second finger on the other side turns the drift.
        Drift().Press(kTouch, true);
        break;
    }
    case SDL_FINGERMOTION:
        DriftDirection().SetValue(
            {e.tfinger.x * static_cast<float>(Screen::Width()), e.tfinger.y * static_cast<float>(Screen::Height())});
        drag_ += glm::vec2(e.tfinger.dx * static_cast<float>(Screen::Width()), e.tfinger.dy * static_cast<float>(Screen::Height()));
        break;
    case SDL_FINGERUP:
        // Stops at 0, since a finger that was down during ResetState still sends its lift
        // afterwards.
        fingers_ = std::max(0, fingers_ - 1);
        if (fingers_ == 0) Drift().Release(kTouch);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // Here `which` is a device index, while in the removal event it is an instance id, hence
        // the lookup through the joystick below.
        if (SDL_WasInit(SDL_INIT_GAMECONTROLLER))
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(pad);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = pads_.begin(); it != pads_.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                SDL_GameControllerClose(*it);
                pads_.erase(it);
                break;
            }
        // stick_ is shared by the pads, and a removed one may never report its return to centre;
        // without this Move could stay deflected.
        stick_ = glm::vec2(0);
        UpdateMove();
        break;
    case SDL_CONTROLLERAXISMOTION: {
        // The axis reaches -32768, slightly below -1 after the division; UpdateMove clamps it.
        const float v = static_cast<float>(e.caxis.value) / 32767.0f;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) stick_.x = v;
        else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) stick_.y = -v; // SDL's y points down
        else break;
        UpdateMove();
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        const bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_A: down ? Boost().Press(kPadA) : Boost().Release(kPadA); break;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: down ? PressDriftOnSide(kPadLeft, false) : Drift().Release(kPadLeft); break;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: down ? PressDriftOnSide(kPadRight, true) : Drift().Release(kPadRight); break;
        default: break;
        }
        break;
    }
    default: break;
    }
}

void InputActions::NewFrame() {
    // Set each frame, so Rotate falls back to zero after a frame without drag. Feeds run
    // afterwards and can override it.
    Rotate().SetValue(drag_);
    drag_ = glm::vec2(0);
    // Taken out before running: a feed that calls Defer adds to the next frame's list and does not
    // disturb this loop.
    auto feeds = std::move(deferred_);
    deferred_.clear();
    for (auto& feed : feeds) feed(*this);
}

// The raw device state goes too, or the next event would bring old keys or stick positions back
// through UpdateMove. Deferred feeds and open gamepads stay.
void InputActions::ResetState() {
    for (auto& a : actions_) a->Clear();
    left_ = right_ = up_ = down_ = false;
    stick_ = drag_ = glm::vec2(0);
    mouseButtons_ = 0;
    fingers_ = 0;
}

// ---- InputSystem ----

InputSystem::InputSystem(World& world) : world_(world) {
    world.Get<InputActions>(); // subscribes to the window's events
    world.AddSystem(this);
}

InputSystem::~InputSystem() {
}

void InputSystem::BeginFrame() {
    if (!devicesOpened_ && SDL_WasInit(SDL_INIT_VIDEO)) {
        // Gamepads report through the same event queue once their subsystem runs.
        devicesOpened_ = true;
        // The flag is already set, so a failure is logged once and not retried every frame.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            Log::Warningf("Gamepads are not available: {}", SDL_GetError());
    }
    // Runs without a window as well, so deferred feeds also work in headless runs.
    world_.Get<InputActions>().NewFrame();
}

} // namespace Tolvan::Platform
