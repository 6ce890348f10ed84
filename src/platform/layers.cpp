/*
 * Maps layer names to indices and back through one fixed table.
 */
#include "platform/layers.h"

#include <array>

namespace Tolvan::Platform {
namespace {
// The project's layer table; empty names are free slots.
constexpr std::array<std::string_view, Layers::kCount> kNames = {
    "Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "Player", "Enemy",
    "Obstacle", "Road", "Pickup", "Ragdoll", "Traffic", "Wall", "Trigger", "Bonus",
};
} // namespace

int Layers::NameToLayer(std::string_view name) {
    // Free slots are empty strings, so an empty name would otherwise match slot 3.
    if (name.empty()) return -1;
    for (int i = 0; i < kCount; ++i)
        if (kNames[i] == name) return i;
    return -1;
}

std::string_view Layers::LayerToName(int layer) {
    // An index out of range gives the same empty view as a free slot.
    return layer >= 0 && layer < kCount ? kNames[layer] : std::string_view();
}

} // namespace Tolvan::Platform
