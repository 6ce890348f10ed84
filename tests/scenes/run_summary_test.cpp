// The end screen tells the run's distance and top speed, and celebrates a score above the best
// that stood when the run began.
#include <gtest/gtest.h>

#include "game/core/run_state_machine.h"
#include "game/core/score_counter.h"
#include "game/movement/kart_controller.h"
#include "game/ui/in_game/run_summary.h"
#include "platform/physics/collider.h"
#include "ride_with_content.h"
#include "scenes/install/hud.h"
#include "scenes/install/damage.h"
#include "scenes/install/run_flow.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Rides the bike into a wall with the run flow, damage and HUD put in by the Scenes installers,
// then leaves the end screen's summary for a test to read. A test calls RideIntoAWall first, since
// it fills summary, score and run, which are null until then. The score counter and the HUD share
// one record, so both see the best score set before the ride.
struct EndOfRun : Testing::RideWithContent {
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
    Menus::InGame::RunSummary* summary = nullptr;
    ScoreCounter* score = nullptr;
    RunStateMachine* run = nullptr;
    // A run from the menu into a wall 80 units up the road, to its end screen.
    void RideIntoAWall(double bestBefore) {
        record->playerData.highScore = bestBefore;
        BuildRoad();
        BuildBike();
        kart->maxSpeed = 25;
        // The kart starts switched off; the run flow switches it on when the run starts.
        kart->SetEnabled(false);
        GameObject* wall = GameObject::Create("Wall", world);
        wall->SetLayer(Layers::NameToLayer("Obstacle"));
        wall->transform().SetPosition({0, 1, 80});
        // Thirty units wide and centred on x 0, the wall reaches from -15 to 15, so the rider
        // meets it without steering.
        wall->AddComponent<BoxCollider>()->SetSize({30, 4, 2});
        GameObject* counters = GameObject::Create("Counters", world);
        score = counters->AddComponent<ScoreCounter>();
        score->player = &bike->transform();
        score->playerDataSO = record;

        Scenes::RunFlowParts parts;
        parts.kart = kart;
        parts.score = score;
        parts.retryDelay = -1;
        run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
        auto* damage = Scenes::InstallDamage(
            {.player = bike, .kart = kart, .score = score, .run = run, .obstacleLayer = Layers::GetMask("Obstacle")});
        Scenes::HudParts hudParts;
        hudParts.kart = kart;
        hudParts.score = score;
        hudParts.playerData = record;
        auto* hud = Scenes::InstallHud(*world.ActiveScene(), hudParts);
        ASSERT_NE(hud, nullptr);
        Scenes::WireHudToRun(*hud, *run, damage);
        summary = hud->gameObject().GetComponent<Menus::InGame::RunSummary>();
        ASSERT_NE(summary, nullptr);
        ASSERT_TRUE(summary->distanceText && summary->topSpeedText && summary->newBest);
        EXPECT_FALSE(summary->burstSparks.empty());

        // The order matters: the record-loaded event takes the run from loading to the menu, and
        // only from there does the start event set it riding.
        Frames(2);
        Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
        Frames(2);
        Assets::Shared<SimpleEventChannel>(Scenes::kStartGameChannel)->RaiseEvent();
        // The cap is 3600 frames, a minute at 60 a second. At 25 units a second the wall is little
        // more than 3 seconds away; the rest is room for the death and the wait before the end.
        for (int i = 0; i < 60 * 60 && run->State() != RunState::Ended; ++i) Frames(1);
        ASSERT_EQ(run->State(), RunState::Ended);
        Seconds(1.5f); // the end screen slides in; a celebration follows
    }
};

TEST_F(EndOfRun, ShowsTheDistanceAndTopSpeedAndCelebratesANewBest) {
    RideIntoAWall(10);
    EXPECT_GT(score->Distance(), 60.0);
    EXPECT_EQ(summary->distanceText->text, std::to_string(std::lround(score->Distance())) + " m");
    EXPECT_NEAR(summary->TopSpeed(), 25.0f, 2.0f);
    // The factor 3.6 turns metres a second into km/h, so 25 reads as 90 km/h. The text is checked
    // against the measured speed, not against 25.
    EXPECT_EQ(summary->topSpeedText->text, std::to_string(std::lround(summary->TopSpeed() * 3.6f)) + " km/h");
    EXPECT_TRUE(summary->IsNewBest());
    EXPECT_TRUE(summary->newBest->ActiveSelf()) << "\"NEW BEST\" is shown";
}

TEST_F(EndOfRun, AScoreBelowTheBestIsNoCelebration) {
    RideIntoAWall(100000);
    EXPECT_FALSE(summary->IsNewBest());
    EXPECT_FALSE(summary->newBest->ActiveSelf());
    EXPECT_EQ(summary->distanceText->text, std::to_string(std::lround(score->Distance())) + " m");
}

} // namespace
