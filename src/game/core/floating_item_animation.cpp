/*
 * The bob is recomputed each frame from the position saved in Start, so it gathers no drift, while
 * the spin accumulates by frame time.
 */
#include "game/core/floating_item_animation.h"

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/game_object.h"
#include "platform/time.h"

namespace Tolvan {

using namespace Platform;

void FloatingItemAnimation::Start() {
    _originalPosLocal = transform().LocalPosition();
}

void FloatingItemAnimation::Update() {
    // The clock of the latest physics step: whole steps of game time.
    const double step = Clock().FixedDeltaTime();
    // The 1e-6 keeps a quotient a hair below a whole number from losing a step; with step 0.02,
    // time 0.05 gives 0.04.
    const double t = step > 0 ? std::floor(Clock().TimeSinceStart() / step + 1e-6) * step : Clock().TimeSinceStart();
    _tempPos = _originalPosLocal;
    _tempPos.y += amplitude * static_cast<float>(std::sin(t * glm::pi<double>() * frequency));
    transform().SetLocalPosition(_tempPos);
    transform().Rotate({0, rotationSpeed * Clock().DeltaTime(), 0});
}

} // namespace Tolvan
