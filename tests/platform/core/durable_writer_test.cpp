// The background file writer: the newest text lands, no reader ever finds a torn or older file,
// nothing handed over is lost however the writer is drained, and a failed write is reported and
// then mended by a later one.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/durable_writer.h"
#include "platform/files.h"
#include "platform/log.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;
namespace fs = std::filesystem;

namespace {

struct DurableWriterFolder : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tolvan-writer-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        DurableWriter::Shared().Flush();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Version `v` of a file large enough that writing it takes more than one system call's worth.
std::string Version(int v) {
    return nlohmann::json{{"version", v}, {"padding", std::string(64 * 1024 + v, 'a' + v % 26)}}.dump();
}

// The version a text is, or -1 when it is no whole version.
int VersionOf(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("version") || !j["version"].is_number_integer()) return -1;
    const int v = j["version"].get<int>();
    return text == Version(v) ? v : -1;
}

} // namespace

TEST_F(DurableWriterFolder, ManyRapidWritesLeaveTheNewestAndNeverATornOrOlderFile) {
    const fs::path file = dir / "record.json";
    constexpr int kVersions = 300;
    DurableWriter writer;
    std::atomic<bool> done{false};
    std::vector<std::string> problems;
    int reads = 0;
    // A reader looks at the file all the while, as a start of the game after a power cut would.
    std::thread reader([&] {
        int last = -1;
        while (!done.load()) {
            if (!fs::exists(file)) continue;
            const std::string text = Slurp(file);
            ++reads;
            const int v = VersionOf(text);
            if (v < 0) {
                problems.push_back("torn file of " + std::to_string(text.size()) + " bytes");
                continue;
            }
            if (v < last) problems.push_back("version " + std::to_string(v) + " after " + std::to_string(last));
            last = v;
        }
    });
    for (int v = 0; v < kVersions; ++v) writer.Write(file, Version(v));
    EXPECT_TRUE(writer.Flush(file));
    done = true;
    reader.join();
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(VersionOf(Slurp(file)), kVersions - 1);
    EXPECT_LE(writer.WritesDone(), static_cast<uint64_t>(kVersions)) << "texts replaced while waiting are skipped";
    EXPECT_FALSE(fs::exists(dir / "record.json.tmp"));
}

TEST_F(DurableWriterFolder, TextsHandedOverWhileTheWriterIsBusyAreWrittenOnceAsTheNewest) {
    const fs::path file = dir / "record.json";
    DurableWriter writer;
    // The writer is held inside a failure report until every version has been handed over.
    std::mutex m;
    std::condition_variable cv;
    bool inside = false, release = false;
    writer.Write(dir / "missing" / "x.json", "x", [&](AtomicWriteFailure) {
        std::unique_lock lock(m);
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return inside; });
    }
    for (int v = 0; v < 10; ++v) writer.Write(file, Version(v));
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(writer.Flush(file));
    EXPECT_EQ(VersionOf(Slurp(file)), 9);
    EXPECT_EQ(writer.WritesDone(), 2u) << "the failed file, then the newest text once";
}

TEST_F(DurableWriterFolder, AWritePendingWhenTheWriterIsDrainedIsOnDiskAfterwards) {
    struct Drain {
        const char* name;
        std::function<bool(DurableWriter&, const fs::path&)> drain;
    };
    const Drain drains[] = {
        {"flush of the file", [](DurableWriter& w, const fs::path& f) { return w.Flush(f); }},
        {"flush of everything", [](DurableWriter& w, const fs::path&) { return w.Flush(); }},
        {"end of the writer", [](DurableWriter&, const fs::path&) { return true; }},
    };
    for (const Drain& d : drains) {
        const fs::path first = dir / (std::string(d.name) + " a.json"), second = dir / (std::string(d.name) + " b.json");
        {
            DurableWriter writer;
            for (int v = 0; v < 5; ++v) {
                writer.Write(first, Version(v));
                writer.Write(second, Version(100 + v));
            }
            EXPECT_TRUE(d.drain(writer, first)) << d.name;
        } // the writer ends here: whatever it still holds is written first
        EXPECT_EQ(VersionOf(Slurp(first)), 4) << d.name;
        EXPECT_EQ(VersionOf(Slurp(second)), 104) << d.name;
    }
}

TEST_F(DurableWriterFolder, AReadOfAFileWithAWriteWaitingFindsTheNewestText) {
    const fs::path file = dir / "session.json";
    ASSERT_TRUE(WriteFileAtomically(file, "old"));
    for (int i = 0; i < 20; ++i) {
        DurableWriter::Shared().Write(file, Version(i));
        std::string read;
        ASSERT_TRUE(ReadSmallFile(file, 1 << 20, read));
        EXPECT_EQ(VersionOf(read), i);
    }
}

TEST_F(DurableWriterFolder, AFailedWriteIsReportedAndLaterWritesStillLand) {
    ExpectLoggedErrors expect{"could not keep"};
    const fs::path gone = dir / "gone", file = gone / "record.json", other = dir / "other.json";
    DurableWriter writer;
    std::vector<AtomicWriteFailure> failures;
    auto report = [&](AtomicWriteFailure f) {
        failures.push_back(f);
        Log::Errorf("could not keep {}", file.string());
    };
    LogCapture log;
    writer.Write(file, Version(1), report); // the folder does not exist
    EXPECT_FALSE(writer.Flush(file));
    EXPECT_FALSE(writer.Flush()) << "a file's newest text is not on disk";
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], AtomicWriteFailure::TemporaryFile);
    EXPECT_EQ(log.Count(LogLevel::Error, "could not keep " + file.string()), 1) << "logged from the writer's thread";

    // Another file is not held up by the failed one.
    writer.Write(other, Version(2), report);
    EXPECT_TRUE(writer.Flush(other));
    EXPECT_EQ(VersionOf(Slurp(other)), 2);

    // The next write of the failed file tries again; once it lands, everything is on disk.
    fs::create_directories(gone);
    writer.Write(file, Version(3), report);
    EXPECT_TRUE(writer.Flush(file));
    EXPECT_TRUE(writer.Flush());
    EXPECT_EQ(VersionOf(Slurp(file)), 3);
    EXPECT_EQ(failures.size(), 1u);

    // A folder that must be made first is made on the writer's thread.
    const fs::path deep = dir / "made" / "on" / "demand.json";
    writer.Write(deep, "deep", report, true);
    EXPECT_TRUE(writer.Flush(deep));
    EXPECT_EQ(Slurp(deep), "deep");
}
