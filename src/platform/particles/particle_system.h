#pragma once
// A particle effect simulated on the CPU: emission by rate and bursts, lifetime, start speed, size
// and colour, size and colour over life, gravity, an emitter shape, local or world simulation, a
// particle budget. The renderer draws the particles as camera-facing quads. Sparks, flames, speed
// lines and explosions are settings of this one component.
#include <cstdint>
#include <glm/glm.hpp>
#include <random>
#include <vector>

#include "platform/component.h"

namespace Tolvan::Platform {

enum class ParticleShapeType : int32_t { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticleSpace : int32_t { Local = 0, World = 1 };
enum class ParticleBlend : int32_t { Alpha = 0, Additive = 1 };
enum class ParticleRenderMode : int32_t { Billboard = 0, Stretched = 1 };

// A value drawn uniformly between two bounds for each particle.
struct ParticleRange {
    float min = 1, max = 1;
    void Fields(FieldList& f) { f("min", min)("max", max); }
};
struct ParticleColorRange {
    glm::vec4 min{1}, max{1};
    void Fields(FieldList& f) { f("min", min)("max", max); }
};

// `count` particles at `time` seconds into each cycle, repeated `cycles` times `interval` apart.
struct ParticleBurst {
    float time = 0;
    int count = 10;
    int cycles = 1;
    float interval = 0.01f;
    void Fields(FieldList& f) { f("time", time)("count", count)("cycles", cycles)("interval", interval); }
};

// Where particles start and which way they fly, in the emitter's frame (the cone opens along +z).
struct ParticleShape {
    ParticleShapeType type = ParticleShapeType::Cone;
    float angle = 25.0f;  // cone half-angle, degrees
    float radius = 0.5f;  // cone base or sphere radius
    float radiusThickness = 1.0f; // 0: from the rim or surface only, 1: from the whole area or volume
    glm::vec3 boxSize{1}; // box: particles start inside it and fly along +z
    void Fields(FieldList& f) {
        f("type", type)("angle", angle)("radius", radius)("radiusThickness", radiusThickness)("boxSize", boxSize);
    }
};

struct Particle {
    glm::vec3 position; // in the simulation space
    glm::vec3 velocity;
    float age;
    float lifetime;
    float size;
    glm::vec4 color;
};

class ParticleSystem : public Component {
public:
    bool playOnAwake = true; // starts playing whenever its object becomes active
    bool looping = true;
    float duration = 5.0f;   // one emission cycle, seconds
    ParticleRange startLifetime{1, 1};
    ParticleRange startSpeed{5, 5};
    ParticleRange startSize{1, 1};
    ParticleColorRange startColor;
    float rateOverTime = 10.0f; // particles per second while emitting
    std::vector<ParticleBurst> bursts;
    float gravityModifier = 0.0f;           // times 9.81 m/s² downward
    glm::vec2 sizeOverLifetime{1, 1};       // size factor at birth and at death (linear between)
    glm::vec4 colorOverLifetimeStart{1};    // colour factor at birth
    glm::vec4 colorOverLifetimeEnd{1};      // colour factor at death
    ParticleShape shape;
    ParticleSpace simulationSpace = ParticleSpace::Local;
    int maxParticles = 1000;
    ParticleBlend blend = ParticleBlend::Alpha;
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    float lengthScale = 0.05f; // stretched: extra length per metre per second of speed
    bool useUnscaledTime = false;
    uint32_t seed = 0; // 0: a seed of its own from the object's id

    void Fields(FieldList& f) override {
        f("playOnAwake", playOnAwake)("looping", looping)("duration", duration)("startLifetime", startLifetime)(
            "startSpeed", startSpeed)("startSize", startSize)("startColor", startColor)("rateOverTime", rateOverTime)(
            "bursts", bursts)("gravityModifier", gravityModifier)("sizeOverLifetime", sizeOverLifetime)(
            "colorOverLifetimeStart", colorOverLifetimeStart)("colorOverLifetimeEnd", colorOverLifetimeEnd)("shape", shape)(
            "simulationSpace", simulationSpace)("maxParticles", maxParticles)("blend", blend)("renderMode", renderMode)(
            "lengthScale", lengthScale)("useUnscaledTime", useUnscaledTime)("seed", seed);
    }

    // Starts a new emission cycle (bursts fire again); does nothing while already emitting.
    void Play();
    // Stops emitting; live particles finish their lives (or vanish at once with `clear`).
    void Stop(bool clear = false);
    // Removes every live particle.
    void Clear();
    // Emits `count` particles now, playing or not.
    void Emit(int count);
    // Advances the effect by `dt` seconds (the frame loop does this every frame).
    void Simulate(float dt);

    bool IsPlaying() const { return playing_; }
    bool IsEmitting() const { return emitting_; }
    bool IsAlive() const { return emitting_ || !particles_.empty(); }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    float CycleTime() const { return cycleTime_; } // seconds into the current emission cycle
    const std::vector<Particle>& Particles() const { return particles_; }
    // Size and colour of a particle now, with the over-life factors applied.
    float CurrentSize(const Particle& p) const;
    glm::vec4 CurrentColor(const Particle& p) const;

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void OnOriginShift(const glm::vec3& delta) override;
    ~ParticleSystem() override;

    // Every enabled particle system on an active object of `world` (the renderer's draw list).
    static const std::vector<ParticleSystem*>& Active(const World& world);

private:
    void EmitOne(const glm::mat4& emitter, float scale);
    void FireBursts();
    void EnsureSeeded();
    void EmitMany(int count);
    float Draw(const ParticleRange& r);

    std::vector<Particle> particles_;
    std::vector<int> burstFired_; // cycles of each burst fired in this cycle
    std::mt19937 rng_;
    bool seeded_ = false;
    bool playing_ = false;
    bool emitting_ = false;
    float cycleTime_ = 0;
    double emitDebt_ = 0; // fractional particles owed by the rate
    glm::vec3 lastEmitterPos_{0};
    bool hasLastEmitterPos_ = false;
    int32_t slot_ = -1;
};

} // namespace Tolvan::Platform
