// A new player owns every power-up from the first run: the shipped record default reaches the
// loaded record.
#include "scenes/booted_game.h"

#include "game/progress/player_data_so.h"

using namespace Tolvan;

TEST_F(BootedGame, ANewPlayersRecordOwnsEveryPowerUpAtLevelOneOnceLoaded) {
    auto holder = Platform::Assets::Shared<Server::SaveLoad::PlayerDataSO>(Scenes::kPlayerDataAddress);
    ASSERT_TRUE(holder);
    const PowerUps::PowerUpType kinds[] = {PowerUps::PowerUpType::CoinMagnet, PowerUps::PowerUpType::Shield,
                                           PowerUps::PowerUpType::Missile};
    for (int i = 0; i < 600 && holder->playerData.powerUps.size() < 3; ++i) Frames(1);
    for (PowerUps::PowerUpType kind : kinds) {
        SCOPED_TRACE(std::string(PowerUps::PowerUpTypeName(kind)));
        auto it = holder->playerData.powerUps.find(kind);
        ASSERT_NE(it, holder->playerData.powerUps.end());
        EXPECT_EQ(it->second, 1);
    }
}
