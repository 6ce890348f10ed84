// The floating origin: the rider and the spawners' pieces move back together when the rider passes
// the threshold, and the follow camera moves along without a swing.
#include <gtest/gtest.h>

#include <memory>

#include "game/core/origin_rebase.h"
#include "platform/camera/camera_brain.h"
#include "platform/game_object.h"
#include "platform/physics/physics.h"
#include "platform/physics/physics_world.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Records how often its object is told of a shift and the sum of the offsets, so a missed call, a
// doubled one and a wrong distance can be told apart.
class ShiftRecorder : public Component {
public:
    int calls = 0;
    glm::vec3 total{0};
    void OnOriginShift(const glm::vec3& d) override {
        ++calls;
        total += d;
    }
};

// The rider and a spawner with a piece and a marker below it take part in the shift; the stray
// object belongs to no spawner and shows what must stay behind.
struct OriginRebaseTest : ::testing::Test {
    World world;
    std::unique_ptr<PhysicsWorld> physics;
    GameObject* rider = nullptr;
    Rigidbody* body = nullptr;
    GameObject* spawner = nullptr;
    GameObject* piece = nullptr;
    GameObject* marker = nullptr;
    GameObject* stray = nullptr;
    OriginRebase* rebase = nullptr;

    void SetUp() override {
        physics = std::make_unique<PhysicsWorld>(world);
        rider = GameObject::Create("Bike", world);
        rider->AddComponent<BoxCollider>();
        body = rider->AddComponent<Rigidbody>();
        // Without gravity or rotation the body moves only as a test places or pushes it, so
        // heights such as 0.2 can be compared exactly.
        body->SetUseGravity(false);
        body->SetConstraints(kFreezeRotation);
        spawner = GameObject::Create("LevelSpawner", world);
        spawner->transform().SetPosition({0, 0, 50}); // the spawner itself stays put
        piece = GameObject::Create("Piece", spawner->transform());
        // Local to the spawner at z = 50, so the piece stands at 1250 in the world. The spawner is
        // neither turned nor scaled, so a shift changes the local z by the same amount.
        piece->transform().SetLocalPosition({3, 0, 1200});
        marker = GameObject::Create("EndPos", piece->transform());
        marker->transform().SetLocalPosition({0, 0, 40});
        stray = GameObject::Create("Stray", world);
        stray->transform().SetPosition({0, 0, 1200});
        GameObject* origin = GameObject::Create("OriginRebase", world);
        rebase = origin->AddComponent<OriginRebase>();
        rebase->player = body;
        // The empty slot is deliberate: each test here also checks that a null spawner is passed
        // over.
        rebase->spawners = {spawner, nullptr};
    }
    void TearDown() override {
        // Physics goes while the world and its objects still exist.
        physics.reset();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(1.0f / 60.0f);
    }
};

} // namespace

// The shift is the rider's whole z, not the threshold: at 1000.25 the rider lands on exactly 0 and
// the piece on 1200 - 1000.25 = 199.75. The rider's x and y are kept.
TEST_F(OriginRebaseTest, ARiderPastTheThresholdByFGoesToZeroAndAPieceAt1200To200MinusF) {
    // A quarter is exact in binary, so the sums here carry no rounding error.
    const float f = 0.25f;
    auto* shifted = marker->AddComponent<ShiftRecorder>();
    auto* ridden = rider->AddComponent<ShiftRecorder>();
    auto* untouched = stray->AddComponent<ShiftRecorder>();
    Frames(1);
    body->SetPosition({1.5f, 0.2f, 999.0f});
    Frames(2);
    EXPECT_FLOAT_EQ(body->Position().z, 999.0f) << "below the threshold nothing moves";
    body->SetPosition({1.5f, 0.2f, 1000.0f + f});
    Frames(1);
    EXPECT_EQ(body->Position(), glm::vec3(1.5f, 0.2f, 0.0f));
    // The transform has to agree with the body in the same frame, or whatever reads the transform
    // would still see the old place.
    EXPECT_EQ(rider->transform().Position(), glm::vec3(1.5f, 0.2f, 0.0f));
    EXPECT_FLOAT_EQ(piece->transform().LocalPosition().z, 200.0f - f);
    EXPECT_FLOAT_EQ(piece->transform().LocalPosition().x, 3.0f);
    // Only the piece's own position changes; moving the marker as well would shift it twice in the
    // world. It is still told of the shift, as its recorder shows below.
    EXPECT_FLOAT_EQ(marker->transform().LocalPosition().z, 40.0f) << "grandchildren move with their parent";
    EXPECT_EQ(spawner->transform().Position(), glm::vec3(0, 0, 50));
    EXPECT_FLOAT_EQ(stray->transform().Position().z, 1200.0f) << "unlisted objects stay";
    EXPECT_EQ(ridden->calls, 1);
    EXPECT_EQ(shifted->calls, 1);
    EXPECT_FLOAT_EQ(shifted->total.z, -(1000.0f + f));
    EXPECT_EQ(untouched->calls, 0);

    // Every pass of the threshold moves the world again.
    body->SetPosition({0, 0.2f, 1003.0f});
    Frames(1);
    EXPECT_FLOAT_EQ(body->Position().z, 0.0f);
    // The second shift takes the full 1003 and adds to the first: 199.75 - 1003 = -803.25.
    EXPECT_FLOAT_EQ(piece->transform().LocalPosition().z, 200.0f - f - 1003.0f);
    EXPECT_EQ(ridden->calls, 2);
}

TEST_F(OriginRebaseTest, TheFollowCameraMovesAlongWithoutLaggingOrSwinging) {
    CameraBrain::Install(world);
    GameObject* real = GameObject::Create("Main Camera", world);
    real->AddComponent<CameraBrain>();
    GameObject* follow = GameObject::Create("FollowCamera", world);
    auto* cam = follow->AddComponent<VirtualCamera>();
    cam->follow = &rider->transform();
    cam->lookAt = &rider->transform();
    // With damping the camera trails its target, so a shift it was not told about would look like
    // a real leap to catch up with.
    cam->damping = glm::vec3(0.5f);
    rebase->virtualCamera = cam;
    body->SetInterpolation(RigidbodyInterpolation::Interpolate); // smooth between physics steps
    // At 30 units per second the 60 settling frames bring the rider to about 980, still short of
    // the threshold. It is crossed some 40 frames into the loop below.
    body->SetPosition({0, 0.2f, 950.0f});
    body->SetVelocity({0, 0, 30});
    Frames(60); // the camera settles behind the moving rider
    ASSERT_GT(body->Position().z, 970.0f);
    float largestChange = 0;
    // Measured against the transform, which carries the interpolated position, and not against the
    // body, which moves in physics steps.
    glm::vec3 previous = CameraBrain::Active(world)->State().position - rider->transform().Position();
    bool moved = false;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        const glm::vec3 offset = CameraBrain::Active(world)->State().position - rider->transform().Position();
        // Compares neighbouring frames, so a jump in a single frame stands out while slow settling
        // does not add up.
        largestChange = std::max(largestChange, glm::length(offset - previous));
        previous = offset;
        // The rider only rides forward from about 980, so a z below 500 can only come from a
        // shift.
        moved |= body->Position().z < 500.0f;
    }
    // Without a shift the camera check below would pass while proving nothing.
    ASSERT_TRUE(moved) << "the rider passed the threshold";
    EXPECT_LT(largestChange, 0.05f) << "the camera keeps its place behind the rider across the jump";
}
