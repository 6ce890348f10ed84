#pragma once
// An on/off switch: a click flips `isOn` and raises `onValueChanged`; its mark graphic shows while on.
// Toggles of one `ToggleGroup` are exclusive: switching one on switches the others off.
#include <vector>

#include "platform/hook.h"
#include "platform/ui/selectable.h"

namespace Tolvan::Platform::UI {

class ToggleGroup;

class Toggle : public Selectable, public IPointerClickHandler {
public:
    Graphic* graphic = nullptr; // the check mark
    ToggleGroup* group = nullptr; // set through SetGroup once the toggle is live
    Hook<bool> onValueChanged;

    void Fields(FieldList& f) override {
        Selectable::Fields(f);
        f("graphic", graphic)("group", group)("isOn", isOn_)("onValueChanged", onValueChanged);
    }

    bool IsOn() const { return isOn_; }
    // Raises onValueChanged when the value changes (as a click would).
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    // Joins a group (null: none); a toggle that is on switches the group's others off.
    void SetGroup(ToggleGroup* g);

    void OnEnable() override;
    void OnDisable() override;
    void OnPointerClick(PointerEventData& e) override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    void ShowMark();
    bool isOn_ = true;
};

class ToggleGroup : public Component {
public:
    bool allowSwitchOff = false; // false: the toggle that is on stays on when clicked
    void Fields(FieldList& f) override { f("allowSwitchOff", allowSwitchOff); }

    bool AnyOn() const;
    void SetAllOff();
    void OnDestroy() override;

private:
    friend class Toggle;
    void Register(Toggle* t);
    void Unregister(Toggle* t);
    void TurnedOn(Toggle* t);
    std::vector<Toggle*> toggles_;
};

} // namespace Tolvan::Platform::UI
