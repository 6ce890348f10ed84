#pragma once
// Hides its object after a set number of calls (a button that must be pressed a few times).
#include <cstdint>

#include "platform/component.h"

namespace Tolvan {

class ClickCounter : public Platform::Component {
public:
    int32_t clickCount = 0;

    void Fields(Platform::FieldList& f) override { f("clickCount", clickCount); }
    // One more click; the one that reaches clickCount makes the object inactive.
    void IncreaseClickCount();
    int32_t CurrentClickCount() const { return _currentClickCount; }

private:
    int32_t _currentClickCount = 0;
};

} // namespace Tolvan
