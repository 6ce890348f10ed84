// The physics on Bullet: contact normals and callbacks, triggers, ray and sphere queries with
// layer masks, the layer-pair matrix, transforms moving into the simulation, forces and activation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/layers.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Counts what the physics tells an object.
class ContactRecorder : public Component {
public:
    // Plain counters that the tests read after stepping. They are not reset between phases, so a
    // later check sees the total since the component was added.
    int enters = 0, stays = 0, exits = 0, triggerEnters = 0, triggerExits = 0;
    // Holds the first contact's normal from each enter that has contact points, as seen by this
    // object.
    std::vector<glm::vec3> enterNormals;
    std::vector<Collider*> triggerOthers;
    void OnCollisionEnter(const Collision& c) override {
        ++enters;
        // The count is checked before contact 0 is read, so an enter without points is counted but
        // adds no normal. Tests therefore check that the list is not empty before using it.
        if (c.ContactCount() > 0) enterNormals.push_back(c.GetContact(0).normal);
    }
    void OnCollisionStay(const Collision&) override { ++stays; }
    void OnCollisionExit(const Collision& c) override {
        ++exits;
        // When an exit arrives the colliders have parted, so there must be no contact points left
        // to read. This is checked in each test that uses the recorder.
        EXPECT_EQ(c.ContactCount(), 0);
    }
    void OnTriggerEnter(Collider& other) override {
        ++triggerEnters;
        triggerOthers.push_back(&other);
    }
    void OnTriggerExit(Collider&) override { ++triggerExits; }
};

// Holds a world and the physics attached to it. Queries go through the static Physics functions,
// while the tests use the physics object itself for counts and for syncing transforms.
struct PhysicsTest : ::testing::Test {
    World world;
    std::unique_ptr<PhysicsWorld> physics;

    void SetUp() override {
        physics = std::make_unique<PhysicsWorld>(world);
    }
    void TearDown() override {
        // The physics was built on the world and is destroyed while the world still exists.
        physics.reset();
    }
    // One frame of 1/50 s makes one physics step, so n is a number of steps as well as of frames.
    // A body moving at 5 units a second covers 0.1 per step.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 50.0f);
    }
    // Makes a static box: it has a collider and no rigidbody until Body is called on it. The size
    // is the full edge length, so a box of size 1 reaches 0.5 from its centre. The layer and
    // position are set before the collider is added.
    GameObject* Box(const std::string& name, glm::vec3 pos, glm::vec3 size, int layer = 0) {
        GameObject* go = GameObject::Create(name, world);
        go->SetLayer(layer);
        go->transform().SetPosition(pos);
        go->AddComponent<BoxCollider>()->SetSize(size);
        return go;
    }
    // Turns an object into a moving body. Gravity is off unless asked for and rotation is frozen,
    // so a body keeps a straight path and the expected positions can be worked out by hand.
    Rigidbody* Body(GameObject* go, bool gravity = false) {
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(gravity);
        rb->SetConstraints(kFreezeRotation);
        return rb;
    }
};

// Compares each axis separately, so a failure shows which one is off, and adds the case name to
// the message.
void ExpectNear(const glm::vec3& a, const glm::vec3& b, float eps, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

} // namespace

// ---- contacts ----

TEST_F(PhysicsTest, ContactNormalPointsFromTheOtherColliderTowardTheReceiver) {
    // A push against an obstacle from one direction. The normal is given as the moving body sees
    // it; the obstacle must report the opposite.
    struct Case {
        const char* name;
        glm::vec3 obstacle;
        glm::vec3 velocity;
        glm::vec3 expected; // at the moving body
    };
    const Case cases[] = {
        {"obstacle on the left", {-2, 0, 0}, {-5, 0, 0}, {1, 0, 0}},
        {"obstacle on the right", {2, 0, 0}, {5, 0, 0}, {-1, 0, 0}},
        {"head-on", {0, 0, 2}, {0, 0, 5}, {0, 0, -1}},
        {"landing on the road", {0, -2, 0}, {0, -5, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        GameObject* rider = Box("rider", {0, 0, 0}, {1, 1, 1}, Layers::NameToLayer("Player"));
        Rigidbody* rb = Body(rider);
        auto* riderRec = rider->AddComponent<ContactRecorder>();
        GameObject* obstacle = Box("obstacle", c.obstacle, {1, 1, 1}, Layers::NameToLayer("Obstacle"));
        auto* obstacleRec = obstacle->AddComponent<ContactRecorder>();
        rb->SetVelocity(c.velocity);
        // Centres 2 apart leave a gap of 1 between the faces, which takes 10 steps at 5 units a
        // second. The remaining steps keep the two in touch and produce the stay calls.
        Steps(25);
        ASSERT_EQ(riderRec->enters, 1) << c.name;
        ASSERT_FALSE(riderRec->enterNormals.empty()) << c.name;
        ExpectNear(riderRec->enterNormals[0], c.expected, 1e-4f, c.name);
        ASSERT_EQ(obstacleRec->enters, 1) << c.name;
        ExpectNear(obstacleRec->enterNormals[0], -c.expected, 1e-4f, c.name);
        EXPECT_GT(riderRec->stays, 0) << c.name << ": pressed on, the contact stays";
        Destroy(rider);
        Destroy(obstacle);
        // Runs a frame after the removal, because the next case puts new boxes at the same start
        // position and must not meet the old ones.
        world.Frame(1.0f / 50.0f);
    }
}

TEST_F(PhysicsTest, ABodysObjectHearsTheContactsOfItsChildColliders) {
    GameObject* rider = GameObject::Create("rider", world);
    Rigidbody* rb = Body(rider);
    GameObject* part = GameObject::Create("part", rider->transform());
    part->transform().SetLocalPosition({0, 0, 1});
    part->AddComponent<BoxCollider>();
    auto* rec = rider->AddComponent<ContactRecorder>();
    Box("wall", {0, 0, 3}, {4, 4, 1});
    // The body has no collider of its own. The child's box has to join the body above it, or the
    // body would pass through the wall unnoticed.
    ASSERT_EQ(rb->Colliders().size(), 1u);
    rb->SetVelocity({0, 0, 5});
    Steps(25);
    EXPECT_EQ(rec->enters, 1);
    // The child's box stopped the body in front of the wall: 3 - 0.5 (wall) - 0.5 (box) - 1 (offset).
    EXPECT_NEAR(rider->transform().Position().z, 1.0f, 0.05f);
}

TEST_F(PhysicsTest, EachChildColliderOfABodyReportsItsOwnContacts) {
    GameObject* rider = GameObject::Create("rider", world);
    Rigidbody* rb = Body(rider);
    auto* riderRec = rider->AddComponent<ContactRecorder>();
    // Each part carries its own recorder besides the one on the body, which shows who is told
    // about a contact.
    ContactRecorder* parts[2];
    for (int i = 0; i < 2; ++i) {
        GameObject* part = GameObject::Create(i ? "right" : "left", rider->transform());
        part->transform().SetLocalPosition({i ? 1.0f : -1.0f, 0, 0});
        part->AddComponent<BoxCollider>();
        parts[i] = part->AddComponent<ContactRecorder>();
    }
    Box("post", {1, 0, 3}, {1, 1, 1}); // in front of the right part only
    ASSERT_EQ(rb->Colliders().size(), 2u);
    rb->SetVelocity({0, 0, 5});
    // The gap in front of the right part is 2 units, or 20 steps. The left part covers x -1.5 to
    // -0.5 and the post starts at 0.5, so the left one touches nothing.
    Steps(25);
    EXPECT_EQ(parts[1]->enters, 1);
    EXPECT_EQ(parts[0]->enters, 0);
    EXPECT_EQ(riderRec->enters, 1);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({-1, 0, -5}, {0, 0, 1}, hit, 10.0f));
    EXPECT_EQ(hit.collider->gameObject().Name(), "left");
    // The ray reports the child's collider but the parent's body, so code that starts from a hit
    // can reach either of them.
    EXPECT_EQ(hit.rigidbody, rb);
}

TEST_F(PhysicsTest, TheRemainingSideHearsAnExitWhenTheOtherIsDeactivated) {
    GameObject* rider = Box("rider", {0, 0, 0}, {1, 1, 1});
    Rigidbody* rb = Body(rider);
    auto* rec = rider->AddComponent<ContactRecorder>();
    GameObject* wall = Box("wall", {0, 0, 1.5f}, {4, 4, 1});
    rb->SetVelocity({0, 0, 2});
    // Half a unit at 0.04 per step takes about 13 steps, so the rider is resting against the wall
    // when the wall is switched off.
    Steps(20);
    ASSERT_EQ(rec->enters, 1);
    wall->SetActive(false);
    Steps(2);
    EXPECT_EQ(rec->exits, 1);
    // The deactivated wall is gone from the simulation: the body rolls on through.
    rb->SetVelocity({0, 0, 5});
    Steps(40);
    // Forty steps at 0.1 carry the rider 4 units on from about z 0.5. With the wall still there it
    // could not get past that point.
    EXPECT_GT(rider->transform().Position().z, 3.0f);
}

TEST_F(PhysicsTest, TriggersReportEnterAndExitOnceAndPushNothing) {
    GameObject* gate = Box("gate", {0, 0, 3}, {4, 4, 1}, Layers::NameToLayer("Trigger"));
    // Changing the box to a trigger after it was created has to reach the simulation, otherwise
    // the ball would stop at it.
    gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
    auto* gateRec = gate->AddComponent<ContactRecorder>();
    GameObject* ball = GameObject::Create("ball", world);
    ball->AddComponent<SphereCollider>()->SetRadius(0.5f);
    Rigidbody* rb = Body(ball);
    auto* ballRec = ball->AddComponent<ContactRecorder>();
    rb->SetVelocity({0, 0, 10});
    Steps(25); // 5 units: fully through the gate
    // The gate covers z 2.5 to 3.5 and the ball has a radius of 0.5, so it is clear of the gate
    // after z 4 and ends at 5. Both objects hear one enter and one exit.
    EXPECT_EQ(gateRec->triggerEnters, 1);
    EXPECT_EQ(gateRec->triggerExits, 1);
    EXPECT_EQ(ballRec->triggerEnters, 1);
    EXPECT_EQ(ballRec->triggerExits, 1);
    ASSERT_EQ(ballRec->triggerOthers.size(), 1u);
    EXPECT_EQ(ballRec->triggerOthers[0], gate->GetComponent<BoxCollider>());
    EXPECT_EQ(gateRec->enters + ballRec->enters, 0) << "a trigger is no collision";
    EXPECT_NEAR(rb->Velocity().z, 10.0f, 1e-3f) << "a trigger does not slow the body";
    EXPECT_NEAR(ball->transform().Position().z, 5.0f, 0.05f);
}

// ---- the layer-pair matrix ----

TEST_F(PhysicsTest, IgnoringALayerPairTakesEffectAtOnceForTouchingBodies) {
    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    GameObject* rider = Box("rider", {0, 0, 0}, {1, 1, 1}, player);
    Rigidbody* rb = Body(rider);
    auto* rec = rider->AddComponent<ContactRecorder>();
    Box("rival", {0, 0, 1.5f}, {1, 1, 1}, enemy);
    for (int i = 0; i < 20; ++i) {
        // Contact takes the speed away, so it is set again before each step to keep the rider
        // pressing. The half unit to the rival is covered in about 9 steps of 0.06.
        rb->SetVelocity({0, 0, 3});
        Steps(1);
    }
    ASSERT_EQ(rec->enters, 1);
    // The faces meet at z 0.5; the extra 0.05 allows for a slight overlap in the contact.
    EXPECT_LT(rider->transform().Position().z, 0.55f) << "blocked while the layers collide";

    Physics::IgnoreLayerCollision(world, player, enemy, true);
    // Asks with the two layers in the other order than they were set.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(world, enemy, player)) << "the matrix is symmetric";
    Steps(1);
    EXPECT_EQ(rec->exits, 1) << "the contact ends in the next step";
    for (int i = 0; i < 25; ++i) {
        rb->SetVelocity({0, 0, 3});
        Steps(1);
    }
    // Twenty-five steps of 0.06 add 1.5 to the starting 0.5, which takes the rider through the
    // place where it was held before.
    EXPECT_GT(rider->transform().Position().z, 1.5f) << "passes through the ignored layer";
    EXPECT_EQ(rec->enters, 1);
}

TEST_F(PhysicsTest, MovingAnObjectToAnotherLayerChangesItsCollisionsAtOnce) {
    // A killed rival leaves the "Enemy" layer for "Default" while enemies are ignored.
    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    Physics::IgnoreLayerCollision(world, player, enemy, true);
    GameObject* rider = Box("rider", {0, 0, 0}, {1, 1, 1}, player);
    Rigidbody* rb = Body(rider);
    auto* rec = rider->AddComponent<ContactRecorder>();
    GameObject* rival = Box("rival", {0, 0, 0.9f}, {1, 1, 1}, enemy); // overlapping already
    // The boxes overlap by 0.1 from the start. While the pair is ignored this must bring no enter.
    Steps(2);
    EXPECT_EQ(rec->enters, 0);
    rival->SetLayer(Layers::Default);
    // A tiny speed moves the rider 0.002 in one step, so the enter that follows comes from the
    // layer change and not from the distance travelled.
    rb->SetVelocity({0, 0, 0.1f});
    Steps(1);
    EXPECT_EQ(rec->enters, 1);
}

// ---- queries ----

TEST_F(PhysicsTest, RaysFindEveryColliderOfARoadLaidInBatchesAfterItsTreesAreRebuilt) {
    // Batches of new colliders, each settling long enough for the broadphase's trees to be rebuilt.
    std::vector<GameObject*> boxes;
    for (int batch = 0; batch < 4; ++batch) {
        for (int i = 0; i < 50; ++i) {
            const int n = batch * 50 + i;
            // The number fixes the place: ten to a row, 3 units apart. Box 103 stands at x 9, z
            // 30. The query loop below repeats this formula, so the two must stay in step.
            boxes.push_back(Box("box" + std::to_string(n), {static_cast<float>(n % 10) * 3, 0, static_cast<float>(n / 10) * 3},
                                {1, 1, 1}));
        }
        Steps(5);
    }
    // Some go again, and the rest settle into rebuilt trees once more.
    for (size_t n = 0; n < boxes.size(); n += 7) Destroy(boxes[n]);
    Steps(5);
    int wrong = 0;
    for (size_t n = 0; n < boxes.size(); ++n) {
        const glm::vec3 above(static_cast<float>(n % 10) * 3, 5, static_cast<float>(n / 10) * 3);
        RaycastHit hit;
        const bool found = Physics::Raycast(above, {0, -1, 0}, hit, 10.0f);
        const bool gone = n % 7 == 0;
        // Two things count as wrong: a removed box that is still hit or a remaining one that is
        // missed, and a hit on a box other than the one standing there. Adding them up gives one
        // number instead of up to 200 separate failures.
        if (found == gone || (found && hit.collider->gameObject().Name() != "box" + std::to_string(n))) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

TEST_F(PhysicsTest, RaycastFindsTheNearestColliderOnTheMaskAndSkipsIgnoreRaycast) {
    const int obstacle = Layers::NameToLayer("Obstacle");
    // The boxes stand in a row along +z, and each front face lies half a unit before its centre.
    // That gives the distances in the table: 2.5 for the gate, 4.5, 9.5 and 14.5.
    GameObject* near = Box("near", {0, 0, 5}, {1, 1, 1}, Layers::Default);
    Box("hidden", {0, 0, 10}, {1, 1, 1}, Layers::IgnoreRaycast);
    Box("far", {0, 0, 15}, {1, 1, 1}, obstacle);
    GameObject* gate = Box("gate", {0, 0, 3}, {1, 1, 1}, Layers::Default);
    gate->GetComponent<BoxCollider>()->SetIsTrigger(true);
    Steps(1);
    // One choice of layers and trigger handling, with the box that should then be the nearest hit.
    struct Case {
        const char* name;
        LayerMask mask;
        QueryTriggerInteraction triggers;
        const char* expected;
        float distance;
    };
    const Case cases[] = {
        {"default mask, triggers by the global setting", Layers::kDefaultRaycast, QueryTriggerInteraction::UseGlobal, "gate", 2.5f},
        {"default mask, triggers ignored", Layers::kDefaultRaycast, QueryTriggerInteraction::Ignore, "near", 4.5f},
        {"obstacle layer only", Layers::GetMask("Obstacle"), QueryTriggerInteraction::UseGlobal, "far", 14.5f},
        {"ignore-raycast asked for by name", Layers::GetMask("Ignore Raycast", "Obstacle"), QueryTriggerInteraction::UseGlobal, "hidden", 9.5f},
        {"all layers", Layers::kAll, QueryTriggerInteraction::Ignore, "near", 4.5f},
    };
    for (const Case& c : cases) {
        RaycastHit hit;
        // The same ray is used for each row, so a different result can only come from the mask or
        // the trigger setting.
        ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, c.mask, c.triggers)) << c.name;
        EXPECT_EQ(hit.collider->gameObject().Name(), c.expected) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f) << c.name;
        ExpectNear(hit.point, {0, 0, c.distance}, 1e-3f, c.name);
        EXPECT_EQ(hit.normal, glm::vec3(0, 0, -1)) << c.name << ": a box's face normal is exact";
    }
    // With the nearest solid box gone the ray has to go past the gate, which is a trigger, and
    // past the box on the Ignore Raycast layer. No step runs in between, so the change counts at
    // once.
    near->SetActive(false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 100.0f, Layers::kDefaultRaycast, QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider->gameObject().Name(), "far") << "the default mask skips Ignore Raycast";
    // The far box's face is 14.5 away, so a reach of 14 falls just short of it.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 14.0f, Layers::kDefaultRaycast, QueryTriggerInteraction::Ignore))
        << "out of reach";
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 0}, 100.0f)) << "no direction, no hit";
}

TEST_F(PhysicsTest, ARayStartingInsideAColliderDoesNotHitIt) {
    GameObject* rider = Box("rider", {0, 0.4f, 0}, {1, 1, 1});
    Body(rider);
    Box("road", {0, -0.5f, 0}, {10, 1, 10});
    Steps(1);
    RaycastHit hit;
    // The rider reaches from y -0.1 to 0.9, so the ray starts inside it. It must skip that box and
    // find the top of the road at y 0, which is 0.05 below. This lets a ground check start within
    // the body it belongs to.
    ASSERT_TRUE(Physics::Raycast({0, 0.05f, 0}, {0, -1, 0}, hit, 0.5f));
    EXPECT_EQ(hit.collider->gameObject().Name(), "road");
    EXPECT_NEAR(hit.distance, 0.05f, 1e-3f);
    EXPECT_EQ(hit.normal, glm::vec3(0, 1, 0));
}

TEST_F(PhysicsTest, OverlapSphereFillsTheCallersArrayUpToItsLength) {
    const int obstacle = Layers::NameToLayer("Obstacle");
    // Fifteen obstacles in three rows of five, all well within 20 units of the query's centre. The
    // pickups and the box at x 100 below must be left out because of their layer and their
    // distance.
    for (int i = 0; i < 15; ++i) Box("o" + std::to_string(i), {static_cast<float>(i % 5) * 2, 0, static_cast<float>(i / 5) * 2}, {1, 1, 1}, obstacle);
    for (int i = 0; i < 5; ++i) Box("coin" + std::to_string(i), {1, 0, static_cast<float>(i)}, {0.2f, 0.2f, 0.2f}, Layers::NameToLayer("Pickup"));
    Box("far away", {100, 0, 0}, {1, 1, 1}, obstacle);
    Steps(1);
    const LayerMask mask = Layers::GetMask("Obstacle");
    // Starts out filled with null, so the check for null below proves that each of the ten slots
    // was written.
    std::array<Collider*, 10> ten{};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({4, 0, 2}, 20.0f, ten, mask), 10);
    for (size_t i = 0; i < ten.size(); ++i) {
        ASSERT_NE(ten[i], nullptr);
        EXPECT_EQ(ten[i]->gameObject().Layer(), obstacle);
        // Compares each entry with those before it, since a collider reported twice would fill the
        // array and still give the right count.
        for (size_t j = 0; j < i; ++j) EXPECT_NE(ten[i], ten[j]) << "each collider once";
    }
    std::array<Collider*, 40> many{};
    // With room for 40 the return value is the number found, not the length of the array.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({4, 0, 2}, 20.0f, many, mask), 15);
    EXPECT_EQ(Physics::OverlapSphere({4, 0, 2}, 20.0f).size(), 20u) << "all layers by default";
    // The sphere reaches 0.6 from the origin, while the next obstacle's face is at 1.5.
    EXPECT_EQ(Physics::OverlapSphere({0, 0, 0}, 0.6f, mask).size(), 1u) << "touches only the box at the centre";
    // An empty array is a valid request: nothing is written and the answer is 0.
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({4, 0, 2}, 20.0f, std::span<Collider*>(), mask), 0);
}

TEST_F(PhysicsTest, OverlapBoxFindsWhatReachesIntoTheBoxOnTheMaskEachOnce) {
    const int obstacle = Layers::NameToLayer("Obstacle");
    // A row along z every 10 units; one beside the box, one beyond its end, one on another layer.
    for (int i = 0; i < 10; ++i) Box("o" + std::to_string(i), {0, 0.5f, 10.0f * static_cast<float>(i)}, {2, 1, 4}, obstacle);
    Box("beside", {9, 0.5f, 20}, {2, 1, 4}, obstacle);
    Box("edge", {6.5f, 0.5f, 30}, {2, 1, 4}, obstacle); // reaches 1 into the box
    Box("coin", {0, 0.5f, 5}, {0.2f, 0.2f, 0.2f}, Layers::NameToLayer("Pickup"));
    Steps(1);
    const LayerMask mask = Layers::GetMask("Obstacle");
    // x -6..6, y 0..4, z 15..62: rows 2 to 6 (z 20..60) and the one at its edge.
    std::vector<Collider*> found = Physics::OverlapBox({0, 2, 38.5f}, {6, 2, 23.5f}, mask);
    std::vector<std::string> names;
    for (Collider* c : found) names.push_back(c->gameObject().Name());
    // The order in which colliders are found is not part of what is tested, so the names are
    // sorted before they are compared.
    std::sort(names.begin(), names.end());
    // The row boxes are 4 long: "o1" ends at z 12, before the query box begins, and "o7" starts at
    // z 68, after it ends. "beside" starts at x 8 and stays outside as well.
    EXPECT_EQ(names, (std::vector<std::string>{"edge", "o2", "o3", "o4", "o5", "o6"}));
    // Between z 4.5 and 5.5 there is no obstacle: "o0" ends at z 2 and "o1" begins at z 8.
    EXPECT_EQ(Physics::OverlapBox({0, 0.5f, 5}, {0.5f, 0.5f, 0.5f}).size(), 1u) << "all layers by default: the coin";
    EXPECT_TRUE(Physics::OverlapBox({0, 2, 38.5f}, {-1, 2, 23.5f}, mask).empty()) << "a box turned inside out holds nothing";
}

// ---- transforms into the simulation ----

TEST_F(PhysicsTest, AKinematicBodyMovedByItsTransformIsSeenByARaycast) {
    GameObject* gate = Box("gate", {0, 0, 5}, {1, 1, 1});
    Rigidbody* rb = gate->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    Steps(1);
    // Makes sure that the gate is found at its first place, so that the miss after the move means
    // something.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
    gate->transform().SetPosition({3, 0, 5});
    // The new transform is taken into the simulation during the step. After it the old place must
    // be empty and the new one occupied.
    Steps(1);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3, 0, 0}, {0, 0, 1}, hit, 10.0f));
    EXPECT_EQ(hit.collider->gameObject().Name(), "gate");
    EXPECT_EQ(gate->transform().Position(), glm::vec3(3, 0, 5)) << "a kinematic body stays where it was put";
}

TEST_F(PhysicsTest, AKinematicBodyMovedWithMovePositionPushesWhatItMeets) {
    GameObject* paddle = Box("paddle", {0, 0, 0}, {2, 2, 0.5f});
    Rigidbody* k = paddle->AddComponent<Rigidbody>();
    k->SetIsKinematic(true);
    GameObject* crate = Box("crate", {0, 0, 1.0f}, {1, 1, 1});
    Rigidbody* rb = Body(crate);
    Steps(1);
    for (int i = 1; i <= 10; ++i) {
        // Each target is worked out from the index and not added to the last one, so rounding does
        // not build up and the paddle ends at exactly 1.
        k->MovePosition({0, 0, 0.1f * static_cast<float>(i)}); // 5 units a second
        Steps(1);
    }
    EXPECT_NEAR(paddle->transform().Position().z, 1.0f, 1e-4f);
    EXPECT_GT(rb->Velocity().z, 4.0f) << "pushed along at the paddle's speed";
    // The paddle's front face ends at z 1.25 and the crate is half a unit deep on that side, so
    // its centre has to be near 1.75 or beyond. The bound leaves a little for overlap.
    EXPECT_GT(crate->transform().Position().z, 1.7f);
}

TEST_F(PhysicsTest, StaticCollidersFollowAMovedParentAndSyncTransformsAnswersAtOnce) {
    GameObject* piece = GameObject::Create("piece", world);
    GameObject* block = GameObject::Create("block", piece->transform());
    block->transform().SetLocalPosition({0, 0, 1200});
    block->AddComponent<BoxCollider>();
    Steps(1);
    // Only the parent moves. The block has no body, so its collider must follow through the
    // hierarchy: 1200 - 1000 puts it at z 200, with the front face at 199.5.
    piece->transform().SetPosition({0, 0, -1000});
    // Takes the place of a step here: moved transforms are brought into the simulation right away,
    // so a query in the same frame sees them.
    physics->SyncTransforms();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, hit, 500.0f));
    EXPECT_NEAR(hit.distance, 199.5f, 1e-2f);
}

TEST_F(PhysicsTest, BodiesFollowActivationAndDieWithTheirObject) {
    GameObject* ball = GameObject::Create("ball", world);
    ball->transform().SetPosition({0, 0, 5});
    ball->AddComponent<SphereCollider>();
    Body(ball);
    Steps(1);
    EXPECT_EQ(physics->BodyCount(), 1u);
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
    ball->SetActive(false);
    // Switching the object off or on changes the body count without a step in between, and the
    // rays that follow rely on the same.
    EXPECT_EQ(physics->BodyCount(), 0u);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
    ball->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
    ball->GetComponent<SphereCollider>()->SetEnabled(false);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f)) << "a disabled collider is out";
    ball->GetComponent<SphereCollider>()->SetEnabled(true);
    ball->GetComponent<SphereCollider>()->SetRadius(2.0f);
    RaycastHit grown;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, grown, 10.0f));
    // The centre is at z 5 and the new radius is 2, so the surface is met at 3.
    EXPECT_NEAR(grown.distance, 3.0f, 1e-3f) << "a new radius takes effect at once";
    Destroy(ball);
    // Unlike switching off, destruction is given one step before the counts are checked.
    Steps(1);
    EXPECT_EQ(physics->BodyCount(), 0u);
    EXPECT_EQ(physics->StandaloneColliderCount(), 0u);
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
}

TEST_F(PhysicsTest, AColliderLeavesItsBodyWhenTheBodyIsRemoved) {
    GameObject* crate = Box("crate", {0, 0, 5}, {1, 1, 1});
    Rigidbody* rb = Body(crate);
    EXPECT_EQ(rb->Colliders().size(), 1u);
    // A collider belongs either to a body or to the static ones. With a body on its object it must
    // not be counted as standalone too.
    EXPECT_EQ(physics->StandaloneColliderCount(), 0u);
    crate->GetComponent<BoxCollider>()->SetSize({1, 1, 3}); // a body's shape changes in place
    Steps(1);
    RaycastHit longer;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, longer, 10.0f));
    // A length of 3 around z 5 brings the front face to 3.5.
    EXPECT_NEAR(longer.distance, 3.5f, 1e-3f);
    // Removes the body component and keeps the object. The pointer is not used again; from here on
    // the checks go through the collider.
    Destroy(rb);
    Steps(1);
    EXPECT_EQ(physics->StandaloneColliderCount(), 1u) << "the box stays as static geometry";
    EXPECT_EQ(crate->GetComponent<BoxCollider>()->AttachedRigidbody(), nullptr);
    EXPECT_TRUE(Physics::Raycast({0, 0, 0}, {0, 0, 1}, 10.0f));
}

TEST_F(PhysicsTest, NothingStepsWhileTheTimeScaleIsZero) {
    GameObject* ball = GameObject::Create("ball", world);
    ball->AddComponent<SphereCollider>();
    Body(ball, true);
    world.Get<Time>().SetTimeScale(0);
    Steps(50);
    EXPECT_EQ(physics->StepCount(), 0u);
    EXPECT_EQ(ball->transform().Position(), glm::vec3(0));
    world.Get<Time>().SetTimeScale(1);
    Steps(50);
    // Exactly 50 steps: the frames that passed while time stood still are not made up for
    // afterwards.
    EXPECT_EQ(physics->StepCount(), 50u);
    // One second of free fall is about 4.9 units, so -4 leaves room for how the steps add up.
    EXPECT_LT(ball->transform().Position().y, -4.0f) << "falls under gravity once time runs";
}

// ---- forces and constraints ----

TEST_F(PhysicsTest, ForceModesScaleByMassAsDocumented) {
    // A push of 10 on a mass of 4, with the speed it should give. Two modes ignore the mass, and
    // two are spread over the step of 0.02 s: 10 / 4 is 2.5 for an impulse, and 10 * 0.02 / 4 is
    // 0.05 for a force.
    struct Case {
        ForceMode mode;
        float mass;
        float expected; // velocity after one step of a push of 10
    };
    const Case cases[] = {
        {ForceMode::VelocityChange, 4, 10},
        {ForceMode::Impulse, 4, 2.5f},
        {ForceMode::Acceleration, 4, 10 * 0.02f},
        {ForceMode::Force, 4, 10 * 0.02f / 4},
    };
    for (const Case& c : cases) {
        GameObject* go = Box("b", {0, 0, 0}, {1, 1, 1});
        Rigidbody* rb = Body(go);
        rb->SetMass(c.mass);
        rb->AddForce({0, 0, 10}, c.mode);
        // The push is added before the step and the speed is read after it, so one step has to
        // apply it exactly once.
        Steps(1);
        EXPECT_NEAR(rb->Velocity().z, c.expected, 1e-4f) << static_cast<int>(c.mode);
        Destroy(go);
        // The next box is created at the same spot, so the old one must be out of the simulation
        // first.
        Steps(1);
    }
}

TEST_F(PhysicsTest, FrozenAxesHoldAgainstGravityAndExplosionsPushAway) {
    GameObject* go = Box("b", {0, 0, 0}, {1, 1, 1});
    Rigidbody* rb = Body(go, true);
    // Gravity stays on while the y axis is frozen, so 20 steps without falling show that the
    // constraint holds.
    rb->SetConstraints(kFreezePositionY | kFreezeRotation);
    Steps(20);
    EXPECT_NEAR(go->transform().Position().y, 0.0f, 1e-5f);
    rb->SetConstraints(kFreezeRotation);
    rb->SetUseGravity(false);
    rb->AddExplosionForce(10, {-1, 0, 0}, 5, 0, ForceMode::VelocityChange);
    Steps(1);
    // The push fades linearly from the centre to the radius. The body's centre is 1 away out of 5,
    // which leaves 4/5 of 10, so 8. The distance is taken to the body's centre; measured to the
    // box's face it would be 0.5 and give 9.
    EXPECT_NEAR(rb->Velocity().x, 10.0f * (1 - 1.0f / 5), 1e-3f);
    EXPECT_NEAR(rb->Velocity().y, 0.0f, 1e-4f);
    const glm::vec3 before = rb->Velocity();
    rb->AddExplosionForce(10, {-10, 0, 0}, 5, 0, ForceMode::VelocityChange);
    Steps(1);
    // The body is about 10 units from this centre and the radius is 5. The speed must also stay
    // the same over the step itself.
    EXPECT_NEAR(rb->Velocity().x, before.x, 1e-4f) << "out of the radius: no push";
}

TEST_F(PhysicsTest, AnInterpolatedBodyMovesSmoothlyBetweenStepsAndATeleportMovesTheBlend) {
    GameObject* smooth = Box("smooth", {0, 0, 0}, {1, 1, 1});
    Rigidbody* a = Body(smooth);
    // This is the one setting in which the two boxes differ apart from their place, so a
    // difference in how they move comes from the blending.
    a->SetInterpolation(RigidbodyInterpolation::Interpolate);
    GameObject* stepped = Box("stepped", {5, 0, 0}, {1, 1, 1});
    Rigidbody* b = Body(stepped);
    a->SetVelocity({0, 0, 30});
    b->SetVelocity({0, 0, 30});
    // Frames of 1/60 s against steps of 1/50 s: at 30 units a second a frame should show 0.5 of
    // movement while a step moves 0.6, and about one frame in six has no step.
    auto frame = [&] { world.Frame(1.0f / 60.0f); };
    // Lets a few steps pass first, so that the blend has two placements to work between before
    // anything is measured.
    for (int i = 0; i < 6; ++i) frame();
    float smallestSmooth = 1e9f, largestSmooth = 0, smallestStepped = 1e9f;
    for (int i = 0; i < 30; ++i) {
        // Both positions are read before the teleport, so the jump becomes part of this frame's
        // difference and can be taken out again.
        const float za = smooth->transform().Position().z, zb = stepped->transform().Position().z;
        if (i == 15) a->SetPosition(a->Position() - glm::vec3(0, 0, 100)); // a floating-origin jump
        frame();
        float da = smooth->transform().Position().z - za;
        // Adds the jump back. What is left must be an ordinary frame's movement; if the blend
        // still ran from the old place, it would be far outside the band below.
        if (i == 15) da += 100;
        smallestSmooth = std::min(smallestSmooth, da);
        largestSmooth = std::max(largestSmooth, da);
        smallestStepped = std::min(smallestStepped, stepped->transform().Position().z - zb);
    }
    // The band from 0.35 to 0.65 surrounds the ideal 0.5. It excludes both a standing frame and a
    // doubled one.
    EXPECT_GT(smallestSmooth, 0.35f);
    EXPECT_LT(largestSmooth, 0.65f);
    EXPECT_EQ(smallestStepped, 0.0f) << "without interpolation some frames have no step";
    EXPECT_NEAR(a->Position().z - smooth->transform().Position().z, 0.3f, 0.31f) << "the blend trails the body by under a step";
}

TEST_F(PhysicsTest, ADynamicBodyRestsOnTheGroundAndWritesBackItsPlacement) {
    Box("road", {0, -0.5f, 0}, {20, 1, 20});
    GameObject* crate = Box("crate", {0, 3, 0}, {1, 1, 1});
    Rigidbody* rb = Body(crate, true);
    // The fall of 2.5 units takes about 0.7 s, so most of these 3 s are spent at rest. Half the
    // crate's height above the road's top at y 0 gives the expected 0.5.
    Steps(150);
    EXPECT_NEAR(crate->transform().Position().y, 0.5f, 0.03f);
    EXPECT_NEAR(rb->Position().y, crate->transform().Position().y, 1e-5f);
    // No step follows: the transform must already show the new place when SetPosition returns.
    rb->SetPosition({2, 4, 0});
    EXPECT_EQ(crate->transform().Position(), glm::vec3(2, 4, 0)) << "a teleport moves the transform at once";
}
