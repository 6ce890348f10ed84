/*
 * Ties the names used in content files to the mystery box's classes, so that loading can create
 * them by name.
 */
#include "game/mystery_box/mystery_box_registration.h"

#include "game/mystery_box/mystery_box.h"
#include "game/mystery_box/mystery_box_trigger.h"
#include "game/mystery_box/mystery_item_so.h"
#include "game/mystery_box/mystery_item_subscriber.h"
#include "game/mystery_box/reset_mystery_box_trigger.h"

namespace Tolvan::Mystery {

void RegisterMysteryBoxTypes() {
    // The prize is an asset, shared by the box and its subscribers through shared_ptr; the other
    // four are components.
    Platform::Asset::Register<MysteryItemSO>("MysteryItemSO");
    Platform::Component::Register<MysteryBox>("MysteryBox");
    Platform::Component::Register<MysteryBoxTrigger>("MysteryBoxTrigger");
    Platform::Component::Register<ResetMysteryBoxTrigger>("ResetMysteryBoxTrigger");
    Platform::Component::Register<MysteryItemSubscriber>("MysteryItemSubscriber");
}

} // namespace Tolvan::Mystery
