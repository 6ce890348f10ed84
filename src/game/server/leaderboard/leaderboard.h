#pragma once
// One tier's list on the main menu's leaderboard panel: the tier's top 50 entries as rows under this
// object (laid out top to bottom by the list), and an extra row for the player at the bottom when the
// player belongs to the tier but is not among the rows shown.
#include <memory>
#include <optional>

#include "game/server/leaderboard/leaderboard_record_ui.h"
#include "game/server/leaderboard/tier.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/identity_client.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Server {

class Leaderboard : public Platform::Component {
public:
    static constexpr const char* LEADERBOARD_ID = "high_score";
    static constexpr int OFFSET = 0;
    static constexpr int LIMIT = 50;

    std::shared_ptr<SaveLoad::PlayerDataSO> playerDataSO;
    LeaderboardRecordUI* leaderboardRecordUI = nullptr; // the template row
    Tier tierID = Tier::Champion;

    void Fields(Platform::FieldList& f) override {
        f("playerDataSO", playerDataSO)("leaderboardRecordUI", leaderboardRecordUI)("tierID", tierID);
    }

    // Set in code by the app's online services; null runs offline (the list stays empty).
    std::shared_ptr<Platform::Services::LeaderboardClient> leaderboards;
    std::shared_ptr<Platform::Services::IdentityClient> identity;

    void Start() override;
    void OnEnable() override;

    // The tier's first page; absent when the request failed.
    Platform::Future<std::optional<Platform::Services::LeaderboardPage>> GetScoresByTier();
    void PopulateUI(const Platform::Services::LeaderboardPage& page);
    void SpawnPlayerRecord();

    LeaderboardRecordUI* PlayerRecord() const { return _playerRecord; }

private:
    Platform::Routine Fill();
    LeaderboardRecordUI* NewRow();
    std::string PlayerId() const;
    std::string PlayerName() const;

    LeaderboardRecordUI* _playerRecord = nullptr;
};

} // namespace Tolvan::Server
