/*
 * Switches a toggle on or off and keeps the toggles of a group exclusive. Clicks and the public
 * setters go through Toggle::Set, which may refuse a switch-off, then stores the value, updates
 * the mark and lets the group switch the others off. Toggles are in their group's list only while
 * enabled, and the group holds plain pointers to them.
 */
#include "platform/ui/toggle.h"

#include <algorithm>

namespace Tolvan::Platform::UI {

void Toggle::ShowMark() {
    if (!graphic) return;
    glm::vec4 t = graphic->Tint();
    // Only alpha changes, so the mark keeps its colour.
    t.a = isOn_ ? 1.0f : 0.0f;
    graphic->SetTint(t);
}

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) {
        ShowMark();
        return;
    }
    if (!on && group && group->Enabled() && !group->allowSwitchOff) {
        // The last one on in an exclusive group stays on.
        bool otherOn = false;
        for (Toggle* t : group->toggles_) otherOn = otherOn || (t != this && t->isOn_);
        if (!otherOn) return;
    }
    // Stored before TurnedOn runs: the others then find this toggle on and pass the last-one-on
    // test above. Their hooks fire before this toggle's own, and also when `notify` is false.
    isOn_ = on;
    ShowMark();
    if (on && group) group->TurnedOn(this);
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::SetGroup(ToggleGroup* g) {
    if (group == g) return;
    if (group) group->Unregister(this);
    group = g;
    // An inactive toggle only remembers the group; OnEnable registers it later.
    if (!group || !IsActiveAndEnabled()) return;
    group->Register(this);
    if (isOn_) group->TurnedOn(this);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (group) group->Register(this);
    ShowMark();
}

void Toggle::OnDisable() {
    if (group) group->Unregister(this);
    Selectable::OnDisable();
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

void ToggleGroup::Register(Toggle* t) {
    if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::Unregister(Toggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }

void ToggleGroup::TurnedOn(Toggle* on) {
    // Iterates over a copy because a listener may disable or regroup a toggle, which edits
    // toggles_ during the loop.
    for (Toggle* t : std::vector<Toggle*>(toggles_))
        if (t != on && t->isOn_) t->Set(false, true);
}

bool ToggleGroup::AnyOn() const {
    return std::any_of(toggles_.begin(), toggles_.end(), [](const Toggle* t) { return t->isOn_; });
}

void ToggleGroup::SetAllOff() {
    for (Toggle* t : std::vector<Toggle*>(toggles_)) {
        if (!t->isOn_) continue;
        // Written directly, since Set would refuse to switch off the last one when allowSwitchOff
        // is false.
        t->isOn_ = false;
        t->ShowMark();
        t->onValueChanged.Invoke(false);
    }
}

void ToggleGroup::OnDestroy() {
    // Registered toggles would otherwise keep a pointer to a destroyed group.
    for (Toggle* t : toggles_)
        if (t->group == this) t->group = nullptr;
    toggles_.clear();
}

} // namespace Tolvan::Platform::UI
