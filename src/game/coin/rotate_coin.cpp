/*
 * Staggers coins through one shared angle, then spins each by frame time.
 */
#include "game/coin/rotate_coin.h"

#include "platform/time.h"
#include "platform/transform.h"

namespace Tolvan::Coin {

void RotateCoin::OnEnable() {
    const float next = _startDegree + START_DEGREE_STEP;
    // 140 becomes 160; 160 + 20 meets the limit and becomes 0.
    _startDegree = next >= START_DEGREE_LIMIT ? 0.0f : next;
    transform().SetRotation(Platform::EulerToQuat({0, _startDegree, 0}));
}

void RotateCoin::Update() { transform().Rotate({0, rotateSpeed * Clock().DeltaTime(), 0}); }

} // namespace Tolvan::Coin
