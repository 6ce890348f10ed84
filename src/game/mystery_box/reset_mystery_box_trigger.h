#pragma once
// Arms the mystery box again whenever its level piece is placed on the road again.
#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan::Mystery {

class ResetMysteryBoxTrigger : public Platform::Component {
public:
    Platform::GameObject* mysteryBoxTrigger = nullptr;

    void Fields(Platform::FieldList& f) override { f("mysteryBoxTrigger", mysteryBoxTrigger); }
    void OnEnable() override {
        if (mysteryBoxTrigger) mysteryBoxTrigger->SetActive(true);
    }
};

} // namespace Tolvan::Mystery
