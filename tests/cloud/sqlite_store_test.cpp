// The SQLite store's files: private to their owner, and a write-ahead log that stays bounded while
// writes go on.
#include <cstdio>
#include <sys/stat.h>

#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

std::filesystem::path SqliteFile(const ServiceHarness& svc) {
    return svc.Config().database.substr(std::string("sqlite:").size());
}

TEST(SqliteStoreFiles, TheDatabaseAndItsLogAreReadableByTheOwnerOnly) {
    ServiceHarness svc(StoreKind::Sqlite);
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(svc.Call("PUT", "/v1/save/items", json{{"items", {{"playerData", {{"coinCount", 1.0}}}}}}, p.accessToken)
                  .status,
              200);
    const std::filesystem::path db = SqliteFile(svc);
    for (const auto& file : {db, std::filesystem::path(db.string() + "-wal"), std::filesystem::path(db.string() + "-shm")}) {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

// Steady writes: without checkpoints reaching the database the log would hold every one of them
// (about 20 MB here); the bound is below the size at which writers would checkpoint themselves.
TEST(SqliteStoreFiles, TheWriteAheadLogStaysBoundedUnderSteadyWrites) {
    ServiceHarness svc(StoreKind::Sqlite);
    SignedIn p = svc.NewPlayer();
    const std::filesystem::path wal = SqliteFile(svc).string() + "-wal";
    constexpr uintmax_t kBound = 8u << 20;
    uintmax_t largest = 0;
    for (int i = 0; i < 500; ++i) {
        const std::string value(40000, char('a' + i % 26));
        ASSERT_EQ(svc.Call("PUT", "/v1/save/items", json{{"items", {{"playerData", value}}}}, p.accessToken).status, 200);
        std::error_code ec;
        largest = std::max(largest, std::filesystem::file_size(wal, ec));
    }
    EXPECT_GT(largest, 0u) << "the store runs in WAL mode";
    std::printf("largest write-ahead log: %.1f MB\n", double(largest) / (1 << 20));
    EXPECT_LT(largest, kBound) << "the log reached " << largest / (1 << 20) << " MB";
}

} // namespace
} // namespace Tolvan::Cloud::Testing
