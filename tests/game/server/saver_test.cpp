// Saving the record to the cloud save only when it changed since the last snapshot, against the
// embedded service on loopback.
#include "game/server/online_test_support.h"
#include "support/expected_errors.h"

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
    run->Services().Stop(); // the embedded service goes away; the saver's client stays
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
    ExpectLoggedErrors expect{"no player data holder is set"};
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

namespace Tolvan::OnlineTesting {
namespace {

// A save that gets no answer says in its warning which service failed, how, and what becomes of the
// progress.
TEST(SaverFailureTest, AFailedSaveSaysWhatFailedAndWhatBecomesOfTheProgress) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    // A port that takes connections (the kernel's backlog) and never answers them.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(silent, 16), 0);
    ASSERT_EQ(::getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    struct Case {
        const char* name;
        int port;
        const char* why;
    };
    const Case cases[] = {
        {"nothing listens", ClosedPort(), "could not be reached"},
        {"the service never answers", ntohs(addr.sin_port), "sent no answer (the connection closed, or nothing came within 300 ms)"},
    };
    int failures = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Platform::Services::ServiceConnectionOptions options;
        options.baseUrl = "http://127.0.0.1:" + std::to_string(c.port);
        options.readTimeout = std::chrono::milliseconds(300);
        auto connection = std::make_shared<Platform::Services::ServiceConnection>(options);
        connection->SetAccess("player", std::string(40, 'a'), 3600);
        run.saver->cloudSave = std::make_shared<Platform::Services::CloudSaveClient>(connection);
        run.Record().coinCount += 10;
        run.saver->Save();
        ASSERT_TRUE(run.WaitForLog("Failed to save ", ++failures));
        const std::string line = LinesStartingWith(run.log, "Failed to save ").back();
        EXPECT_EQ(line.rfind("Failed to save request_failed (0): the service at " + options.baseUrl + " " + c.why, 0), 0u)
            << line;
        EXPECT_NE(line.find("the progress stays in the game and in this device's copy, and is sent again with the next save"),
                  std::string::npos)
            << line;
    }
    ::close(silent);
}

} // namespace
} // namespace Tolvan::OnlineTesting
