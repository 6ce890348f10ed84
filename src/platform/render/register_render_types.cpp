/*
 * Ties each drawing, camera and particle class to the string that content files name it by, with
 * components and assets going to separate registries. The strings are part of the content format,
 * so renaming a class must leave its string as it is.
 */
#include "platform/render/register_render_types.h"

#include "platform/camera/camera_brain.h"
#include "platform/camera/camera_noise_profile.h"
#include "platform/camera/virtual_camera.h"
#include "platform/particles/particle_system.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/screen_fade_timings.h"
#include "platform/render/text_mesh.h"

namespace Tolvan::Platform {

void RegisterRenderTypes() {
    Component::Register<MeshRenderer>("MeshRenderer");
    Component::Register<ParticleSystem>("ParticleSystem");
    Component::Register<TextMesh>("TextMesh");
    Component::Register<VirtualCamera>("VirtualCamera");
    Component::Register<CameraBrain>("CameraBrain");
    Asset::Register<Material>("Material");
    Asset::Register<CameraNoiseProfile>("CameraNoiseProfile");
    Asset::Register<ScreenFadeTimings>("ScreenFadeTimings");
}

} // namespace Tolvan::Platform
