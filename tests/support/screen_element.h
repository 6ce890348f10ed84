#pragma once
// The element at a screen path ("HUD/Running/BoostButton") with one of its components, for tests:
// a test that does not find it stops there with the path named, never reaching through a null.
#include <stdexcept>
#include <string>

#include "platform/game_object.h"
#include "platform/ui/ui_layout.h"

namespace Tolvan::Testing {

template <class T>
T& ScreenElement(const std::string& path) {
    Platform::GameObject* go = Platform::UI::FindElement(path);
    if (!go) throw std::runtime_error("no element '" + path + "' is on screen");
    T* component = go->GetComponent<T>();
    if (!component)
        throw std::runtime_error("the element '" + path + "' has no " + Platform::detail::ShortTypeName<T>());
    return *component;
}

} // namespace Tolvan::Testing
