/*
 * Binds the name "SceneObjectCurve" to its component type for content files.
 */
#include "game/curve/curve_registration.h"

#include "game/curve/scene_object_curve.h"

namespace Tolvan::Curve {

void RegisterCurveTypes() { Platform::Component::Register<SceneObjectCurve>("SceneObjectCurve"); }

} // namespace Tolvan::Curve
