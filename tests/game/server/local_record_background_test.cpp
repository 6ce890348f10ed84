// The game's copy of the record is written in the background: a frame hands the text over and goes
// on, a later read finds the newest copy, and a copy that could not be written is said so in the
// log and is written by the next change.
#include "game/server/online_test_support.h"

#include "game/server/save_load/local_record.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using Server::SaveLoad::LocalRecord;

TEST(LocalRecordInBackground, TheNewestChangeIsReadBackAndAFailedWriteIsLoggedThenMended) {
    ExpectLoggedErrors expect{"could not be kept on this device"};
    TempFolder device;
    const fs::path folder = device.Path() / "data", file = folder / OnlineServices::kLocalRecordFile;
    fs::create_directories(folder);
    LocalRecord copy(file, LocalRecord::Writes::InBackground);
    EXPECT_FALSE(copy.Read());
    PlayerData live;
    for (int coins = 1; coins <= 50; ++coins) {
        live.coinCount = coins;
        EXPECT_TRUE(copy.Update(live)) << "handed over";
    }
    PlayerData sent = live;
    sent.coinCount = 40;
    copy.MarkDelivered(sent);
    {
        LocalRecord next(file); // as the next start reads it, while the writes may still wait
        ASSERT_TRUE(next.Read());
        EXPECT_EQ(next.Record()->coinCount, 50);
        EXPECT_EQ(next.Delivered()->coinCount, 40);
    }
    EXPECT_TRUE(copy.Flush());
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));

    // The folder is gone: the change is still handed over, the writer says it could not keep it.
    fs::remove_all(folder);
    LogCapture log;
    live.coinCount = 60;
    EXPECT_TRUE(copy.Update(live));
    EXPECT_FALSE(copy.Flush());
    EXPECT_EQ(log.Count(LogLevel::Error, "The player record could not be kept on this device (" + file.string() + ")"), 1);

    // The next change writes the whole copy again.
    fs::create_directories(folder);
    live.coinCount = 61;
    EXPECT_TRUE(copy.Update(live));
    EXPECT_TRUE(copy.Flush());
    LocalRecord again(file);
    ASSERT_TRUE(again.Read());
    EXPECT_EQ(again.Record()->coinCount, 61);
    EXPECT_EQ(again.Delivered()->coinCount, 40);
    EXPECT_EQ(CountStartingWith(log, "The player record could not be kept"), 1);
}

} // namespace
} // namespace Tolvan::OnlineTesting
