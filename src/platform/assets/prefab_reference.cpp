/*
 * Turns an address into a prefab template, reusing the acquired handle while it still fits.
 */
#include "platform/assets/prefab_reference.h"

namespace Tolvan::Platform {

GameObject* PrefabReference::Template() const {
    if (address.empty()) return nullptr;
    if (hold_ && hold_->address == address && Alive(hold_->life)) {
        GameObject* t = hold_->handle.Prefab();
        if (!t->MarkedForDestroy()) return t;
    }
    // A new hold, not a changed one: copies of this reference may share the old.
    auto hold = std::make_shared<Hold>();
    hold->address = address;
    hold->handle = Assets::AcquirePrefab(address);
    GameObject* t = hold->handle.Prefab();
    if (t) hold->life = t->LifeToken();
    hold_ = hold;
    return t;
}

} // namespace Tolvan::Platform
