/*
 * Turns a pointer click into `onClick`; clicks while not interactable are dropped, not deferred.
 */
#include "platform/ui/button.h"

namespace Tolvan::Platform::UI {

void Button::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) onClick.Invoke();
}

} // namespace Tolvan::Platform::UI
