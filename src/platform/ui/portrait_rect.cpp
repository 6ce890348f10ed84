/*
 * Copies one of two stored arrangements onto the element's RectTransform, chosen by the shape of
 * the screen.
 */
#include "platform/ui/portrait_rect.h"

#include "platform/game_object.h"
#include "platform/ui/canvas.h"

namespace Tolvan::Platform::UI {

void PortraitRect::OnEnable() { Arrange(Canvas::PortraitScreen()); }

void PortraitRect::Arrange(bool portraitScreen) {
    auto* rt = gameObject().GetComponent<RectTransform>();
    // An object without a RectTransform is left as it is.
    if (!rt) return;
    const Values& v = portraitScreen ? portrait : landscape;
    rt->anchorMin = v.anchorMin;
    rt->anchorMax = v.anchorMax;
    rt->pivot = v.pivot;
    rt->anchoredPosition = v.anchoredPosition;
    rt->sizeDelta = v.sizeDelta;
}

} // namespace Tolvan::Platform::UI
