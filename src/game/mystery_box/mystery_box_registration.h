#pragma once
// Registers the mystery box for content files.
namespace Tolvan::Mystery {
void RegisterMysteryBoxTypes();
}
