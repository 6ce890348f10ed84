#pragma once
// Registers the audio components and data assets for content files.
namespace Tolvan::Audio {
void RegisterAudioTypes();
}
