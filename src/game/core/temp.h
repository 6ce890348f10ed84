#pragma once
// The boot component: keeps the screen awake, asks for 60 frames per second, then replaces the boot
// scene with the persistent scene.
#include <string>

#include "platform/component.h"

namespace Tolvan {

class Temp : public Platform::Component {
public:
    std::string sceneLabel; // designates the persistent scene
    void Fields(Platform::FieldList& f) override { f("sceneLabel", sceneLabel); }
    void Start() override;
};

} // namespace Tolvan
