#pragma once
// GLSL sources of the world, sky, particle and cover shaders (without the version line).
namespace Tolvan::Platform::Shaders {

extern const char* const kWorldVertex;
extern const char* const kWorldFragment;
extern const char* const kSkyVertex;
extern const char* const kSkyFragment;
extern const char* const kParticleVertex;
extern const char* const kParticleFragment;
extern const char* const kCoverVertex;
extern const char* const kCoverFragment;

} // namespace Tolvan::Platform::Shaders
