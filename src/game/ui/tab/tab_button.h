#pragma once
// One tab of a TabGroup: a press shows its content panel and colours the tab as the pressed one.
#include "platform/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_events.h"

namespace Tolvan::Menus::Tab {

class TabGroup;

class TabButton : public Platform::Component, public Platform::UI::IPointerDownHandler {
public:
    TabGroup* tabGroup = nullptr;
    Platform::GameObject* content = nullptr;    // the panel this tab shows
    Platform::UI::Image* background = nullptr;  // the tab's own image, found on creation
    void Fields(Platform::FieldList& f) override { f("tabGroup", tabGroup)("content", content); }
    void Awake() override;
    void OnPointerDown(Platform::UI::PointerEventData& e) override;
    // What a pointer-down does.
    void Press();
};

} // namespace Tolvan::Menus::Tab
