/*
 * Walks the active objects under each root canvas and gathers one JSON entry per element that has
 * a RectTransform. Collect lays out the interface first, Visit then fills the entries depth first,
 * parents before children, and Write saves the result as text.
 */
#include "platform/ui/ui_dump.h"

#include <fstream>
#include <vector>

#include "platform/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/input_field.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_tree.h"

namespace Tolvan::Platform::UI {

namespace {

// Built on first use, so a describer can be registered even during static initialisation in
// another source file.
std::vector<UIDump::Describer>& Describers() {
    static std::vector<UIDump::Describer> d;
    return d;
}

const char* StateName(Selectable::State s) {
    switch (s) {
    case Selectable::State::Normal: return "Normal";
    case Selectable::State::Hover: return "Hover";
    case Selectable::State::Pressed: return "Pressed";
    case Selectable::State::Disabled: return "Disabled";
    }
    return "Normal";
}

void Visit(const GameObject& go, nlohmann::ordered_json& out) {
    // An inactive object hides its whole subtree, whereas one without a rectangle is only left out
    // itself and its children are still visited.
    if (!go.ActiveInHierarchy()) return;
    auto* rect = go.GetComponent<RectTransform>();
    if (rect) {
        nlohmann::ordered_json e;
        e["path"] = PathOf(go);
        if (auto* t = go.GetComponent<Text>()) e["text"] = t->text;
        const UIRect r = rect->ScreenRect();
        e["rect"] = {r.min.x, r.min.y, r.Width(), r.Height()};
        bool interactable = CanvasGroup::Of(go).interactable;
        if (auto* s = go.GetComponent<Selectable>()) {
            // For a control this replaces the group's flag, adding the control's own flag and its
            // active state.
            interactable = s->IsInteractable();
            e["state"] = StateName(s->CurrentState());
        }
        e["interactable"] = interactable;
        if (auto* s = go.GetComponent<Slider>()) e["value"] = s->Value();
        if (auto* t = go.GetComponent<Toggle>()) e["value"] = t->IsOn();
        if (auto* f = go.GetComponent<InputField>()) e["value"] = f->GetText();
        // Describers run after the built-in members are set, so they can read or replace them.
        for (auto& d : Describers()) d(go, e);
        out.push_back(std::move(e));
    }
    for (const Transform* c : go.transform().Children()) Visit(c->gameObject(), out);
}

} // namespace

void UIDump::AddDescriber(Describer d) { Describers().push_back(std::move(d)); }

nlohmann::ordered_json UIDump::Collect(const World& world) {
    UITree::LayoutAll(world);
    // Made an array explicitly so that a world without canvases gives [] and not null.
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (Canvas* c : Canvas::RootsInDrawOrder(world)) Visit(c->gameObject(), out);
    return out;
}

bool UIDump::Write(const World& world, const std::filesystem::path& file) {
    // The text is complete before the file is opened and truncated, so an exception while building
    // it, such as dump meeting invalid UTF-8, leaves an existing file untouched.
    const std::string text = Collect(world).dump(1);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (out) out << text << '\n';
    if (!out) {
        Log::Errorf("The UI dump could not be written to {}", file.string());
        return false;
    }
    Log::Infof("UI dump written to {}", file.string());
    return true;
}

} // namespace Tolvan::Platform::UI
