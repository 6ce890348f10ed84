#include "game/obstacle/racing_boy/flashing.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render/mesh_renderer.h"

namespace Tolvan::Obstacle::RacingBoy {

using namespace Platform;

void Flashing::Start() {
    auto* renderer = gameObject().GetComponent<MeshRenderer>();
    if (!renderer) {
        Log::Warningf("Flashing on '{}' has no MeshRenderer beside it: no warning is shown", gameObject().Name());
    } else {
        renderer->GetMaterial();
        _material = renderer->material;
        _material->color.a = 0; // dark until the first flash
    }
    BuildSequence();
}

Tween Flashing::Fade(float to, float duration) {
    return Tweens::To<float>(
        *this, [this] { return _material ? _material->color.a : 0.0f; },
        [this](float a) {
            if (_material) _material->color.a = a;
        },
        to, duration);
}

void Flashing::BuildSequence() {
    _sequence = Tweens::NewSequence(this);
    _sequence.Append(Fade(1, FLICKERING_DURATION));
    _sequence.AppendInterval(DURATION);
    _firstHalfTween = Fade(0, FLICKERING_DURATION);
    _sequence.Append(_firstHalfTween);
    // Callables, not completion callbacks: putting a rider away (which completes the flash at once)
    // must not start its flicker or launch it.
    _sequence.AppendCallback([this] { onFlickeringStart.Invoke(); });
    _sequence.Append(Fade(1, FLICKERING_DURATION).SetLoops(FLICKERING_LOOP, LoopType::Yoyo));
    _sequence.Append(Fade(0, FLICKERING_DURATION));
    _sequence.AppendCallback([this] { onFlashEnd.Invoke(); });
    _sequence.SetAutoKill(false);
    _sequence.Pause();
}

void Flashing::Flash() {
    // A copy given back to its pool loses its tweens; the next flash builds the sequence again.
    if (!_sequence.IsActive()) BuildSequence();
    _sequence.Restart();
}

void Flashing::OnDisable() { _sequence.Complete(); }

float Flashing::Alpha() const { return _material ? _material->color.a : 0.0f; }

} // namespace Tolvan::Obstacle::RacingBoy
