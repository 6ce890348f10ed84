#pragma once
// One prize of the mystery box: its icon, and the callbacks that grant it (the scene's
// MysteryItemSubscriber components add themselves).
#include <memory>
#include <string>

#include "platform/asset.h"
#include "platform/hook.h"
#include "platform/sprite.h"

namespace Tolvan::Mystery {

class MysteryItemSO : public Platform::Asset {
public:
    std::shared_ptr<Platform::Sprite> itemSprite;
    // Run when the prize is granted.
    Platform::Hook<> OnItemReceived;

    void Fields(Platform::FieldList& f) override { f("itemSprite", itemSprite); }
    const std::shared_ptr<Platform::Sprite>& ItemSprite() const { return itemSprite; }
    // The asset's name: the last part of its address.
    std::string ItemName() const;
};

} // namespace Tolvan::Mystery
