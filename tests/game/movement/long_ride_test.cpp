// A long ride on the tiled test road: over the tile seams at cruising speed, past the floating
// origin, without falling through or losing speed.
#include <gtest/gtest.h>

#include "game/core/origin_rebase.h"
#include "game/movement/increase_speed.h"
#include "game/movement/ride_fixture.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
using LongRideTest = Tolvan::Testing::RideFixture;
}

TEST_F(LongRideTest, TheBikeRidesOverTileSeamsAndPastTheFloatingOriginAtFullSpeed) {
    BuildRoad();
    BuildBike();
    bike->AddComponent<Movement::IncreaseSpeed>();
    auto* rebase = GameObject::Create("OriginRebase", world)->AddComponent<OriginRebase>();
    rebase->player = body;
    rebase->spawners = {road};
    rebase->virtualCamera = camera;
    Seconds(2.0f);
    float lowest = 1e9f, highest = -1e9f;
    double ridden = 0;
    float previousZ = bike->transform().Position().z;
    int rebases = 0;
    for (int i = 0; i < 60 * 40; ++i) {
        Frames(1);
        const glm::vec3 p = bike->transform().Position();
        lowest = std::min(lowest, p.y);
        highest = std::max(highest, p.y);
        float dz = p.z - previousZ;
        if (dz < -500.0f) {
            ++rebases;
            dz += 1000.0f; // the world moved back by about the threshold
        }
        ridden += dz;
        previousZ = p.z;
        ASSERT_TRUE(kart->IsGrounded() || i < 5) << "left the road at frame " << i << " z " << p.z;
    }
    EXPECT_EQ(rebases, 1);
    EXPECT_GT(lowest, 0.0f) << "never sank into the road";
    EXPECT_LT(highest, 0.2f) << "no bumps at the seams";
    EXPECT_NEAR(ridden, 40.0 * 30.0, 30.0) << "cruising speed kept all along";
    EXPECT_NEAR(bike->transform().Position().x, 0.0f, 0.05f);
}
