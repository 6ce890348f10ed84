// Loading the record and the entry, and the offline stand-in: it is never sent over the stored
// record, and what was earned offline is merged in by the next successful load and then saved.
#include "game/server/online_test_support.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using PowerUps::PowerUpType;
using Server::SaveLoad::MergeOfflineProgress;
using json = nlohmann::ordered_json;


TEST(LoaderMergeTest, OfflineProgressIsAddedToTheStoredRecord) {
    PlayerData stored;
    stored.coinCount = 1000;
    stored.gemCount = 12;
    stored.highScore = 900;
    stored.age = 30;
    stored.plateNumberLine1 = "TR-01";
    stored.bikes["lead_normal"] = 2;
    stored.bikes["sport_red"] = 0;
    stored.powerUps[PowerUpType::Shield] = 3;
    stored.nonConsumableItems["ninja_lead"] = true;
    stored.consumableItems["head_start"] = 2;

    const PlayerData baseline; // an offline stand-in starts as a new record
    PlayerData offline;
    offline.coinCount = 140;
    offline.gemCount = 1;
    offline.highScore = 400;
    offline.bikes["lead_normal"] = 0; // bought again offline: the stored level stays
    offline.bikes["chopper"] = 1;
    offline.powerUps[PowerUpType::Shield] = 0;
    offline.powerUps[PowerUpType::Missile] = 1;
    offline.nonConsumableItems["nitro_red"] = true;
    offline.nonConsumableItems["ninja_lead"] = false;
    offline.consumableItems["head_start"] = 1;
    offline.consumableItems["mega_head_start"] = 2;

    const PlayerData merged = MergeOfflineProgress(stored, offline, baseline);
    EXPECT_EQ(merged.coinCount, 1140);
    EXPECT_EQ(merged.gemCount, 13);
    EXPECT_EQ(merged.highScore, 900);
    EXPECT_EQ(merged.age, 30);                    // not changed offline
    EXPECT_EQ(merged.plateNumberLine1, "TR-01"); // not changed offline
    EXPECT_EQ(merged.bikes.at("lead_normal"), 2);
    EXPECT_EQ(merged.bikes.at("sport_red"), 0);
    EXPECT_EQ(merged.bikes.at("chopper"), 1);
    EXPECT_EQ(merged.powerUps.at(PowerUpType::Shield), 3);
    EXPECT_EQ(merged.powerUps.at(PowerUpType::Missile), 1);
    EXPECT_TRUE(merged.nonConsumableItems.at("ninja_lead"));
    EXPECT_TRUE(merged.nonConsumableItems.at("nitro_red"));
    EXPECT_EQ(merged.consumableItems.at("head_start"), 3);
    EXPECT_EQ(merged.consumableItems.at("mega_head_start"), 2);
    // Stored entries keep their order; entries new offline follow.
    EXPECT_EQ(ToJsonText(merged).find("\"bikes\":{\"lead_normal\":2,\"sport_red\":0,\"chopper\":1}") != std::string::npos,
              true)
        << ToJsonText(merged);

    // What the player set offline (age gate, a paid plate) wins; a better offline run is the best.
    offline.age = 14;
    offline.plateNumberLine2 = "NEW.01";
    offline.highScore = 1500;
    const PlayerData changed = MergeOfflineProgress(stored, offline, baseline);
    EXPECT_EQ(changed.age, 14);
    EXPECT_EQ(changed.plateNumberLine2, "NEW.01");
    EXPECT_EQ(changed.highScore, 1500);
}

TEST(LoaderMergeTest, OnlyWhatWasEarnedSinceTheBaselineIsAdded) {
    PlayerData stored;
    stored.coinCount = 50;
    PlayerData baseline;
    baseline.coinCount = 20;
    baseline.consumableItems["head_start"] = 1;
    PlayerData offline = PlayerData(baseline);
    offline.coinCount = 35;                  // 15 earned
    offline.consumableItems["head_start"] = 0; // one used
    const PlayerData merged = MergeOfflineProgress(stored, offline, baseline);
    EXPECT_EQ(merged.coinCount, 65);
    EXPECT_EQ(merged.consumableItems.count("head_start"), 1u);
    EXPECT_EQ(merged.consumableItems.at("head_start"), 0);
}

// Spending offline more than the stored record holds (another device spent it meanwhile) leaves
// nothing, never a debt.
TEST(LoaderMergeTest, SpendingBeyondTheStoredBalanceLeavesZero) {
    struct Case {
        double stored, baseline, offline, merged;
    } cases[] = {
        {30, 100, 20, 0},  // 80 spent offline, 30 left in the store
        {80, 100, 20, 0},  // exactly all of it
        {90, 100, 20, 10}, // enough left
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        PlayerData stored, baseline, offline;
        stored.coinCount = c.stored;
        stored.gemCount = c.stored;
        baseline.coinCount = c.baseline;
        baseline.gemCount = c.baseline;
        offline.coinCount = c.offline;
        offline.gemCount = c.offline;
        const PlayerData merged = MergeOfflineProgress(stored, offline, baseline);
        EXPECT_EQ(merged.coinCount, c.merged) << c.stored << " stored, " << c.baseline << " -> " << c.offline;
        EXPECT_EQ(merged.gemCount, c.merged) << c.stored << " stored, " << c.baseline << " -> " << c.offline;
    }
}

#if TOLVAN_TEST_HAS_CLOUD
// A returning player starts while the shared service is away, plays offline, and the service comes
// back while the game runs: the retry signs in, the load merges and the merged record is saved.
TEST(LoaderReconnectTest, ProgressMadeOfflineIsMergedAndSavedWhenTheServiceComesBack) {
    ExpectLoggedErrors expect{"could not be reached"};
    TempFolder service, phone;
    TestService shared(service.Path());
    OnlineOptions options;
    options.cloudUrl = shared.Url();

    std::string playerId;
    {
        OnlineRun first(phone.Path(), options);
        ASSERT_TRUE(first.WaitLoaded());
        playerId = first.PlayerId();
        PlayerData& r = first.Record();
        r.coinCount = 1000;
        r.highScore = 900;
        r.bikes["lead_normal"] = 2;
        r.nonConsumableItems["ninja_lead"] = true;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }

    shared.Stop();
    OnlineRun run(phone.Path(), options, false);
    run.Boot(/*signInRetrySeconds=*/0.5f);
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(run.loader->HoldsOfflineStandIn());
    // A run offline: coins, a purchase, an upgrade, a best score.
    PlayerData& offline = run.Record();
    offline.coinCount += 140;
    offline.bikes["chopper"] = 1;
    offline.nonConsumableItems["nitro_red"] = true;
    offline.highScore = 1200;
    run.saver->Save();
    EXPECT_EQ(CountStartingWith(run.log, "Saver: Player data is an offline stand-in"), 1);
    EXPECT_FALSE(run.log.Contains("Saved player data: "));

    shared.Start(); // same address, same store
    ASSERT_TRUE(run.Pump([&] { return run.merges > 0; }));
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    EXPECT_EQ(run.PlayerId(), playerId);
    EXPECT_EQ(run.signInResults, 2);
    EXPECT_EQ(run.loads, 1); // start-up listeners ran once; the merge has its own hook
    EXPECT_FALSE(run.loader->HoldsOfflineStandIn());
    EXPECT_EQ(CountStartingWith(run.log, "Merged the progress made offline into the player data: "), 1);

    const PlayerData& merged = run.Record();
    EXPECT_EQ(merged.coinCount, 1140);
    EXPECT_EQ(merged.highScore, 1200);
    EXPECT_EQ(merged.bikes.at("lead_normal"), 2);
    EXPECT_EQ(merged.bikes.at("chopper"), 1);
    EXPECT_TRUE(merged.nonConsumableItems.at("ninja_lead"));
    EXPECT_TRUE(merged.nonConsumableItems.at("nitro_red"));
    const std::optional<PlayerData> stored = run.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, merged);
    // The run scored offline reached the leaderboard too.
    ASSERT_TRUE(run.WaitForLog("Sent the best score made offline: "));
    ASSERT_TRUE(run.holder->PlayerScore.has_value());
    EXPECT_EQ(run.holder->PlayerScore->score, 1200);
}

// Signed in, but the record request fails (the service went away after the sign-in): the stand-in
// is kept, the load is tried again, and nothing the player had stored is lost.
TEST(LoaderReconnectTest, AFailedFetchWhileSignedInIsRetriedAndNeverOverwritesTheStoredRecord) {
    TempFolder service, phone;
    TestService shared(service.Path());
    OnlineOptions options;
    options.cloudUrl = shared.Url();
    OnlineRun run(phone.Path(), options);
    ASSERT_TRUE(run.WaitLoaded());
    run.Record().coinCount = 500;
    run.saver->Save();
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));

    run.loader->retrySeconds = 0.5f;
    shared.Stop();
    run.loader->LoadAll(); // as after another sign-in result
    ASSERT_TRUE(run.Pump([&] { return run.loads >= 2; }));
    EXPECT_TRUE(run.loader->HoldsOfflineStandIn());
    EXPECT_EQ(run.Record().coinCount, 0);
    run.Record().coinCount = 25; // earned while the service is away
    run.saver->Save();
    EXPECT_EQ(CountStartingWith(run.log, "Saved player data: "), 1);
    // Retries that fail again keep the stand-in with its progress, and raise nothing.
    ASSERT_TRUE(run.WaitForLog("Player data could not be loaded; keeping the progress made offline", 2));
    EXPECT_EQ(run.Record().coinCount, 25);
    EXPECT_EQ(run.loads, 2);

    shared.Start();
    ASSERT_TRUE(run.Pump([&] { return run.merges > 0; }));
    ASSERT_TRUE(run.WaitForLog("Saved player data: ", 2));
    EXPECT_EQ(run.Record().coinCount, 525);
    const std::optional<PlayerData> stored = run.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->coinCount, 525);
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
