// Physics and riding costs: one physics step with the rider, 20 moving dynamic bodies and 300
// static boxes (the tiled test road with its walls), and the same boxes stepped by Bullet alone; the riding components' work per frame and per
// step; a whole headless frame of the same scene.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/core/origin_rebase.h"
#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/movement/procedural_animation.h"
#include "game/shader/curved_world.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/log.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "support/test_road.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// The scene the benchmarks share in form but not in instance: each benchmark function builds its
// own, outside the timed loop. The raw pointers refer to objects made in the world and are not
// deleted here.
struct RideScene {
    World world;
    std::unique_ptr<PhysicsWorld> physics;
    GameObject* bike = nullptr;
    Rigidbody* body = nullptr;
    Movement::KartController* kart = nullptr;
    Movement::ProceduralAnimation* lean = nullptr;
    Shader::CurvedWorld* curved = nullptr;
    std::vector<Rigidbody*> traffic;

    RideScene() {
        Log::SetLevel("error");
        ::setenv("TOLVAN_PREFS_FILE", "/tmp/tolvan-bench-physics-prefs.json", 1);
        Tweens::Install(world);
        physics = std::make_unique<PhysicsWorld>(world);
        Scene* scene = world.CreateScene("bench", "bench");
        world.SetActiveScene(scene);
        Testing::TestRoadOptions road;
        road.tileLength = 20.0f;
        road.length = 2000.0f; // 100 tiles: 100 surfaces and 200 walls
        Testing::BuildTestRoad(*scene, road);

        bike = GameObject::Create("Bike", world);
        bike->SetLayer(Layers::NameToLayer("Player"));
        bike->transform().SetPosition({0, 0.1f, 0});
        auto* box = bike->AddComponent<BoxCollider>();
        box->SetSize({0.6f, 1.0f, 1.8f});
        box->SetCenter({0, 0.4f, 0});
        body = bike->AddComponent<Rigidbody>();
        body->SetConstraints(kFreezeRotation);
        kart = bike->AddComponent<Movement::KartController>();
        bike->AddComponent<Movement::IncreaseSpeed>();
        GameObject* driver = GameObject::Create("Driver", bike->transform());
        GameObject* spine = GameObject::Create("Spine1", driver->transform());
        lean = driver->AddComponent<Movement::ProceduralAnimation>();
        lean->constraint = &spine->transform();
        lean->kartController = kart;
        curved = GameObject::Create("CurvedWorld", world)->AddComponent<Shader::CurvedWorld>();
        auto* rebase = GameObject::Create("OriginRebase", world)->AddComponent<OriginRebase>();
        rebase->player = body;

        // Cars cycle through x = -3, 0 and 3 and stand 9 units apart in z: car 4 is at x 0, z 56,
        // and the last one at z 191. A height of 0.75 is half the box's 1.5, so its underside
        // starts at y = 0.
        for (int i = 0; i < 20; ++i) {
            GameObject* car = GameObject::Create("Car" + std::to_string(i), world);
            car->SetLayer(Layers::NameToLayer("Traffic"));
            car->transform().SetPosition({-3.0f + 3.0f * static_cast<float>(i % 3), 0.75f, 20.0f + 9.0f * static_cast<float>(i)});
            car->AddComponent<BoxCollider>()->SetSize({1.6f, 1.5f, 3.5f});
            auto* rb = car->AddComponent<Rigidbody>();
            rb->SetConstraints(kFreezeRotation);
            rb->SetMass(1000.0f);
            traffic.push_back(rb);
        }
        for (int i = 0; i < 30; ++i) world.Frame(1.0f / 60.0f); // settle
    }
    // Tweens end while the objects they may act on still exist, and the physics world goes before
    // the World it was constructed with.
    ~RideScene() {
        Tweens::KillAll();
        physics.reset();
    }
    // Keeps every body moving on the same stretch of road, as a ride does.
    void Drive() {
        // Forward speed is set anew on each call, so friction and contacts cannot slow the cars
        // down, while the vertical speed is kept for gravity and the ground to act on. Cars go
        // back to z 20 once past 1500, well short of the road's length of 2000.
        for (Rigidbody* rb : traffic) {
            glm::vec3 v = rb->Velocity();
            rb->SetVelocity({0, v.y, 20.0f});
            if (rb->Position().z > 1500.0f) rb->SetPosition({rb->Position().x, 0.75f, 20.0f});
        }
        glm::vec3 v = body->Velocity();
        body->SetVelocity({0, v.y, 30.0f});
        if (body->Position().z > 1500.0f) body->SetPosition({0, 0.1f, 0});
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    RideScene s;
    for (auto _ : state) {
        s.Drive();
        // World::Frame is not called in this loop, so the fixed-step flag is set and cleared by
        // hand around the two physics calls.
        s.world.Get<Time>().SetInFixedStep(true);
        s.physics->BeforeFixedStep();
        s.physics->FixedStep();
        s.world.Get<Time>().SetInFixedStep(false);
    }
    state.counters["bodies"] = static_cast<double>(s.physics->BodyCount());
    state.counters["static"] = static_cast<double>(s.physics->StandaloneColliderCount());
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// The same boxes stepped by Bullet alone (plain box shapes, no layer filter, no contact reports, no
// write-back to transforms): what BM_PhysicsStep costs beyond Bullet's own work on this scene.
void BM_BulletAloneStep(benchmark::State& state) {
    // Built only as the source of the boxes; its own physics world is not stepped in the timed
    // loop.
    RideScene s;
    // Bullet's world keeps plain pointers to these four, so they are declared before it and
    // destroyed after it.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher(&config);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &config);
    world.setGravity(btVector3(0, -9.81f, 0));
    // Bullet then refreshes bounding boxes for active objects only, and does not recompute those
    // of the static boxes on every step.
    world.setForceUpdateAllAabbs(false);
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::pair<btRigidBody*, float>> driven; // body, forward speed
    // Gives the box's centre in world space, since a Bullet box is centred on its transform. The
    // collider's offset is scaled first and then rotated: at the bike's starting height of 0.1, an
    // offset of 0.4 puts the centre at 0.5 with a scale of 1.
    auto pose = [](const BoxCollider& c) {
        const Transform& t = c.transform();
        const glm::vec3 p = t.Position() + t.Rotation() * (c.Center() * t.LossyScale());
        const glm::quat q = t.Rotation();
        return btTransform(btQuaternion(q.x, q.y, q.z, q.w), btVector3(p.x, p.y, p.z));
    };
    auto boxOf = [&](const BoxCollider& c) {
        // Bullet takes half extents: a car of 1.6 by 1.5 by 3.5 becomes 0.8, 0.75, 1.75 at scale
        // 1. The vector owns the shapes, and the returned pointers stay valid when it grows
        // because only the unique_ptrs move.
        const glm::vec3 h = c.Size() * c.transform().LossyScale() * 0.5f;
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z)));
        return shapes.back().get();
    };
    std::vector<BoxCollider*> boxes;
    for (GameObject* root : s.world.ActiveScene()->RootObjects()) root->GetComponentsInChildren(boxes);
    for (BoxCollider* c : boxes) {
        Rigidbody* rb = c->gameObject().GetComponent<Rigidbody>();
        // A collider without a Rigidbody on its own object counts as static. The filter mask below
        // leaves out the static group, so static boxes are not paired with one another.
        if (!rb) {
            auto obj = std::make_unique<btCollisionObject>();
            obj->setCollisionShape(boxOf(*c));
            obj->setWorldTransform(pose(*c));
            obj->setFriction(0.6f);
            world.addCollisionObject(obj.get(), btBroadphaseProxy::StaticFilter,
                                     btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
            statics.push_back(std::move(obj));
            continue;
        }
        btBoxShape* shape = boxOf(*c);
        btVector3 inertia(0, 0, 0);
        shape->calculateLocalInertia(rb->Mass(), inertia);
        // No motion state is given, so the pose is set on the body directly and nothing is written
        // back after a step.
        btRigidBody::btRigidBodyConstructionInfo info(rb->Mass(), nullptr, shape, inertia);
        auto body = std::make_unique<btRigidBody>(info);
        body->setWorldTransform(pose(*c));
        body->setAngularFactor(0); // rotation frozen, as the game's bodies
        // Setting a velocity does not wake a sleeping Bullet body, so they start awake. The
        // settling steps last 0.6 s, less than Bullet's default of two seconds before sleep, and
        // the driven speeds then keep them awake.
        body->forceActivationState(ACTIVE_TAG);
        world.addRigidBody(body.get());
        // The plain pointer is taken here, before the next line moves the unique_ptr away. The
        // rider's body gets 30 and the cars 20, the same speeds as in Drive.
        driven.push_back({body.get(), rb == s.body ? 30.0f : 20.0f});
        bodies.push_back(std::move(body));
    }
    const btScalar dt = 1.0f / 50.0f;
    // With 0 as the maximum of substeps Bullet advances by exactly dt in one step, without its
    // time accumulator, so one call is one step.
    for (int i = 0; i < 30; ++i) world.stepSimulation(dt, 0); // settle
    for (auto _ : state) {
        for (auto& [b, speed] : driven) {
            const btVector3 v = b->getLinearVelocity();
            b->setLinearVelocity(btVector3(0, v.y(), speed));
            // At 20 units a second a step covers 0.4, so a car starting from z 20 gets here after
            // about 3,700 steps. Only z is changed; the rest of the pose is kept.
            if (b->getWorldTransform().getOrigin().z() > 1500.0f) {
                btTransform t = b->getWorldTransform();
                t.getOrigin().setZ(20.0f);
                b->setWorldTransform(t);
            }
        }
        world.stepSimulation(dt, 0);
    }
    state.counters["bodies"] = static_cast<double>(bodies.size());
    state.counters["static"] = static_cast<double>(statics.size());
    state.counters["manifolds"] = static_cast<double>(dispatcher.getNumManifolds());
    // The bodies and static objects are declared after the world and so destroyed before it.
    // Removing them first keeps its destructor from touching freed objects.
    for (auto& b : bodies) world.removeRigidBody(b.get());
    for (auto& o : statics) world.removeCollisionObject(o.get());
}
BENCHMARK(BM_BulletAloneStep)->Unit(benchmark::kMicrosecond);

void BM_KartFixedUpdate(benchmark::State& state) {
    RideScene s;
    // Only the controller's own step is timed; the physics world does not advance, so the solver's
    // cost stays out of the figure.
    s.world.Get<Time>().SetInFixedStep(true);
    for (auto _ : state) s.kart->FixedUpdate(); // velocity, landing guard, side and ground rays, turn
    s.world.Get<Time>().SetInFixedStep(false);
}
BENCHMARK(BM_KartFixedUpdate)->Unit(benchmark::kNanosecond);

void BM_RidingComponentsPerFrame(benchmark::State& state) {
    RideScene s;
    // Pressed once before the loop and reset only after it, so the timed updates run with the
    // press in place.
    s.world.Get<InputActions>().FeedPress("Drift", glm::vec2(100, 360));
    for (auto _ : state) {
        s.kart->Update();
        s.lean->Update();
        s.curved->Update();
    }
    s.world.Get<InputActions>().ResetState();
}
BENCHMARK(BM_RidingComponentsPerFrame)->Unit(benchmark::kNanosecond);

void BM_DisableEnemy(benchmark::State& state) {
    RideScene s;
    // Points the controller's query at the layer the 20 cars were put on, so that it has something
    // to find.
    s.kart->obstacleLayer = Layers::GetMask("Traffic");
    for (auto _ : state) {
        s.kart->DisableEnemy(); // the sphere query and up to 10 tweens
        // Clears the tweens outside the timed part. Left alone, they would pile up from one
        // iteration to the next.
        state.PauseTiming();
        Tweens::KillAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DisableEnemy)->Unit(benchmark::kMicrosecond);

void BM_HeadlessFrame(benchmark::State& state) {
    RideScene s;
    for (auto _ : state) {
        // Speeds are set before the frame, so any physics step the frame takes starts from them.
        // The scene has no window or renderer, so drawing is not part of the figure.
        s.Drive();
        s.world.Frame(1.0f / 60.0f);
    }
}
BENCHMARK(BM_HeadlessFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
