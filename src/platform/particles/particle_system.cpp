/*
 * Simulates particle effects on the CPU. A step ages, moves and retires the live particles first,
 * then walks its time through one or more emission cycles, turning the rate and the due bursts
 * into new particles placed by the emitter's shape. Emission state (cycle time, fractional debt,
 * burst counts, last emitter position) carries over between steps and is reset by Play. The random
 * generator must be seeded before a particle is drawn, which both Simulate and Emit see to.
 */
#include "platform/particles/particle_system.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "platform/enabled_list.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/transform.h"

namespace Tolvan::Platform {

namespace {
constexpr float kGravity = 9.81f;
constexpr int kMaxCyclesPerStep = 1000; // a huge step over a tiny cycle stops here rather than spinning
constexpr float kTeleportDistance = 25.0f; // an emitter moving further in one frame jumped (origin shift)

// Particle size is one number, so an uneven scale is reduced to its largest axis: (1, 2, 3) gives
// 3.
float UniformScale(const glm::mat4& m) {
    return std::max({glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])), glm::length(glm::vec3(m[2]))});
}
} // namespace

const std::vector<ParticleSystem*>& ParticleSystem::Active(const World& world) {
    return EnabledList<ParticleSystem>::Of(&world);
}

ParticleSystem::~ParticleSystem() {
    if (slot_ >= 0) GetSubsystem<EnabledList<ParticleSystem>>().Remove(slot_, &ParticleSystem::slot_);
}

void ParticleSystem::OnEnable() {
    if (slot_ < 0) GetSubsystem<EnabledList<ParticleSystem>>().Add(this, slot_);
    // Forgets the old position, so that no trail is laid from where it was last enabled.
    hasLastEmitterPos_ = false;
    if (playOnAwake) Play();
}

void ParticleSystem::OnDisable() {
    Stop(true);
    if (slot_ >= 0) GetSubsystem<EnabledList<ParticleSystem>>().Remove(slot_, &ParticleSystem::slot_);
}

void ParticleSystem::Update() { Simulate(useUnscaledTime ? Clock().UnscaledDeltaTime() : Clock().DeltaTime()); }

void ParticleSystem::EnsureSeeded() {
    if (seeded_) return;
    rng_.seed(seed != 0 ? seed : static_cast<uint32_t>(InstanceId() * 2654435761ull + 12345u));
    seeded_ = true;
}

float ParticleSystem::Draw(const ParticleRange& r) {
    // Equal bounds use up no random number; swapped bounds are put in order.
    if (r.min == r.max) return r.min;
    std::uniform_real_distribution<float> d(std::min(r.min, r.max), std::max(r.min, r.max));
    return d(rng_);
}

void ParticleSystem::Play() {
    if (emitting_) return;
    playing_ = emitting_ = true;
    cycleTime_ = 0;
    emitDebt_ = 0;
    burstFired_.assign(bursts.size(), 0);
    hasLastEmitterPos_ = false;
}

void ParticleSystem::Stop(bool clear) {
    // Only emission ends here: Simulate does not test playing_, so remaining particles keep ageing
    // and moving.
    emitting_ = false;
    playing_ = false;
    if (clear) Clear();
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    EnsureSeeded();
    const glm::mat4& m = transform().LocalToWorld();
    const float scale = UniformScale(m);
    for (int i = 0; i < count; ++i) EmitOne(m, scale);
}

void ParticleSystem::EmitMany(int count) {
    if (count <= 0) return;
    glm::mat4 m = transform().LocalToWorld();
    const float scale = UniformScale(m);
    const glm::vec3 now(m[3]);
    const bool spread = simulationSpace == ParticleSpace::World && hasLastEmitterPos_ &&
                        glm::distance(lastEmitterPos_, now) < kTeleportDistance;
    // With 4 particles the fractions are 1/4, 1/2, 3/4 and 1, so the last one starts at the
    // current position and none repeats the previous one.
    for (int i = 0; i < count; ++i) {
        // A moving emitter in world space lays this frame's particles along its path, not in a clump.
        if (spread) m[3] = glm::vec4(glm::mix(lastEmitterPos_, now, static_cast<float>(i + 1) / count), 1.0f);
        EmitOne(m, scale);
    }
}

void ParticleSystem::EmitOne(const glm::mat4& emitter, float scale) {
    // Over budget the particle is dropped for good; the rate's debt and the burst counts already
    // treat it as emitted.
    if (static_cast<int>(particles_.size()) >= maxParticles) return;
    std::uniform_real_distribution<float> u01(0.0f, 1.0f);
    auto randomUnit = [&] {
        // An even z and an even angle cover the sphere evenly; max keeps rounding from putting a
        // negative under the root.
        float z = u01(rng_) * 2.0f - 1.0f;
        float t = u01(rng_) * glm::two_pi<float>();
        float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
        return glm::vec3(r * std::cos(t), r * std::sin(t), z);
    };
    const float thickness = std::clamp(shape.radiusThickness, 0.0f, 1.0f);
    glm::vec3 pos(0), dir(0, 0, 1);
    switch (shape.type) {
    case ParticleShapeType::Point:
        dir = randomUnit();
        break;
    case ParticleShapeType::Sphere: {
        dir = randomUnit();
        // The cube root evens out density over the volume: at full thickness a draw of 0.125 lands
        // at half the radius.
        float r = shape.radius * glm::mix(1.0f, std::cbrt(u01(rng_)), thickness);
        pos = dir * r;
        break;
    }
    case ParticleShapeType::Cone: {
        const float angle = glm::radians(std::clamp(shape.angle, 0.0f, 90.0f));
        const float t = u01(rng_) * glm::two_pi<float>();
        const glm::vec2 radial(std::cos(t), std::sin(t));
        if (shape.radius > 1e-6f) {
            // Particles lean outward in proportion to how far from the axis they start.
            float share = glm::mix(1.0f, std::sqrt(u01(rng_)), thickness);
            // The square root evens out density over the disc: at full thickness a draw of 0.25
            // gives share 0.5, so a 25 degree cone tilts that particle 12.5 degrees.
            pos = glm::vec3(radial * (shape.radius * share), 0);
            float tilt = angle * share;
            dir = glm::vec3(radial * std::sin(tilt), std::cos(tilt));
        } else {
            float cosTilt = glm::mix(1.0f, std::cos(angle), u01(rng_));
            float sinTilt = std::sqrt(std::max(0.0f, 1.0f - cosTilt * cosTilt));
            dir = glm::vec3(radial * sinTilt, cosTilt);
        }
        break;
    }
    case ParticleShapeType::Box:
        pos = (glm::vec3(u01(rng_), u01(rng_), u01(rng_)) - 0.5f) * shape.boxSize;
        break;
    }
    Particle p;
    p.lifetime = Draw(startLifetime);
    if (p.lifetime <= 0) return;
    p.age = 0;
    const glm::vec3 velocity = dir * Draw(startSpeed);
    p.size = Draw(startSize);
    p.color = glm::mix(startColor.min, startColor.max, u01(rng_));
    if (simulationSpace == ParticleSpace::World) {
        p.position = glm::vec3(emitter * glm::vec4(pos, 1.0f));
        // The 3x3 part leaves out translation but keeps scale, so a larger emitter also throws
        // faster.
        p.velocity = glm::mat3(emitter) * velocity;
        p.size *= scale;
    } else {
        p.position = pos;
        p.velocity = velocity;
    }
    particles_.push_back(p);
}

void ParticleSystem::FireBursts() {
    if (burstFired_.size() != bursts.size()) burstFired_.resize(bursts.size(), 0);
    for (size_t i = 0; i < bursts.size(); ++i) {
        const ParticleBurst& b = bursts[i];
        const int cycles = std::max(1, b.cycles);
        // Catches up on each repeat now due: time 1, interval 0.5 and 3 cycles fire at 1, 1.5 and
        // 2, so a step from 0.9 to 1.6 fires two.
        while (burstFired_[i] < cycles && b.time + burstFired_[i] * std::max(b.interval, 0.0f) <= cycleTime_ + 1e-6f) {
            ++burstFired_[i];
            EmitMany(b.count);
        }
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    EnsureSeeded();
    const glm::mat4& m = transform().LocalToWorld();

    // Age, move and retire the live particles.
    glm::vec3 gravity(0, -kGravity * gravityModifier, 0);
    if (simulationSpace == ParticleSpace::Local && gravityModifier != 0) {
        glm::mat3 toLocal = glm::inverse(glm::mat3(m));
        gravity = toLocal * gravity;
    }
    for (size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle fills the gap and i stays put so that it is aged too; order is not
            // kept.
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }

    // Emit over the step, cycle by cycle.
    const float cycle = std::max(duration, 1e-3f);
    float remaining = dt;
    // A step may cross cycles: looping with duration 1, cycle time 0.75 and dt 0.5, the first pass
    // takes 0.25 to the end and the second spends 0.25 in the new cycle.
    for (int guard = 0; emitting_ && remaining > 0 && guard < kMaxCyclesPerStep; ++guard) {
        float span = std::min(remaining, cycle - cycleTime_);
        emitDebt_ += static_cast<double>(std::max(rateOverTime, 0.0f)) * span;
        // At rate 10 a step of 0.05 s owes half a particle, so every second step emits one; the
        // small tolerance absorbs rounding.
        int n = static_cast<int>(std::floor(emitDebt_ + 1e-6));
        emitDebt_ = std::max(0.0, emitDebt_ - n);
        EmitMany(n);
        cycleTime_ += span;
        remaining -= span;
        FireBursts();
        if (cycleTime_ >= cycle - 1e-6f) {
            if (looping) {
                cycleTime_ = 0;
                burstFired_.assign(bursts.size(), 0);
                // Bursts at time 0 fire as the new cycle opens, even if no time remains in this
                // step.
                FireBursts();
            } else {
                emitting_ = false;
            }
        }
    }
    // Saved after emission, since EmitMany needs the previous step's position.
    lastEmitterPos_ = glm::vec3(m[3]);
    hasLastEmitterPos_ = true;
    if (!emitting_ && particles_.empty()) playing_ = false;
}

float ParticleSystem::CurrentSize(const Particle& p) const {
    float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 0.0f;
    return p.size * glm::mix(sizeOverLifetime.x, sizeOverLifetime.y, t);
}

glm::vec4 ParticleSystem::CurrentColor(const Particle& p) const {
    float t = p.lifetime > 0 ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 0.0f;
    return p.color * glm::mix(colorOverLifetimeStart, colorOverLifetimeEnd, t);
}

void ParticleSystem::OnOriginShift(const glm::vec3& delta) {
    if (simulationSpace != ParticleSpace::World) return;
    for (auto& p : particles_) p.position += delta;
    // Moved too, or the shift would look like emitter travel and spread particles along it.
    lastEmitterPos_ += delta;
}

} // namespace Tolvan::Platform
