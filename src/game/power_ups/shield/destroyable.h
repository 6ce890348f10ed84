#pragma once
// An obstacle that can be blown up (by the shield or a missile): it plays its own explosion where
// it stands and leaves the road. The explosion is one instance per obstacle, made before its first
// frame at the scene's root so that it plays on after the obstacle is gone, and reused.
#include <glm/glm.hpp>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/particles/particle_system.h"

namespace Tolvan::PowerUps::Shield {

class Destroyable : public Platform::Component {
public:
    Platform::Hook<> onDestroy;
    Platform::ParticleSystem* explosionTemplate = nullptr;
    float explosionScale = 1.0f;
    glm::vec3 explosionOffset{0}; // from the obstacle's position, world axes

    void Fields(Platform::FieldList& f) override {
        f("onDestroy", onDestroy)("explosionTemplate", explosionTemplate)("explosionScale", explosionScale)(
            "explosionOffset", explosionOffset);
    }
    void Start() override;
    void OnDestroy() override;

    // Blows the obstacle up: the hook, the explosion, and the obstacle made inactive.
    void Destroy();

    Platform::ParticleSystem* Explosion() const;

private:
    void MakeExplosion();
    Platform::ParticleSystem* _explosion = nullptr;
    std::weak_ptr<const void> _explosionLife;
};

} // namespace Tolvan::PowerUps::Shield
