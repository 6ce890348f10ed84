#pragma once
// A push button: raises `onClick` when pressed and released on it while interactable.
#include "platform/hook.h"
#include "platform/ui/selectable.h"

namespace Tolvan::Platform::UI {

class Button : public Selectable, public IPointerClickHandler {
public:
    Hook<> onClick;

    void Fields(FieldList& f) override {
        Selectable::Fields(f);
        f("onClick", onClick);
    }
    void OnPointerClick(PointerEventData& e) override;
};

} // namespace Tolvan::Platform::UI
