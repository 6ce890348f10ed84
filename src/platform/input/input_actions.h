#pragma once
// Named input actions: buttons with press and release hooks, and 2D values. The devices (keyboard,
// mouse, touch, gamepad: SDL events through PlatformEvents) and headless feeders (tests, the input
// script player) drive the same actions:
//   "Move"            2D value: A/D and the arrow keys, the gamepad's left stick
//   "Drift"           button: a mouse button or a touch anywhere; Q and E press on the left or the
//                     right half of the screen (gamepad shoulders likewise)
//   "Drift Direction" 2D value: the pointer position in screen pixels (top-left origin)
//   "Boost"           button: Space, W, Up, the gamepad's A
//   "Rotate"          2D value: the drag of the last frame in pixels (mouse with a button held, touch)
// Each world has its own action set (`world.Get<InputActions>()`); an InputSystem joins it to the
// world's frames.
#include <SDL2/SDL_events.h>
#include <array>
#include <functional>
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hook.h"
#include "platform/replay/replay.h"
#include "platform/world.h"

struct _SDL_GameController;

namespace Tolvan::Platform {

enum class InputActionType { Button, Value };

class InputAction {
public:
    InputAction(std::string name, InputActionType type) : name_(std::move(name)), type_(type) {}
    const std::string& Name() const { return name_; }
    InputActionType Type() const { return type_; }

    // Buttons: a press comes for each control pressed, a release when the last one lets go.
    Hook<> onPress;
    Hook<> onRelease;

    glm::vec2 ReadVector2() const { return value_; }
    bool IsPressed() const { return held_ != 0; }

    // Used by the devices and feeders: `source` tells apart controls that drive one action;
    // `again` presses once more a control that is still held (a further finger on a touch screen).
    void Press(int source, bool again = false);
    void Release(int source);
    void SetValue(const glm::vec2& v);
    void Clear();

    // Told of every change, as a replay records it (set by the action set).
    std::function<void(const ReplayInput&)> observer;
    uint8_t index = 0; // in the action set

private:
    std::string name_;
    InputActionType type_;
    uint32_t held_ = 0;
    glm::vec2 value_{0};
};

class InputActions {
public:
    // Listens to the window's events while it lives.
    InputActions();
    ~InputActions();
    InputActions(const InputActions&) = delete;
    InputActions& operator=(const InputActions&) = delete;

    // Null for an unknown name.
    InputAction* Find(std::string_view name);
    // Whether every world's action set has an action of this name.
    static bool IsActionName(std::string_view name);
    InputAction& Move() { return *actions_[kMove]; }
    InputAction& Drift() { return *actions_[kDrift]; }
    InputAction& DriftDirection() { return *actions_[kDriftDirection]; }
    InputAction& Boost() { return *actions_[kBoost]; }
    InputAction& Rotate() { return *actions_[kRotate]; }

    // Headless input (tests, the script player). A press with a point moves the pointer ("Drift
    // Direction") there first; a value action takes the point as its value. False for an unknown name.
    bool FeedPress(std::string_view action, std::optional<glm::vec2> point = std::nullopt);
    bool FeedRelease(std::string_view action);
    bool FeedValue(std::string_view action, const glm::vec2& value);

    // Feeds that take effect at the next frame's input point, where the devices' input comes too:
    // what a replay records there it plays back there (the autopilot feeds this way).
    void Defer(std::function<void(InputActions&)> feed) { deferred_.push_back(std::move(feed)); }
    // Told of every change of every action (a replay recorder); empty: nobody.
    void SetObserver(std::function<void(const ReplayInput&)> observer);
    // Makes a recorded change again, with its callbacks. False for an action or change this set
    // does not have.
    bool Apply(const ReplayInput& change);

    // One SDL event (PlatformEvents delivers them here).
    void HandleEvent(const SDL_Event& e);
    // Frame boundary: publishes the drag of the past frame.
    void NewFrame();
    // Lets go of everything without callbacks (between tests, on focus loss).
    void ResetState();

    // Sources of presses.
    enum Source : int { kMouse, kTouch, kKeyQ, kKeyE, kSpace, kKeyW, kKeyUp, kPadA, kPadLeft, kPadRight, kFeed };

private:
    enum { kMove, kDrift, kDriftDirection, kBoost, kRotate, kCount };
    static constexpr std::array<std::string_view, kCount> kNames = {"Move", "Drift", "Drift Direction", "Boost", "Rotate"};
    void UpdateMove();
    void PressDriftOnSide(int source, bool right);
    std::array<std::unique_ptr<InputAction>, kCount> actions_;
    std::vector<std::function<void(InputActions&)>> deferred_;
    bool left_ = false, right_ = false, up_ = false, down_ = false;
    glm::vec2 stick_{0};
    glm::vec2 drag_{0};
    uint32_t mouseButtons_ = 0;
    int fingers_ = 0;
    std::vector<_SDL_GameController*> pads_;
    uint64_t eventListener_ = 0, pauseListener_ = 0;
};

// Joins the action set to one World's frames (drag per frame, gamepads and the tilt sensor once
// the window's SDL is up). Construct one per World, like the physics.
class InputSystem : public EngineSystem {
public:
    explicit InputSystem(World& world);
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;
    void BeginFrame() override;

private:
    World& world_;
    bool devicesOpened_ = false;
};

} // namespace Tolvan::Platform
