#pragma once
// A headless trace of a ride: once a second of game time it writes one JSON object a line,
//   {"t":1.0,"z":25.3,"speed":30.0,"measuredSpeed":29.8,"drift":0.12}
// with the game seconds since the trace started, the bike's z, its commanded speed, the speed its
// body really moves at along its heading, and the normalized drift power. Lines go to standard output unless a sink is set.
#include <functional>
#include <string>

#include "game/movement/kart_controller.h"
#include "platform/component.h"

namespace Tolvan::Movement {

class RideTrace : public Platform::Component {
public:
    KartController* kartController = nullptr;
    float interval = 1.0f; // game seconds between lines

    // Where the lines go (one call a line, without the newline); standard output by default.
    std::function<void(const std::string&)> sink;

    void Fields(Platform::FieldList& f) override { f("kartController", kartController)("interval", interval); }
    void Start() override;
    void Update() override;

    // The line for this moment.
    std::string Line(double t) const;

private:
    double _start = 0;
    double _next = 0;
};

} // namespace Tolvan::Movement
