#pragma once
// Every active element of the user interface as JSON, for scripted sessions (--ui-dump FILE):
//   [{"path": "HUD/Running/Score", "text": "1,204", "rect": [x, y, w, h], "interactable": true,
//     "state": "Normal", "value": 0.8}, ...]
// rect is in screen pixels from the top-left corner; "text" is the element's own label; "state"
// (a pressable control's look) and "value" (a slider's number, a toggle's true or false) appear on
// the elements that have them. Components outside the engine add their own members through a
// describer.
#include <functional>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/game_object.h"

namespace Tolvan::Platform::UI {

class UIDump {
public:
    // Adds members to an element's entry (e.g. a game button's state); called for every element.
    using Describer = std::function<void(const GameObject& element, nlohmann::ordered_json& entry)>;
    static void AddDescriber(Describer d);

    // Every element under the world's root canvases.
    static nlohmann::ordered_json Collect(const World& world);
    // False (with the reason in the log) when the file cannot be written.
    static bool Write(const World& world, const std::filesystem::path& file);
};

} // namespace Tolvan::Platform::UI
