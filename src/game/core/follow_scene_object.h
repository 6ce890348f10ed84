#pragma once
// Keeps chosen world axes of its object at a target's coordinate plus an offset; the other axes
// keep their own value.
#include "platform/component.h"
#include "platform/game_object.h"

namespace Tolvan {

class FollowSceneObject : public Platform::Component {
public:
    bool x = false, y = false, z = false;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
    Platform::GameObject* target = nullptr;

    void Fields(Platform::FieldList& f) override {
        f("x", x)("y", y)("z", z)("offsetX", offsetX)("offsetY", offsetY)("offsetZ", offsetZ)("target", target);
    }
    void Update() override;
};

} // namespace Tolvan
