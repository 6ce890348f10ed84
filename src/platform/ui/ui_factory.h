#pragma once
// Scene builders for the common widgets, each a small hierarchy of UI objects with sensible sizes
// (canvas units for a 1920x1080 reference) that the caller then places through its RectTransform:
//     auto* canvas = UI::CreateCanvas("HUD", world);
//     auto* play = UI::CreateButton("Play", canvas->transform(), "PLAY");
//     play->gameObject().GetComponent<UI::RectTransform>()->Place({0.5f, 0}, {0.5f, 0}, {0, 80}, {420, 120});
//     play->onClick.AddListener(menu, &MainMenu::Play);
// Every object made here is on the "UI" layer.
#include <string>

#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/layout_group.h"
#include "platform/ui/scroll_rect.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace Tolvan::Platform {
class Scene;
class World;
}

namespace Tolvan::Platform::UI {

// A root canvas (screen overlay, 1920x1080 reference, matching width and height equally) in the
// world's active scene.
Canvas* CreateCanvas(const std::string& name, World& world, int sortingOrder = 0);
// An element with only a rectangle, filling its parent (a panel to hang others on).
RectTransform* CreateRect(const std::string& name, Transform& parent);
// A plain or pictured rectangle, 100 x 100 at the parent's centre.
Image* CreateImage(const std::string& name, Transform& parent, glm::vec4 color = glm::vec4(1));
// A label, 400 x 60 at the parent's centre, centred text.
Text* CreateText(const std::string& name, Transform& parent, const std::string& text, float fontSize = 36,
                 glm::vec4 color = glm::vec4(1));
// A button: an image background (the tint target) with a child label "Text", 320 x 90.
Button* CreateButton(const std::string& name, Transform& parent, const std::string& label);
// A toggle: children "Background" (a box on the left, the tint target) with "Checkmark", and "Label".
Toggle* CreateToggle(const std::string& name, Transform& parent, const std::string& label, bool isOn = true);
// A horizontal slider, 400 x 40: "Background", "Fill Area"/"Fill", "Handle Slide Area"/"Handle".
Slider* CreateSlider(const std::string& name, Transform& parent, float minValue = 0, float maxValue = 1,
                     float value = 1);
// A single-line input field, 500 x 80: an image background with children "Placeholder" and "Text".
InputField* CreateInputField(const std::string& name, Transform& parent, const std::string& placeholder,
                             int characterLimit = 0);
// A vertical scrolling list, 600 x 800: a background image that catches drags, child "Viewport"
// (clipping) and under it "Content", a vertical layout group that grows with its rows (add rows as
// children of ScrollRect::content).
ScrollRect* CreateScrollList(const std::string& name, Transform& parent, float spacing = 8);

// Registers the UI component types for content files under their class names, and the screen
// layouts' element kinds with the content loader (ui_layout.h).
void RegisterUIComponents();

} // namespace Tolvan::Platform::UI
