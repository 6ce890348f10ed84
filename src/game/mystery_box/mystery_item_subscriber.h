#pragma once
// Grants one prize of the mystery box in the scene: it forwards the prize's OnItemReceived to its
// own hook, which the scene wires to the grant (coins, gems, ...).
#include <memory>

#include "game/mystery_box/mystery_item_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::Mystery {

class MysteryItemSubscriber : public Platform::Component {
public:
    std::shared_ptr<MysteryItemSO> mysteryItemSO;
    Platform::Hook<> onItemReceived;

    void Fields(Platform::FieldList& f) override { f("mysteryItemSO", mysteryItemSO)("onItemReceived", onItemReceived); }
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override { OnDisable(); }

private:
    uint64_t _listener = 0;
    std::shared_ptr<MysteryItemSO> _subscribedTo;
};

} // namespace Tolvan::Mystery
