// Progress is never lost: nothing is sent before the first load has answered, progress made before
// then or without the service is kept in the device's copy of the record, and the next successful
// load merges it into the stored record.
#include "game/server/online_test_support.h"

#include "game/server/save_load/local_record.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using Server::SaveLoad::LocalRecord;
using json = nlohmann::ordered_json;


// What the device's copy holds, read as the next start reads it.
LocalRecord ReadCopy(const fs::path& device) {
    LocalRecord copy(device / OnlineServices::kLocalRecordFile);
    copy.Read();
    return copy;
}

#if TOLVAN_TEST_HAS_CLOUD
TEST(ProgressTest, ARunThatEndsBeforeTheFirstLoadIsMergedIntoTheStoredRecordNotSentOverIt) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    {
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        first.Record().coinCount = 78;
        first.Record().highScore = 300;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }
    // Started again; a run ends (12 coins, a best score) before the load has answered.
    std::filesystem::remove(device.Path() / OnlineServices::kLocalRecordFile); // as on a device without a copy yet
    OnlineRun run(device.Path());
    ASSERT_FALSE(run.loader->Answered());
    // The merge is heard first: an onLoaded listener that snapshots the record must see it merged.
    std::vector<std::string> heard;
    run.loader->onOfflineProgressMerged.AddListener([&] { heard.push_back("merged"); });
    run.loader->onLoaded.AddListener([&] { heard.push_back("loaded"); });
    run.Record().coinCount += 12;
    run.Record().highScore = std::max(run.Record().highScore, 120.0);
    run.saver->Save();
    EXPECT_EQ(CountStartingWith(run.log, "Saver: Player data is an offline stand-in"), 1);
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    EXPECT_EQ(run.merges, 1);
    EXPECT_EQ(heard, (std::vector<std::string>{"merged", "loaded"}));
    EXPECT_EQ(run.Record().coinCount, 90);
    EXPECT_EQ(run.Record().highScore, 300);
    const auto sent = LinesStartingWith(run.log, "Saved player data: ");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "Saved player data: " + ToJsonText(run.Record())) << "the log shows the record that was sent";
    const auto stored = run.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->coinCount, 90);
    EXPECT_FALSE(ReadCopy(device.Path()).HasUndelivered());
}

// A week without the service: each start plays on with the device's copy, and the first start that
// reaches the service again adds all of it to the stored record.
TEST(ProgressTest, AWeekOfOfflineRunsIsMergedByTheFirstOnlineStart) {
    ExpectLoggedErrors expect{"could not be reached"};
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    {
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        first.Record().coinCount = 100;
        first.Record().gemCount = 2;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }
    OnlineOptions away;
    away.cloudUrl = "http://127.0.0.1:" + std::to_string(ClosedPort());
    for (int day = 1; day <= 7; ++day) {
        OnlineRun offline(device.Path(), away, false);
        offline.Boot(/*signInRetrySeconds=*/0, /*loadRetrySeconds=*/0);
        ASSERT_TRUE(offline.WaitLoaded());
        ASSERT_TRUE(offline.loader->HoldsOfflineStandIn());
        EXPECT_EQ(offline.Record().coinCount, 100 + 10 * (day - 1)) << "the copy is what the player sees offline";
        offline.Record().coinCount += 10;
        offline.Record().highScore = std::max(offline.Record().highScore, 50.0 * day);
        if (day == 3) offline.Record().bikes["chopper"] = 0;
        offline.saver->Save();
        EXPECT_FALSE(offline.log.Contains("Saved player data: "));
    }
    EXPECT_TRUE(ReadCopy(device.Path()).HasUndelivered());

    OnlineRun back(device.Path());
    ASSERT_TRUE(back.WaitLoaded());
    ASSERT_TRUE(back.WaitForLog("Saved player data: "));
    EXPECT_EQ(back.merges, 1);
    EXPECT_EQ(back.Record().coinCount, 170);
    EXPECT_EQ(back.Record().gemCount, 2);
    EXPECT_EQ(back.Record().highScore, 350);
    EXPECT_TRUE(back.Record().bikes.contains("chopper"));
    const auto stored = back.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(*stored, back.Record());
    // Delivered: the copy has nothing left to merge, so the next start adds nothing twice.
    EXPECT_FALSE(ReadCopy(device.Path()).HasUndelivered());
}

// A load after another sign-in fails and the game plays on with a new stand-in; the next start
// adds what that stand-in earned to the stored record, never the difference to the old record.
TEST(ProgressTest, ANewStandInAfterAFailedReloadKeepsTheStoredBalanceAtTheNextStart) {
    TempFolder service, phone;
    TestService shared(service.Path());
    OnlineOptions options;
    options.cloudUrl = shared.Url();
    {
        OnlineRun run(phone.Path(), options);
        ASSERT_TRUE(run.WaitLoaded());
        run.Record().coinCount = 500;
        run.saver->Save();
        ASSERT_TRUE(run.WaitForLog("Saved player data: "));
        shared.Stop();
        run.loader->LoadAll(); // as after another sign-in result
        ASSERT_TRUE(run.Pump([&] { return run.loads >= 2; }));
        ASSERT_TRUE(run.loader->HoldsOfflineStandIn());
        run.Record().coinCount += 25; // earned while the service is away
        run.saver->Save();
    }
    shared.Start();
    OnlineRun next(phone.Path(), options);
    ASSERT_TRUE(next.WaitLoaded());
    EXPECT_EQ(next.Record().coinCount, 525);
    ASSERT_TRUE(next.WaitForLog("Saved player data: "));
    const std::optional<PlayerData> stored = next.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->coinCount, 525);
}

TEST(ProgressTest, AStoredRecordThatAlreadyHoldsTheCopyIsNotMergedTwice) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    {
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        first.Record().coinCount = 40;
        first.saver->Save();
        ASSERT_TRUE(first.WaitForLog("Saved player data: "));
    }
    // The save arrived but its answer did not: the copy still counts the coins as undelivered.
    {
        LocalRecord copy = ReadCopy(device.Path());
        PlayerData before = *copy.Record();
        before.coinCount = 0;
        copy.MarkDelivered(before);
        ASSERT_TRUE(ReadCopy(device.Path()).HasUndelivered());
    }
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    EXPECT_EQ(run.merges, 0);
    EXPECT_EQ(run.Record().coinCount, 40);
}
#endif

TEST(ProgressTest, TheCopyIsWrittenAtomicallyAndADamagedOneIsMovedAside) {
    TempFolder device;
    const fs::path file = device.Path() / "player-data.json";
    {
        LocalRecord copy(file);
        EXPECT_FALSE(copy.Read());
        PlayerData live;
        live.coinCount = 5;
        ASSERT_TRUE(copy.Update(live));
        EXPECT_TRUE(copy.HasUndelivered());
        EXPECT_FALSE(fs::exists(device.Path() / "player-data.json.tmp"));
    }
    LocalRecord again(file);
    ASSERT_TRUE(again.Read());
    EXPECT_EQ(again.Record()->coinCount, 5);
    EXPECT_EQ(again.Delivered()->coinCount, 0);

    for (const char* damage : {"", "{\"record\":", "[1]", "{\"delivered\":{}}"}) {
        std::ofstream(file, std::ios::trunc) << damage;
        LogCapture log;
        LocalRecord copy(file);
        EXPECT_FALSE(copy.Read()) << damage;
        EXPECT_TRUE(fs::exists(device.Path() / "player-data.json.damaged"));
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(CountStartingWith(log, "The player record kept on this device ("), 1) << damage;
    }
}

} // namespace
} // namespace Tolvan::OnlineTesting
