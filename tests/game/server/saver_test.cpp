// Saving the record to the cloud save only when it changed since the last snapshot, against the
// embedded service on loopback.
#include "game/server/online_test_support.h"

namespace Tolvan::OnlineTesting {
namespace {

using json = nlohmann::ordered_json;

constexpr const char* kNoChanges = "Saver: No changes in player data, not saving";


class SaverTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnlineServices::EmbeddedAvailable() || !TOLVAN_TEST_HAS_CLOUD) GTEST_SKIP() << "no embedded service";
        run = std::make_unique<OnlineRun>(device.Path());
        ASSERT_TRUE(run->WaitLoaded());
    }
    int Sent() const { return CountStartingWith(run->log, "Saved player data: "); }

    TempFolder device;
    std::unique_ptr<OnlineRun> run;
};

TEST_F(SaverTest, SavingTwiceWithoutAChangeSendsOnce) {
    run->Record().coinCount = 75;
    run->saver->Save();
    ASSERT_TRUE(run->WaitForLog("Saved player data: "));
    EXPECT_EQ(run->log.Count(LogLevel::Info, "Saved player data: " + ToJsonText(run->Record())), 1);

    run->saver->Save();
    PumpFrames(*run->world, 30);
    EXPECT_EQ(run->log.Count(LogLevel::Info, kNoChanges), 1);
    EXPECT_EQ(Sent(), 1);
    EXPECT_EQ(run->StoredRecord()->coinCount, 75);
}

TEST_F(SaverTest, AnUnchangedLoadedRecordIsNotWrittenBack) {
    // The load took the snapshot: a new player's untouched record stays unsent.
    run->saver->Save();
    EXPECT_EQ(run->log.Count(LogLevel::Info, kNoChanges), 1);
    EXPECT_FALSE(run->StoredRecord().has_value());
}

TEST_F(SaverTest, AChangedMapEntryAfterASnapshotSends) {
    run->Record().bikes["sport_red"] = 0; // the first upgrade
    run->saver->Save();
    ASSERT_TRUE(run->WaitForLog("Saved player data: ", 1));
    // The snapshot's maps are copies: changing an entry in place is a change.
    run->Record().bikes["sport_red"] = 1;
    run->saver->Save();
    ASSERT_TRUE(run->WaitForLog("Saved player data: ", 2));
    run->Record().nonConsumableItems["nitro_red"] = true;
    run->saver->UpdatePreviousData();
    run->saver->Save(); // the change is in the snapshot already
    EXPECT_EQ(run->log.Count(LogLevel::Info, kNoChanges), 1);
    PumpFrames(*run->world, 30);
    EXPECT_EQ(Sent(), 2);
    const auto stored = run->StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->bikes.at("sport_red"), 1);
    EXPECT_EQ(stored->nonConsumableItems.count("nitro_red"), 0u);
}

TEST_F(SaverTest, AFailedSaveIsSentAgainByTheNextSaveEvenWithoutAChange) {
    OnlineServices::Stop(); // the embedded service goes away; the saver's client stays
    run->Record().gemCount = 3;
    run->saver->Save();
    ASSERT_TRUE(run->WaitForLog("Failed to save "));
    EXPECT_EQ(CountStartingWith(run->log, "Failed to save request_failed (0)"), 1);
    // What failed to reach the cloud is not taken as saved: the next Save tries again.
    run->saver->Save();
    ASSERT_TRUE(run->WaitForLog("Failed to save ", 2));
    EXPECT_EQ(run->log.Count(LogLevel::Info, kNoChanges), 0);
    EXPECT_EQ(Sent(), 0);
}

TEST(SaverWithoutSnapshotTest, TheFirstSaveAlwaysSendsAndAMissingHolderSendsNothing) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path(), {}, false);
    run.Boot();
    ASSERT_TRUE(run.WaitLoaded());
    // A saver of its own, never given a snapshot: even a new record is sent.
    auto* saver = run.object->AddComponent<Saver>();
    saver->playerData = run.holder;
    OnlineServices::Attach(*saver);
    EXPECT_FALSE(saver->PreviousPlayerData().has_value());
    saver->Save();
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Saved player data: " + ToJsonText(PlayerData())), 1);

    auto* unwired = run.object->AddComponent<Saver>();
    unwired->Save();
    EXPECT_EQ(run.log.Count(LogLevel::Error, "Saver: no player data holder is set; nothing is saved"), 1);
}

} // namespace
} // namespace Tolvan::OnlineTesting
