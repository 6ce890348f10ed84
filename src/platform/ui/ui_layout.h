#pragma once
// Screen layouts: every screen is a content file under assets/ui/ of type "layout" whose "root" is
// an element tree read by the prefab loader (Assets::BuildObject). Code loads a layout, finds its
// elements by path and wires behaviour to them; it never places pixels:
//     GameObject* hud = UI::LoadLayout("ui/hud", scene);
//     UI::LayoutRef layout(*hud, "ui/hud");
//     layout.Get<UI::Button>("Pause")->onClick.AddListener(controller, &InGameUIController::PauseGame);
//
// An element is a prefab node ("name", "active", "children", "components", "prefab" for a nested
// layout) with any of these element kinds, expanded into components and generated children:
//   "rect":   {"anchor": NAME|[x,y], "anchorMin", "anchorMax", "pivot", "pos": [x,y], "size": [w,h],
//              "stretch": true|[left,bottom,right,top]}   canvas units of a 1920x1080 screen, y up;
//              a single anchor is also the pivot unless "pivot" says otherwise. NAME is one of
//              center top bottom left right top-left top-right bottom-left bottom-right.
//   "canvas": Canvas fields, e.g. {"sortingOrder": 10}     (a screen's root)
//   "group":  CanvasGroup fields {"alpha", "interactable", "blocksRaycasts"}
//   "image":  [r,g,b,a] or {"color", "type": "simple"|"filled", "fillMethod": "horizontal"|
//             "vertical"|"radial", "fillOrigin", "fillAmount", "sprite", "raycastTarget"}
//   "text":   "words" or {"text", "size", "color", "bold", "align": NAME, "wrap", "effect":
//             "none"|"shadow"|"outline", "effectColor", "effectDistance", "raycastTarget"}
//   "button": {"label", "labelSize", "labelColor", "type": a component type (default "Button"),
//             and that component's fields}; a background image and a child "Text" with the label
//   "toggle": {"label", "isOn"}; children "Background"/"Checkmark" and "Label"
//   "slider": {"min", "max", "value", "wholeNumbers"}; children "Background", "Fill Area/Fill",
//             "Handle Slide Area/Handle"
//   "input":  {"placeholder", "characterLimit", "contentType"}; children "Placeholder" and "Text"
//   "scroll": ScrollRect fields and {"spacing"}; children "Viewport/Content" (a vertical list that
//             grows with its rows); the element's own "children" go into Content
//   "list":   {"direction": "vertical"|"horizontal", "spacing", "padding": {...}, "align": NAME,
//             "fit": bool, and the other layout-group fields}
//   "layoutElement": {"preferredWidth", "preferredHeight", "ignoreLayout"}
//   "template": true   a list-row template: built inactive, copied by code for each row
//   "portrait": {"rect": {...}}   the element's rectangle while the screen is taller than wide
//             (a PortraitRect); its members replace the same members of "rect", and naming an
//             anchor or "stretch" replaces the element's anchors and pivot
// Reference fields may name paths from the layout's root ("Panel/Play") or from the element itself
// ("." and "./Fill Area/Fill").
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/log.h"

namespace Tolvan::Platform {
class Scene;
}

namespace Tolvan::Platform::UI {

// Rewrites one element's kinds into components and generated children (the loader's node expander).
bool ExpandLayoutNode(const nlohmann::ordered_json& node, nlohmann::ordered_json& out, std::string& error);

// Builds the layout at `address` under `parent`, or as a root object of `scene` when there is no
// parent. Null (with an error in the log) when there is no such layout.
GameObject* LoadLayout(const std::string& address, Scene& scene, Transform* parent = nullptr);

// The element at a path from the root canvas of an active screen, e.g. "HUD/Pause": the first part
// names a root canvas's object. Null when nothing is there.
GameObject* FindElement(const std::string& path);
// The path of an element from its root canvas ("HUD/Pause").
std::string PathOf(const GameObject& element);

// Every element path that one screen's code binds in its layout file, in one table: the code binds
// through a LayoutRef made from the table, and a test checks the table against the file, so that a
// renamed element fails there with the layout and the path named.
struct LayoutPaths {
    std::string layout; // the layout's address, e.g. "ui/hud"
    std::vector<std::string> paths;
    bool Has(const std::string& path) const;
};

// The paths of `table` that the loaded layout under `root` does not have.
std::vector<std::string> MissingPaths(const GameObject& root, const LayoutPaths& table);

// Finds the elements of one loaded layout by path; a missing element or component is an error in
// the log that names the layout and the path (and the caller gets null). Made from a table, it also
// turns down (with an error, and null) a path the table does not list.
class LayoutRef {
public:
    LayoutRef(GameObject& root, std::string name) : root_(&root), name_(std::move(name)) {}
    // Names every path of the table that the layout lacks in the log at once, whether or not the
    // code comes to bind it.
    LayoutRef(GameObject& root, const LayoutPaths& table);
    GameObject& Root() const { return *root_; }
    GameObject* Find(const std::string& path) const;
    template <class T>
    T* Get(const std::string& path) const {
        GameObject* go = Find(path);
        if (!go) return nullptr;
        T* c = go->GetComponent<T>();
        if (!c) Log::Errorf("Layout '{}': the element '{}' has no {}", name_, path, detail::ShortTypeName<T>());
        return c;
    }

private:
    GameObject* root_;
    std::string name_;
    const LayoutPaths* table_ = nullptr;
};

} // namespace Tolvan::Platform::UI
