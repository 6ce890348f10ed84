#pragma once
// Scene wiring helper: raises its hook before its first frame (the persistent scene uses it to
// show the menu once it is up).
#include "platform/component.h"

namespace Tolvan {

class StartSignal : public Platform::Component {
public:
    Platform::Hook<> onStart;
    void Fields(Platform::FieldList& f) override { f("onStart", onStart); }
    void Start() override { onStart.Invoke(); }
};

} // namespace Tolvan
