#pragma once
// Registers the run effects for content files.
namespace Tolvan::Vfx {
void RegisterVfxTypes();
}
