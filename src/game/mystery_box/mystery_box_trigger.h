#pragma once
// The mystery box's trigger volume on its level piece: riding through it opens the scene's box,
// once, until the piece is placed again.
#include "platform/component.h"

namespace Tolvan::Mystery {

class MysteryBox;

class MysteryBoxTrigger : public Platform::Component {
public:
    void Awake() override;
    void OnTriggerEnter(Platform::Collider& other) override;
    MysteryBox* Box() const { return _mysteryBox; }

private:
    MysteryBox* _mysteryBox = nullptr;
};

} // namespace Tolvan::Mystery
