// The HUD's speedometer shows the speed the bike's body really rides at, in km/h.
#include <gtest/gtest.h>

#include "game/movement/kart_controller.h"
#include "game/ui/in_game/speedometer.h"
#include "platform/physics/collider.h"
#include "platform/ui/text.h"
#include "ride_with_content.h"
#include "scenes/install/hud.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// One test checks the number conversion alone; the other rides a bike with the HUD installed and
// compares the label with the controller's measured speed, on open road and then against a wall.
// The fixture looks the label up in the world, so the text read is the one the HUD's own wiring
// fills.
struct SpeedometerRide : Testing::RideWithContent {
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    UI::Text* SpeedShown() {
        for (auto* m : world.FindObjectsOfType<Menus::InGame::Speedometer>(true)) return m->speedText;
        return nullptr;
    }
};

TEST(SpeedometerText, IsTheSpeedInWholeKilometresPerHour) {
    struct Case {
        float unitsPerSecond;
        const char* shown;
    };
    // The factor is 3.6: 27.9 gives 100.44, shown as 100. Negative and NaN speeds show 0.
    const Case cases[] = {{0, "0"}, {10, "36"}, {25, "90"}, {27.9f, "100"}, {50, "180"}, {-3, "0"}, {NAN, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(Menus::InGame::Speedometer::SpeedText(c.unitsPerSecond), c.shown) << c.unitsPerSecond;
}

TEST_F(SpeedometerRide, ShowsTheBodysMeasuredSpeedNotTheSpeedAskedFor) {
    BuildRoad();
    BuildBike();
    Scenes::HudParts parts;
    parts.kart = kart;
    parts.playerData = record;
    auto* hud = Scenes::InstallHud(*world.ActiveScene(), parts);
    ASSERT_NE(hud, nullptr);
    Frames(1);
    hud->canvas->SetActive(true); // as a run's start shows it
    UI::Text* shown = SpeedShown();
    ASSERT_NE(shown, nullptr) << "the layout has a speed text wired to the bike";
    kart->maxSpeed = 25;
    Seconds(2);
    EXPECT_NEAR(kart->MeasuredSpeed(), 25.0f, 1.5f);
    EXPECT_EQ(shown->text, Menus::InGame::Speedometer::SpeedText(kart->MeasuredSpeed()));
    // The 1.5 units a second allowed above are 5.4 km/h, so 6 also leaves room for rounding.
    EXPECT_NEAR(std::stoi(shown->text), 90, 6);

    // Against a wall the bike is still asked for 25 units a second, but it stands.
    GameObject* wall = GameObject::Create("Wall", world);
    wall->SetLayer(Layers::NameToLayer("Obstacle"));
    // At 25 units a second the bike covers these 6 units in about a quarter of a second, well
    // within the 2 seconds ridden next.
    wall->transform().SetPosition({0, 1, bike->transform().Position().z + 6});
    wall->AddComponent<BoxCollider>()->SetSize({30, 4, 2});
    Seconds(2);
    // The asked speed must stay at 25, or a low reading could merely mean the controller had
    // slowed down.
    EXPECT_EQ(kart->CurrentSpeed(), 25.0f);
    EXPECT_LT(std::abs(kart->MeasuredSpeed()), 3.0f);
    EXPECT_LE(std::stoi(shown->text), 10);
}

} // namespace
