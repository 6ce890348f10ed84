#pragma once
// Registers the drawing, camera and particle types for content files: the components
// "MeshRenderer", "ParticleSystem", "VirtualCamera", "CameraBrain" and the asset "Material".
namespace Tolvan::Platform {
void RegisterRenderTypes();
} // namespace Tolvan::Platform
