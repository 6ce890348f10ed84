#pragma once
// Registers the curve components for content files ("SceneObjectCurve").
namespace Tolvan::Curve {
void RegisterCurveTypes();
} // namespace Tolvan::Curve
