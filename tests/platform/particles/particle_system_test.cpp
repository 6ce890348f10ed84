// Particle simulation, headless: emission by rate and bursts, lifetimes, the particle budget,
// play/stop/clear, gravity, simulation space and the over-life factors.
#include <gtest/gtest.h>

#include "platform/game_object.h"
#include "platform/particles/particle_system.h"
#include "platform/time.h"
#include "platform/world.h"

namespace Tolvan::Platform {
namespace {

// Drives a particle system without a renderer and checks counts, positions and colours against
// values worked out by hand. The fixture builds a world with one silent emitter; a test sets the
// fields it needs, then either plays the system and runs world frames, or emits directly and steps
// the simulation itself. Frames last a sixtieth of a second, so 60 frames make one second and
// rates and times turn into exact frame counts.
constexpr float kDt = 1.0f / 60.0f;

class ParticleTest : public ::testing::Test {
protected:
    // Gives the tests a quiet start: no rate, and particles that live 10 s, so that none dies
    // while it is being counted. The last Stop(true) ends and clears whatever adding the component
    // may have started before playOnAwake was turned off.
    void SetUp() override {
        world = std::make_unique<World>();
        world->SetActiveScene(world->CreateScene("particles", "tests/particles"));
        emitter = GameObject::Create("Effect", *world);
        ps = emitter->AddComponent<ParticleSystem>();
        ps->playOnAwake = false;
        ps->rateOverTime = 0;
        ps->startLifetime = {10, 10};
        ps->Stop(true);
    }
    // Destroys the world together with its objects. The emitter and system pointers are not owners
    // and must not be used after this.
    void TearDown() override {
        world.reset();
    }
    // Advances the whole world, so time scale and activation take effect. Tests that call Simulate
    // on the system bypass the world's frame.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->Frame(kDt);
    }
    std::unique_ptr<World> world;
    GameObject* emitter = nullptr;
    ParticleSystem* ps = nullptr;
};

// One row of the rate table: particles per second, frames to run, and the count expected after
// them.
struct RateCase {
    float rate;
    int frames;
    int expected;
};

// GoogleTest finds this overload through the type's namespace and uses it to describe a failing
// row in words instead of raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.rate << "/s for " << c.frames << " frames"; }

class EmissionRate : public ParticleTest, public ::testing::WithParamInterface<RateCase> {};

// The expected count is rate times frames divided by 60; ten a second for 30 frames gives 5. It
// relies on the long lifetime from SetUp, since the count covers live particles only.
TEST_P(EmissionRate, EmitsRateTimesElapsedTime) {
    const RateCase c = GetParam();
    ps->rateOverTime = c.rate;
    ps->Play();
    Frames(c.frames);
    EXPECT_EQ(ps->ParticleCount(), c.expected);
}

// The row with 7 a second is the delicate one: about 0.117 particles a frame must add up to
// exactly 7 after 60 frames, with no particle lost to rounding at the end.
INSTANTIATE_TEST_SUITE_P(Rates, EmissionRate,
                         ::testing::Values(RateCase{0, 60, 0}, RateCase{10, 60, 10}, RateCase{10, 30, 5}, RateCase{60, 1, 1},
                                           RateCase{100, 120, 200}, RateCase{7, 60, 7}));

TEST_F(ParticleTest, RateSpreadsOverFramesWithoutLosingFractions) {
    ps->rateOverTime = 45; // 0.75 particles a frame
    ps->Play();
    // Four frames of 0.75 make 3, and 36 more bring the total to 40 frames and 30 particles.
    // Rounding each frame by itself would give 0 or 40 instead.
    Frames(4);
    EXPECT_EQ(ps->ParticleCount(), 3);
    Frames(36);
    EXPECT_EQ(ps->ParticleCount(), 30);
}

TEST_F(ParticleTest, BurstsFireOnTimeWithTheirCycles) {
    // The four numbers act as start time, count, cycles and interval. The second burst therefore
    // releases 5 particles at 0.5, 0.6 and 0.7 s, and the checks below fall just before or after
    // those moments.
    ps->bursts = {ParticleBurst{0, 30, 1, 0}, ParticleBurst{0.5f, 5, 3, 0.1f}};
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->ParticleCount(), 30) << "a burst at time 0 fires on the first frame";
    Frames(28); // 0.483 s
    EXPECT_EQ(ps->ParticleCount(), 30);
    Frames(2); // 0.517 s
    EXPECT_EQ(ps->ParticleCount(), 35);
    Frames(6); // 0.617 s
    EXPECT_EQ(ps->ParticleCount(), 40);
    Frames(6); // 0.717 s
    EXPECT_EQ(ps->ParticleCount(), 45);
    Frames(60);
    EXPECT_EQ(ps->ParticleCount(), 45) << "three cycles, then no more in this emission cycle";
}

TEST_F(ParticleTest, LoopingRepeatsBurstsEachCycleAndOneShotStops) {
    ps->duration = 1;
    ps->bursts = {ParticleBurst{0, 10, 1, 0}};
    ps->looping = true;
    ps->Play();
    // Sixty-one frames reach just past the one-second duration, so the burst at time 0 has fired
    // in the first cycle and again in the second: 10 + 10.
    Frames(61);
    EXPECT_EQ(ps->ParticleCount(), 20);
    EXPECT_TRUE(ps->IsEmitting());

    // Clears the looping run first; its particles live 10 s and would otherwise still be counted
    // in the one-shot part.
    ps->Stop(true);
    ps->looping = false;
    ps->startLifetime = {0.5f, 0.5f};
    ps->Play();
    Frames(61);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsEmitting());
    EXPECT_FALSE(ps->IsPlaying()) << "a one-shot that has played out and died is stopped";
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->ParticleCount(), 10) << "playing a finished one-shot again fires its burst again";
}

TEST_F(ParticleTest, PlayWhileEmittingDoesNotRestart) {
    ps->bursts = {ParticleBurst{0, 10, 1, 0}};
    ps->Play();
    Frames(10);
    // The second Play comes while the system is still emitting. If it started over, the burst at
    // time 0 would fire again and the count would be 20.
    ps->Play();
    Frames(1);
    EXPECT_EQ(ps->ParticleCount(), 10);
}

TEST_F(ParticleTest, ParticlesDieAtTheEndOfTheirLifetime) {
    ps->startLifetime = {0.5f, 0.5f};
    // Emits without Play. The particles still age as the world runs, so a system does not have to
    // be playing for its particles to move on and die.
    ps->Emit(20);
    EXPECT_EQ(ps->ParticleCount(), 20);
    Frames(27); // 0.45 s
    EXPECT_EQ(ps->ParticleCount(), 20);
    Frames(6); // 0.55 s
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsAlive());
}

TEST_F(ParticleTest, RandomLifetimesStayInTheirRange) {
    ps->startLifetime = {0.2f, 1.0f};
    ps->Emit(400);
    // Takes the real count as the reference instead of assuming 400, so the comparisons below do
    // not depend on the particle limit.
    int alive = ps->ParticleCount();
    std::vector<int> counts;
    for (int i = 0; i < 70; ++i) {
        ps->Simulate(1.0f / 60.0f);
        counts.push_back(ps->ParticleCount());
    }
    // Entry i is taken after i + 1 steps. Entry 10 lies at 0.183 s, before the shortest lifetime;
    // entry 35 lies at 0.6 s, in the middle of the range; the last lies at 1.17 s, past the
    // longest.
    EXPECT_EQ(counts[10], alive) << "none dies before 0.2 s";
    EXPECT_LT(counts[35], alive) << "some die between 0.2 and 1 s";
    EXPECT_GT(counts[35], 0);
    EXPECT_EQ(counts.back(), 0) << "all die by 1 s";
}

TEST_F(ParticleTest, MaxParticlesCapsEmission) {
    ps->maxParticles = 50;
    ps->rateOverTime = 1000;
    // The burst alone asks for four times the limit and the rate adds nearly 17 a frame, so both
    // sources press against the cap from the first frame. A direct Emit must respect it too.
    ps->bursts = {ParticleBurst{0, 200, 1, 0}};
    ps->Play();
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        ASSERT_LE(ps->ParticleCount(), 50);
    }
    EXPECT_EQ(ps->ParticleCount(), 50);
    ps->Emit(10);
    EXPECT_EQ(ps->ParticleCount(), 50);
}

TEST_F(ParticleTest, StopLetsLiveParticlesFinishAndClearRemovesThem) {
    ps->rateOverTime = 60;
    ps->startLifetime = {0.5f, 0.5f};
    ps->Play();
    Frames(30);
    const int live = ps->ParticleCount();
    ASSERT_GT(live, 20);
    // Stop without an argument ends emission and keeps the particles. The system then no longer
    // plays but is still alive, and both states are checked.
    ps->Stop();
    EXPECT_FALSE(ps->IsPlaying());
    EXPECT_TRUE(ps->IsAlive());
    Frames(1);
    EXPECT_LE(ps->ParticleCount(), live) << "no new particles after Stop";
    EXPECT_GT(ps->ParticleCount(), 0) << "live ones carry on";
    // Together with the frame above this makes 32 frames, or 0.533 s, which outlasts even a
    // particle born just before Stop.
    Frames(31);
    EXPECT_EQ(ps->ParticleCount(), 0);

    ps->Play();
    Frames(30);
    ASSERT_GT(ps->ParticleCount(), 0);
    ps->Clear();
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_TRUE(ps->IsEmitting()) << "Clear keeps emitting";
    ps->Stop(true);
    Frames(5);
    EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleTest, GravityAndSpeedMoveParticles) {
    ps->shape.type = ParticleShapeType::Cone;
    // With angle and radius both 0 the cone shrinks to a single line along +z, so the particle's
    // start is known exactly and gravity is the only thing acting on y.
    ps->shape.angle = 0;
    ps->shape.radius = 0;
    ps->startSpeed = {2, 2};
    ps->gravityModifier = 1;
    ps->Emit(1);
    for (int i = 0; i < 60; ++i) ps->Simulate(1.0f / 60.0f);
    const Particle& p = ps->Particles().at(0);
    EXPECT_NEAR(p.velocity.y, -9.81f, 1e-3f);
    EXPECT_NEAR(p.velocity.z, 2.0f, 1e-4f);
    EXPECT_NEAR(p.position.z, 2.0f, 1e-3f);
    // One second of free fall is 4.905 units. Stepping in sixtieths lands slightly to one side or
    // the other, depending on whether speed or position is updated first, so the bound is loose.
    EXPECT_LT(p.position.y, -4.5f);
}

TEST_F(ParticleTest, ConeDirectionsStayInsideTheCone) {
    ps->shape.type = ParticleShapeType::Cone;
    ps->shape.angle = 20;
    ps->shape.radius = 0;
    ps->startSpeed = {1, 1};
    ps->Emit(300);
    float widest = 0;
    // At speed 1 the z part of the velocity is the cosine of the angle to the cone's axis. The
    // clamp keeps a value a hair above 1 from turning into NaN in acos.
    for (const Particle& p : ps->Particles()) widest = std::max(widest, glm::degrees(std::acos(std::clamp(p.velocity.z, -1.0f, 1.0f))));
    EXPECT_LE(widest, 20.01f);
    // Guards against the opposite mistake: particles that all fly straight ahead would pass the
    // upper bound as well.
    EXPECT_GT(widest, 10.0f);
}

TEST_F(ParticleTest, SphereShapeStartsWithinTheRadius) {
    ps->shape.type = ParticleShapeType::Sphere;
    ps->shape.radius = 2;
    ps->shape.radiusThickness = 0; // the surface only
    ps->Emit(100);
    for (const Particle& p : ps->Particles()) EXPECT_NEAR(glm::length(p.position), 2.0f, 1e-4f);
}

TEST_F(ParticleTest, LocalParticlesMoveWithTheEmitterWorldOnesStay) {
    ps->startSpeed = {0, 0};
    ps->shape.type = ParticleShapeType::Point;
    GameObject* other = GameObject::Create("World Effect", *world);
    auto* worldPs = other->AddComponent<ParticleSystem>();
    worldPs->playOnAwake = false;
    worldPs->Stop(true);
    worldPs->simulationSpace = ParticleSpace::World;
    worldPs->startSpeed = {0, 0};
    worldPs->startLifetime = {10, 10};
    worldPs->shape.type = ParticleShapeType::Point;
    other->transform().SetPosition({0, 0, 5});

    // Both systems emit before their emitters move, so the two stored positions show what the move
    // did to particles already alive.
    ps->Emit(1);
    worldPs->Emit(1);
    emitter->transform().SetPosition({3, 0, 0});
    other->transform().SetPosition({3, 0, 5});
    Frames(2);
    EXPECT_EQ(ps->Particles()[0].position, glm::vec3(0)) << "local: stored in the emitter's frame";
    EXPECT_EQ(worldPs->Particles()[0].position, glm::vec3(0, 0, 5)) << "world: left where it was emitted";

    // The shift is added to the stored position: z 5 plus -5 gives 0.
    worldPs->OnOriginShift({0, 0, -5});
    EXPECT_EQ(worldPs->Particles()[0].position, glm::vec3(0, 0, 0)) << "world particles follow an origin shift";
}

TEST_F(ParticleTest, WorldSpaceEmissionFromAMovingEmitterSpreadsAlongItsPath) {
    ps->simulationSpace = ParticleSpace::World;
    ps->shape.type = ParticleShapeType::Point;
    ps->startSpeed = {0, 0};
    ps->rateOverTime = 600; // ten a frame
    ps->Play();
    // This frame gives the system a previous position at the origin. Its particles are cleared, so
    // the ones measured below all come from the move.
    Frames(1);
    ps->Clear();
    emitter->transform().SetPosition({0, 0, 1});
    Frames(1);
    ASSERT_EQ(ps->ParticleCount(), 10);
    float lo = 10, hi = -10;
    for (const Particle& p : ps->Particles()) {
        lo = std::min(lo, p.position.z);
        hi = std::max(hi, p.position.z);
    }
    EXPECT_NEAR(hi, 1.0f, 1e-5f);
    // Ten particles are spread over a move of one unit, at 0.1, 0.2 and so on up to 1.0. The old
    // position itself gets none, since the frame before already covered it.
    EXPECT_NEAR(lo, 0.1f, 1e-5f);
}

TEST_F(ParticleTest, AnEmitterThatJumpsDoesNotStringParticlesAlongTheJump) {
    // The floating origin moves the rider back by a kilometre in one frame.
    ps->simulationSpace = ParticleSpace::World;
    ps->shape.type = ParticleShapeType::Point;
    ps->startSpeed = {0, 0};
    ps->rateOverTime = 600;
    emitter->transform().SetPosition({0, 0, 1000});
    ps->Play();
    Frames(1);
    ps->Clear();
    // The emitter moves 999.5 units in one frame. This is treated as a jump and not as a path, so
    // all ten particles start at the new place, z 0.5.
    emitter->transform().SetPosition({0, 0, 0.5f});
    Frames(1);
    ASSERT_EQ(ps->ParticleCount(), 10);
    for (const Particle& p : ps->Particles()) EXPECT_NEAR(p.position.z, 0.5f, 1e-5f);
}

TEST_F(ParticleTest, SizeAndColourChangeOverLife) {
    ps->startSize = {2, 2};
    ps->startColor.min = ps->startColor.max = {1, 0.5f, 0, 1};
    ps->sizeOverLifetime = {1, 0};
    ps->colorOverLifetimeStart = {1, 1, 1, 1};
    ps->colorOverLifetimeEnd = {1, 1, 1, 0};
    ps->startLifetime = {1, 1};
    ps->Emit(1);
    ps->Simulate(0.5f);
    const Particle& p = ps->Particles()[0];
    // Halfway through a one-second life the size factor is 0.5, and 2 times 0.5 is 1. Colour
    // factors multiply the start colour: alpha fades to 0.5, while green keeps its 0.5 because its
    // factor stays 1.
    EXPECT_NEAR(ps->CurrentSize(p), 1.0f, 1e-5f);
    EXPECT_NEAR(ps->CurrentColor(p).a, 0.5f, 1e-5f);
    EXPECT_NEAR(ps->CurrentColor(p).g, 0.5f, 1e-5f);
}

TEST_F(ParticleTest, PlayOnAwakePlaysWhenActivatedAndDeactivationClears) {
    ps->playOnAwake = true;
    ps->rateOverTime = 60;
    // The component was already awake when playOnAwake was set, so the object is switched off and
    // on to give the setting a chance to act.
    emitter->SetActive(false);
    emitter->SetActive(true);
    EXPECT_TRUE(ps->IsPlaying());
    Frames(30);
    EXPECT_GT(ps->ParticleCount(), 0);
    emitter->SetActive(false);
    EXPECT_EQ(ps->ParticleCount(), 0);
    EXPECT_FALSE(ps->IsPlaying());
    // A deactivated system must also leave the world's list of active systems, or code that walks
    // the list would still come across it.
    EXPECT_TRUE(std::find(ParticleSystem::Active(*world).begin(), ParticleSystem::Active(*world).end(), ps) == ParticleSystem::Active(*world).end());
}

TEST_F(ParticleTest, PausedTimeFreezesUnlessUnscaled) {
    ps->rateOverTime = 60;
    ps->Play();
    world->Get<Time>().SetTimeScale(0);
    Frames(30);
    EXPECT_EQ(ps->ParticleCount(), 0);
    // The frames keep coming while the scale is 0. Switching to unscaled time in the middle of
    // play makes the same 30 frames emit 30 particles.
    ps->useUnscaledTime = true;
    Frames(30);
    EXPECT_EQ(ps->ParticleCount(), 30);
    world->Get<Time>().SetTimeScale(1);
}

TEST_F(ParticleTest, SameSeedSameParticles) {
    // Builds a new object for each run, so no random state is carried over from an earlier one.
    // The seed is set before the first Emit, because that is where velocities are drawn.
    auto run = [&](uint32_t seed) {
        GameObject* fresh = GameObject::Create("Seeded", *world);
        auto* s = fresh->AddComponent<ParticleSystem>();
        s->playOnAwake = false;
        s->seed = seed;
        s->shape.type = ParticleShapeType::Sphere;
        s->startSpeed = {1, 5};
        s->Emit(5);
        std::vector<glm::vec3> v;
        for (auto& p : s->Particles()) v.push_back(p.velocity);
        return v;
    };
    EXPECT_EQ(run(42), run(42));
    // Without this check a system that ignored its seed and used the same numbers each time would
    // pass.
    EXPECT_NE(run(42), run(43));
}

} // namespace
} // namespace Tolvan::Platform
