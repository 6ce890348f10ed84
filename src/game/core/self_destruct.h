#pragma once
// Removes its object once the player has ridden more than 50 units down the road (scenery that
// only the start of a run shows).
#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/routine.h"

namespace Tolvan {

class SelfDestruct : public Platform::Component {
public:
    static constexpr float DESTROY_AFTER_Z = 50.0f;
    Platform::GameObject* player = nullptr;

    void Fields(Platform::FieldList& f) override { f("player", player); }
    void Start() override;

private:
    Platform::Routine WaitForPlayer();
};

} // namespace Tolvan
