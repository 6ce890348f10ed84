#pragma once
// Physics layers by name. Objects carry a layer index; masks are bit sets of layers.
#include <cstdint>
#include <string>
#include <string_view>

namespace Tolvan::Platform {

using LayerMask = uint32_t;

class Layers {
public:
    static constexpr int kCount = 32;
    static constexpr int Default = 0;
    static constexpr int IgnoreRaycast = 2;
    static constexpr int UI = 5;
    // Index of a named layer, or -1.
    static int NameToLayer(std::string_view name);
    static std::string_view LayerToName(int layer);
    // Mask of the named layers; unknown names are left out.
    template <class... N>
    static LayerMask GetMask(N... names) {
        LayerMask m = 0;
        ((m |= Bit(NameToLayer(names))), ...);
        return m;
    }
    static constexpr LayerMask Bit(int layer) { return layer >= 0 && layer < kCount ? (1u << layer) : 0u; }
    static constexpr LayerMask kAll = 0xffffffffu;
    // Everything but "Ignore Raycast": what queries hit when no mask is given.
    static constexpr LayerMask kDefaultRaycast = ~(1u << IgnoreRaycast);
};

} // namespace Tolvan::Platform
