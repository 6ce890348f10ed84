#pragma once
// A row of tabs: the pressed tab's panel shows and the others hide; the pressed tab is coloured
// `_pressedColor`, the others `_normalColor`. Starting (or enabling again) presses the default tab.
#include <vector>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/ui/graphic.h"

namespace Tolvan::Menus::Tab {

class TabButton;

class TabGroup : public Platform::Component {
public:
    Platform::Hook<> onClick; // a tab became the pressed one
    void Fields(Platform::FieldList& f) override { f("onClick", onClick)("defaultSelectedTab", _defaultSelectedTab); }

    void SetDefaultTab(int index) { _defaultSelectedTab = index; }
    int DefaultTab() const { return _defaultSelectedTab; }
    void OnPressed(Platform::UI::Image* image);
    void ResetTabs();
    const std::vector<TabButton*>& Tabs() const { return _tabButtons; }

    void Start() override;
    void OnEnable() override;

    static constexpr glm::vec4 _normalColor{0.4901961f, 0.4901961f, 0.4901961f, 1};
    static constexpr glm::vec4 _pressedColor{0.87843f, 0.87843f, 0.84705f, 1};

private:
    void PressDefault();
    int _defaultSelectedTab = 0;
    std::vector<TabButton*> _tabButtons;
    bool _started = false;
};

} // namespace Tolvan::Menus::Tab
