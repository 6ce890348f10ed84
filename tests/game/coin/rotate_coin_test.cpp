// Coin spin: staggered start angles across coins and the turn about the coin's up axis.
#include <gtest/gtest.h>

#include <cmath>

#include "game/coin/rotate_coin.h"
#include "platform/game_object.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan::Platform;
using Tolvan::Coin::RotateCoin;

namespace {
// Checks the angle a coin starts at and how it turns as frames pass. The start angle comes from a
// value shared by all RotateCoin components, which moves on whenever one is enabled, so the
// fixture resets it, along with the time, before and after each test. Results are read as a world
// yaw through Yaw.
constexpr float kFrame = 1.0f / 60.0f;

// Yaw in degrees [0, 360) of a rotation that turns only about the vertical axis.
float Yaw(const glm::quat& q) {
    glm::vec3 f = q * glm::vec3(0, 0, 1);
    float deg = glm::degrees(std::atan2(f.x, f.z));
    // atan2 gives -180 to 180 degrees, so a negative result is moved up by a full turn: -90
    // becomes 270.
    return deg < 0 ? deg + 360 : deg;
}

struct CoinSpin : ::testing::Test {
    World world;
    void SetUp() override {
        RotateCoin::ResetStartDegree();
    }
    void TearDown() override {
        RotateCoin::ResetStartDegree();
    }
    GameObject* MakeCoin(Transform* parent = nullptr) {
        GameObject* coin = parent ? GameObject::Create("Coin", *parent) : GameObject::Create("Coin", world);
        coin->AddComponent<RotateCoin>();
        return coin;
    }
};
} // namespace

TEST_F(CoinSpin, EachCoinEnabledStartsTwentyDegreesFurtherRoundUpTo160) {
    // After 160 the sequence goes back to 0, not on to 180, so the tenth coin starts at 20 again.
    const float expected[] = {20, 40, 60, 80, 100, 120, 140, 160, 0, 20, 40};
    for (float e : expected) {
        GameObject* coin = MakeCoin();
        EXPECT_NEAR(Yaw(coin->transform().Rotation()), e, 1e-3f);
        EXPECT_NEAR(coin->transform().Up().y, 1, 1e-5f); // no pitch or roll
        EXPECT_FLOAT_EQ(RotateCoin::StartDegree(), e);
    }
}

TEST_F(CoinSpin, ReEnablingACoinTakesTheNextAngle) {
    GameObject* coin = MakeCoin();       // 20
    MakeCoin();                          // 40
    coin->SetActive(false);
    coin->SetActive(true);               // 60, as a coin pool hands it out again
    EXPECT_NEAR(Yaw(coin->transform().Rotation()), 60, 1e-3f);
}

TEST_F(CoinSpin, StartAngleIsAWorldYawWhateverTheParent) {
    GameObject* level = GameObject::Create("Level", world);
    level->transform().SetRotation(EulerToQuat({0, 90, 0}));
    GameObject* coin = MakeCoin(&level->transform());
    EXPECT_NEAR(Yaw(coin->transform().Rotation()), 20, 1e-3f);
}

TEST_F(CoinSpin, TurnsAt150DegreesPerSecondByDefaultAboutItsUpAxis) {
    GameObject* coin = MakeCoin(); // starts at 20
    for (int i = 0; i < 30; ++i) world.Frame(kFrame); // half a second
    EXPECT_NEAR(Yaw(coin->transform().Rotation()), 20 + 75, 0.05f);
    EXPECT_NEAR(coin->transform().Up().y, 1, 1e-4f);
    world.Get<Time>().SetTimeScale(0);
    for (int i = 0; i < 30; ++i) world.Frame(kFrame);
    EXPECT_NEAR(Yaw(coin->transform().Rotation()), 95, 0.05f);
}
