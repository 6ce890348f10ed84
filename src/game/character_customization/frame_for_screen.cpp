/*
 * Matches the camera's aim position and horizontal fit to an upright or sideways screen on every
 * update, so rotation is followed.
 */
#include "game/character_customization/frame_for_screen.h"

#include "platform/ui/canvas.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void FrameForScreen::Update() {
    if (!aim || !camera) return;
    const bool upright = UI::Canvas::PortraitScreen();
    aim->SetPosition(upright ? uprightAim : sideAim);
    camera->lens.horizontalFit = upright ? uprightFit : sideFit;
}

} // namespace Tolvan::CharacterCustomization
