#pragma once
// The coin magnet's reach: a large trigger volume around the rider that marks every coin entering
// it, so that the coin flies to the rider. The magnet's start and stop switch its object.
#include "platform/component.h"

namespace Tolvan::PowerUps::Magnet {

class CoinDetector : public Platform::Component {
public:
    void OnTriggerEnter(Platform::Collider& other) override;
};

} // namespace Tolvan::PowerUps::Magnet
