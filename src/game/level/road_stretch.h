#pragma once
// The road of a level piece whose length is set at run time: when enabled it lays its tiles (its
// children, copied from the first as more are needed) back to back from the piece's start to the
// end marker, the last one shortened to fit, and hides the tiles it does not need.
#include "platform/component.h"

namespace Tolvan::Level {

class RoadStretch : public Platform::Component {
public:
    Platform::GameObject* end = nullptr; // its local z is the road's length
    float tileLength = 30.0f;

    void Fields(Platform::FieldList& f) override { f("end", end)("tileLength", tileLength); }
    void OnEnable() override;

    // Lays the tiles for `length`.
    void Fit(float length);
};

} // namespace Tolvan::Level
