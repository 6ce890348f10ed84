/*
 * Binds each effect component to the name by which content asks for it. The string is separate
 * from the class name: renaming a class leaves content working, while changing a string breaks
 * files that use it.
 */
#include "game/vfx/vfx_registration.h"

#include "game/vfx/camera_shake.h"
#include "game/vfx/impact_effect.h"
#include "game/vfx/make_other_follow.h"
#include "game/vfx/shield_effect_trigger.h"
#include "game/vfx/speed_effect.h"
#include "game/vfx/speed_feel.h"

namespace Tolvan::Vfx {

void RegisterVfxTypes() {
    using Platform::Component;
    Component::Register<CameraShake>("CameraShake");
    Component::Register<SpeedEffect>("SpeedEffect");
    Component::Register<SpeedFeel>("SpeedFeel");
    Component::Register<ShieldEffectTrigger>("ShieldEffectTrigger");
    Component::Register<MakeOtherFollow>("MakeOtherFollow");
    Component::Register<ImpactEffect>("ImpactEffect");
}

} // namespace Tolvan::Vfx
