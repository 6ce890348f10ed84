#pragma once
// A world's enabled components of one kind (`world.Get<EnabledList<MeshRenderer>>()`), in a list
// that a component joins and leaves in constant time: each keeps its slot, and the last one takes
// the slot of one that leaves.
#include <cstdint>
#include <vector>

#include "platform/world.h"

namespace Tolvan::Platform {

template <class T>
struct EnabledList {
    std::vector<T*> items;

    void Add(T* c, int32_t& slot) {
        if (slot >= 0) return;
        slot = static_cast<int32_t>(items.size());
        items.push_back(c);
    }
    void Remove(int32_t& slot, int32_t T::*slotOf) {
        if (slot < 0) return;
        T* last = items.back();
        items[static_cast<size_t>(slot)] = last;
        last->*slotOf = slot;
        items.pop_back();
        slot = -1;
    }
    // The enabled ones of `world` (none without a world, or in one that never had one).
    static const std::vector<T*>& Of(const World* world) {
        static const std::vector<T*> none; // never written
        const EnabledList* l = world ? world->TryGetSubsystem<EnabledList>() : nullptr;
        return l ? l->items : none;
    }
};

} // namespace Tolvan::Platform
