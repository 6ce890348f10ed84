// The merge of the device's copy into the stored record can neither erase nor count twice: a service
// that has lost the player's record gets the device's whole record back, a save that arrived
// without its answer is known as the device's own, and a copy with a field that cannot be read is
// moved aside and never merged from.
#include "game/server/online_test_support.h"

#include <httplib.h>

#include "game/server/save_load/local_record.h"

namespace Tolvan::OnlineTesting {
namespace {

using Server::SaveLoad::LocalRecord;
using json = nlohmann::ordered_json;

const fs::path kCopy = OnlineServices::kLocalRecordFile;

// The value the embedded service stores under "playerData", read straight from its HTTP API (no
// frame runs, so nothing the game waits for is answered meanwhile).
json StoredValue(const OnlineServices& online) {
    const std::string base = online.BaseUrl();
    httplib::Client client(base);
    const httplib::Headers headers{{"Authorization", "Bearer " + online.Identity()->AccessToken()}};
    auto answer = client.Get("/v1/save/items?keys=playerData", headers);
    if (!answer || answer->status != 200) return nullptr;
    const json body = json::parse(answer->body, nullptr, false);
    if (!body.is_object() || !body.contains("items") || !body["items"].contains("playerData")) return nullptr;
    return body["items"]["playerData"]["value"];
}

// A device whose copy and service both hold `coins` (a played folder).
void Play(const fs::path& device, double coins) {
    OnlineRun run(device);
    ASSERT_TRUE(run.WaitLoaded());
    run.Record().coinCount = coins;
    run.Record().bikes["street_viper"] = 1;
    run.saver->Save();
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
}

void RemoveDatabase(const fs::path& device) {
    for (const char* f : {"tolvan-cloud.db", "tolvan-cloud.db-wal", "tolvan-cloud.db-shm"}) fs::remove(device / f);
}

#if TOLVAN_TEST_HAS_CLOUD
struct LostRecordCase {
    const char* what;
    std::function<void(const fs::path&)> lose;
};

void PrintTo(const LostRecordCase& c, std::ostream* os) { *os << c.what; }

class ServiceLostTheRecord : public ::testing::TestWithParam<LostRecordCase> {};

TEST_P(ServiceLostTheRecord, TheDevicesWholeRecordIsRestoredToIt) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    Play(device.Path(), 928);
    GetParam().lose(device.Path());

    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_FALSE(run.loader->HoldsOfflineStandIn());
    EXPECT_EQ(run.Record().coinCount, 928);
    EXPECT_EQ(run.Record().bikes.at("street_viper"), 1);
    EXPECT_EQ(CountStartingWith(run.log, "The online service holds no player data for this player; the player data "
                                         "kept on this device is restored to it: "),
              1);
    EXPECT_FALSE(run.log.Contains("Player data not found, creating new one"));
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    const std::optional<PlayerData> stored = run.StoredRecord();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->coinCount, 928);
    LocalRecord copy(device.Path() / kCopy);
    ASSERT_TRUE(copy.Read());
    EXPECT_EQ(copy.Record()->coinCount, 928) << "the copy is never overwritten by the service's empty answer";
    EXPECT_FALSE(copy.HasUndelivered());
}

INSTANTIATE_TEST_SUITE_P(
    Progress, ServiceLostTheRecord,
    ::testing::Values(LostRecordCase{"DatabaseRemoved", RemoveDatabase},
                      LostRecordCase{"DatabaseEmptied",
                                     [](const fs::path& d) {
                                         RemoveDatabase(d);
                                         std::ofstream(d / "tolvan-cloud.db", std::ios::trunc);
                                     }},
                      LostRecordCase{"UnknownSession",
                                     [](const fs::path& d) {
                                         const std::string text = "{\"sessionToken\":\"" + std::string(43, 'Q') + "\"}";
                                         for (const char* f : {"session.json", "session.json.bak"})
                                             std::ofstream(d / f, std::ios::trunc) << text;
                                     }}),
    [](const auto& info) { return std::string(info.param.what); });

// The service's store went back to an older state (a damaged database replaced by an old copy):
// what the device knows was delivered later is not taken back.
TEST(ProgressMerge, AnOlderStoreDoesNotTakeBackWhatTheDeviceDelivered) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device, old;
    Play(device.Path(), 528);
    for (const char* f : {"tolvan-cloud.db", "tolvan-cloud.db-wal", "tolvan-cloud.db-shm"})
        if (fs::exists(device.Path() / f)) fs::copy_file(device.Path() / f, old.Path() / f);
    {
        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        run.Record().coinCount = 1456;
        run.saver->Save();
        ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    }
    RemoveDatabase(device.Path());
    for (const auto& f : fs::directory_iterator(old.Path())) fs::copy_file(f.path(), device.Path() / f.path().filename());

    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    EXPECT_EQ(run.Record().coinCount, 1456);
    EXPECT_EQ(CountStartingWith(run.log, "The online service holds an older save of this device's player data"), 1);
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    EXPECT_EQ(run.StoredRecord()->coinCount, 1456);
    LocalRecord copy(device.Path() / kCopy);
    ASSERT_TRUE(copy.Read());
    EXPECT_EQ(copy.Record()->coinCount, 1456);
}

// The device has 4,304 coins of which 1,730 are delivered; a save of 2,040 reaches the service and
// the game is killed before its answer comes.
TEST(ProgressMerge, ASaveThatArrivedWithoutItsAnswerIsNotCountedTwice) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    Play(device.Path(), 1730);
    {
        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        run.Record().coinCount = 2040;
        run.saver->Save();
        ASSERT_TRUE(run.Pump([&] { return run.saver->Sending(); }));
        // No frame runs from here: the answer is never handled. The service commits the save.
        bool committed = false;
        for (int i = 0; i < 400 && !committed; ++i) {
            const json v = StoredValue(run.Services());
            committed = v.is_object() && v.value("coinCount", 0.0) == 2040;
            if (!committed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(committed);
        EXPECT_TRUE(StoredValue(run.Services()).contains("revision")) << "the save carries the revision the copy recorded";
        // Progress made meanwhile reaches the copy, as each change does.
        run.Record().coinCount = 4304;
        run.Services().LocalRecord()->Update(run.Record());
        ASSERT_TRUE(run.Services().LocalRecord()->Flush());
        LocalRecord copy(device.Path() / kCopy);
        ASSERT_TRUE(copy.Read());
        ASSERT_EQ(copy.Record()->coinCount, 4304);
        ASSERT_EQ(copy.Delivered()->coinCount, 1730);
    } // killed: the answer is dropped

    {
        OnlineRun next(device.Path());
        ASSERT_TRUE(next.WaitLoaded());
        EXPECT_EQ(next.Record().coinCount, 4304);
        ASSERT_TRUE(next.WaitForLog("Saved player data: "));
        EXPECT_EQ(next.StoredRecord()->coinCount, 4304);
    }
    OnlineRun again(device.Path());
    ASSERT_TRUE(again.WaitLoaded());
    EXPECT_EQ(again.Record().coinCount, 4304) << "and no later start adds it again";
}
#endif

// Fields of the device's copy that cannot be read as they stand: the copy is moved aside with a
// warning and nothing is merged from it; the service's record stands.
struct DamagedField {
    const char* what;
    const char* part; // "record" or "delivered"
    const char* member;
    json value;
};

void PrintTo(const DamagedField& c, std::ostream* os) { *os << c.what; }

class DamagedCopy : public ::testing::TestWithParam<DamagedField> {};

TEST_P(DamagedCopy, IsMovedAsideAndNeverMergedFrom) {
    const DamagedField& c = GetParam();
    TempFolder device;
    const fs::path file = device.Path() / kCopy;
    // A copy with 1,000 undelivered coins, then the damaged field.
    {
        LocalRecord copy(file);
        PlayerData delivered;
        delivered.coinCount = 928;
        copy.Reset(delivered);
        PlayerData live = delivered;
        live.coinCount = 1928;
        copy.Update(live);
    }
    json j = json::parse(ReadFile(file));
    j[c.part][c.member] = c.value;
    std::ofstream(file, std::ios::trunc) << j.dump();

    LogCapture log;
    LocalRecord copy(file);
    EXPECT_FALSE(copy.Read());
    EXPECT_FALSE(copy.Exists());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(json::parse(ReadFile(file.string() + ".damaged")), j) << "kept as it was, beside";
    const auto warned = LinesStartingWith(log, "The player record kept on this device (" + file.string() + ") is damaged");
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find(c.member), std::string::npos) << warned[0];
}

INSTANTIATE_TEST_SUITE_P(
    Progress, DamagedCopy,
    ::testing::Values(DamagedField{"CoinsAsText", "record", "coinCount", "lots"},
                      DamagedField{"NegativeCoins", "record", "coinCount", -500},
                      DamagedField{"HugeCoins", "record", "coinCount", 1e308},
                      DamagedField{"DeliveredAsText", "delivered", "coinCount", "x"},
                      DamagedField{"NegativeDelivered", "delivered", "coinCount", -1e9},
                      DamagedField{"AgeAsText", "record", "age", "old"},
                      DamagedField{"PlateAsNumber", "record", "plateNumberLine1", 7},
                      DamagedField{"NegativeLevel", "record", "bikes", json{{"street_viper", -1}}},
                      DamagedField{"UnknownPowerUp", "record", "powerUps", json{{"Laser", 1}}},
                      DamagedField{"OwnedAsNumber", "record", "nonConsumableItems", json{{"ninja_lead", 1}}},
                      DamagedField{"HeldAsText", "delivered", "consumableItems", json{{"head_start", "2"}}},
                      DamagedField{"MapAsList", "record", "bikes", json::array({1, 2})}),
    [](const auto& info) { return std::string(info.param.what); });

#if TOLVAN_TEST_HAS_CLOUD
// Through a start of the game: a damaged copy takes nothing from the service's balance and adds
// nothing to it.
TEST(ProgressMerge, ADamagedCopyNeitherErasesNorInventsCoins) {
    TOLVAN_REQUIRE_CLOUD();
    for (const auto& [part, value] : std::vector<std::pair<const char*, json>>{
             {"record", "lots"}, {"record", -500}, {"delivered", "x"}, {"delivered", -1e9}, {"record", 1e308}}) {
        SCOPED_TRACE(std::string(part) + " " + value.dump());
        TempFolder device;
        Play(device.Path(), 928);
        const fs::path file = device.Path() / kCopy;
        json j = json::parse(ReadFile(file));
        j[part]["coinCount"] = value;
        std::ofstream(file, std::ios::trunc) << j.dump();

        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        EXPECT_EQ(run.merges, 0);
        EXPECT_EQ(run.Record().coinCount, 928);
        EXPECT_EQ(run.StoredRecord()->coinCount, 928);
        EXPECT_TRUE(fs::exists(file.string() + ".damaged"));
    }
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
