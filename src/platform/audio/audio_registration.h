#pragma once
// Registers the sound components and assets for content files.
namespace Tolvan::Platform {
void RegisterAudioTypes();
}
