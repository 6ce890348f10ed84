#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/log.h"
#include "support/expected_errors.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace Tolvan::Testing {
namespace {

std::mutex& DeclaredLock() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& Declared() {
    static std::vector<std::string> fragments;
    return fragments;
}

} // namespace

ExpectLoggedErrors::ExpectLoggedErrors(std::initializer_list<std::string> fragments) {
    std::lock_guard lock(DeclaredLock());
    Declared().insert(Declared().end(), fragments.begin(), fragments.end());
}

std::vector<std::string> DeclaredErrors() {
    std::lock_guard lock(DeclaredLock());
    return Declared();
}

void ForgetDeclaredErrors() {
    std::lock_guard lock(DeclaredLock());
    Declared().clear();
}

} // namespace Tolvan::Testing

namespace {

// An error logged during a test (its fixture's set-up and tear-down included) that the test did not
// declare fails it, with every such line shown.
class UndeclaredErrorsFail : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        Clear();
        capture_ = std::make_unique<Tolvan::Platform::LogCapture>();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (!capture_) return;
        const std::vector<std::string> declared = Tolvan::Testing::DeclaredErrors();
        std::string undeclared;
        int count = 0;
        for (const Tolvan::Platform::LogLine& line : capture_->Snapshot()) {
            if (line.level != Tolvan::Platform::LogLevel::Error) continue;
            const std::string shown = line.context.empty() ? line.text : line.context + ": " + line.text;
            bool expected = false;
            for (const std::string& fragment : declared) expected = expected || shown.find(fragment) != std::string::npos;
            if (expected) continue;
            ++count;
            undeclared += "\n  " + shown;
        }
        capture_.reset();
        Clear();
        if (count > 0)
            ADD_FAILURE() << count << " error(s) logged that the test did not declare with ExpectLoggedErrors:"
                          << undeclared;
    }

private:
    // The declarations of one test never cover the next.
    static void Clear() { Tolvan::Testing::ForgetDeclaredErrors(); }
    std::unique_ptr<Tolvan::Platform::LogCapture> capture_;
};

// Every test starts with a data folder and a preferences file of its own, however many tests one
// program runs and in whatever order: what an earlier test left there (a session, the device's copy
// of the record, an embedded store) is never found by a later one. A test may still point them
// elsewhere; after it, the program's own folder is in force again, the online services it started
// are stopped and the test's folder is gone.
class FreshDataFolderPerTest : public ::testing::EmptyTestEventListener {
public:
    explicit FreshDataFolderPerTest(std::filesystem::path root) : root_(std::move(root)) {}
    void OnTestStart(const ::testing::TestInfo& info) override {
        Remember("XDG_DATA_HOME", savedData_);
        Remember("TOLVAN_PREFS_FILE", savedPrefs_);
        std::string name = std::to_string(++count_) + "-" + info.test_suite_name() + "." + info.name();
        for (char& c : name)
            if (c == '/') c = '_';
        folder_ = root_ / name;
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
        std::filesystem::create_directories(folder_, ec);
        ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
        ::setenv("TOLVAN_PREFS_FILE", (folder_ / "prefs.json").c_str(), 1);
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        Restore("XDG_DATA_HOME", savedData_);
        Restore("TOLVAN_PREFS_FILE", savedPrefs_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

private:
    static void Remember(const char* name, std::optional<std::string>& into) {
        const char* v = std::getenv(name);
        into = v ? std::optional<std::string>(v) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::filesystem::path root_, folder_;
    std::optional<std::string> savedData_, savedPrefs_;
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Tolvan::Platform::Log::SetLevel("warning");
    // The game's data folder (session, record copy, embedded store) is the test program's own, never
    // the user's: a test that does not choose one cannot see another's files.
    const auto data = std::filesystem::temp_directory_path() / ("tolvan-test-data-" + std::to_string(::getpid()));
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    // So are the preferences: parallel test programs never write the user's file, nor each other's.
    ::setenv("TOLVAN_PREFS_FILE", (data / "prefs.json").c_str(), 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataFolderPerTest(data / "tests"));
    ::testing::UnitTest::GetInstance()->listeners().Append(new UndeclaredErrorsFail);
    const int result = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(data, ec);
#if defined(__SANITIZE_ADDRESS__)
    // Look for leaks now, while every thread of the process (the software rasteriser's among them)
    // is alive and idle: the check that would otherwise run at exit races the graphics driver's
    // threads as they are torn down, and its tracer then crashes now and then. A leak found here
    // still fails the program; the exit-time check is skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
