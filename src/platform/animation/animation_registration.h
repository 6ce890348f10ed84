#pragma once
// Registers the animation and rigging types for content files under their class names.
namespace Tolvan::Platform {
void RegisterAnimationTypes();
}
