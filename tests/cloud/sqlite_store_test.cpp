// The SQLite store's files: private to their owner, and a write-ahead log that stays bounded while
// writes go on.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>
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

// Steady writes from four players at once: without checkpoints reaching the database the log would
// hold every one of them (about 16 MB here); the bound is well below the size at which writers
// would checkpoint themselves (16 MB).
TEST(SqliteStoreFiles, TheWriteAheadLogStaysBoundedUnderSteadyWrites) {
    ServiceHarness svc(StoreKind::Sqlite);
    const std::filesystem::path wal = SqliteFile(svc).string() + "-wal";
    constexpr uintmax_t kBound = 8u << 20;
    std::atomic<uintmax_t> largest{0};
    std::atomic<int> failed{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            SignedIn p = svc.NewPlayer();
            for (int i = 0; i < 100; ++i) {
                const std::string value(40000, char('a' + (i + w) % 26));
                if (svc.Call("PUT", "/v1/save/items", json{{"items", {{"playerData", value}}}}, p.accessToken).status != 200)
                    ++failed;
                std::error_code ec;
                const uintmax_t size = std::filesystem::file_size(wal, ec);
                uintmax_t seen = largest.load();
                while (!ec && size > seen && !largest.compare_exchange_weak(seen, size)) {
                }
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GT(largest.load(), 0u) << "the store runs in WAL mode";
    std::printf("largest write-ahead log: %.1f MB\n", double(largest.load()) / (1 << 20));
    EXPECT_LT(largest.load(), kBound) << "the log reached " << largest.load() / (1 << 20) << " MB";
}

} // namespace
} // namespace Tolvan::Cloud::Testing
