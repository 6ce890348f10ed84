/*
 * Opens the mystery box found at Awake when an object tagged Player enters, then switches its own
 * object off.
 */
#include "game/mystery_box/mystery_box_trigger.h"

#include "game/mystery_box/mystery_box.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/world.h"

namespace Tolvan::Mystery {

using namespace Platform;

void MysteryBoxTrigger::Awake() {
    _mysteryBox = GetWorld().FindObjectOfType<MysteryBox>(true);
    if (!_mysteryBox) Log::Warning("The mystery-box trigger found no mystery box in the loaded scenes");
}

void MysteryBoxTrigger::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().CompareTag("Player")) return;
    if (_mysteryBox) _mysteryBox->Open();
    // Prevents a second opening; ResetMysteryBoxTrigger can set the object active again when it is
    // enabled.
    gameObject().SetActive(false);
}

} // namespace Tolvan::Mystery
