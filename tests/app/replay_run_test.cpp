// Every session is recorded, and replaying the recording headless reaches the same score, distance
// and coins, bit for bit: in this process, with other threads busy, and in the verifier program.
// A replay that was tampered with is refused or reaches something else.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "platform/prefs.h"
#include "platform/replay/replay.h"
#include "app/app.h"
#include "app/replay_verifier.h"
#include "support/expected_errors.h"

using namespace Tolvan;
using namespace Tolvan::App;
using Tolvan::Scenes::RunResult;
using Tolvan::Platform::Replay;

namespace {

// Rides sessions through RunGame in this process, encodes the replay that comes back in the run's
// report, and gives those bytes to VerifyReplay or to the verifier program. Record makes the
// session, and what it returns carries both sides of the comparison: the report says what the live
// run reached, the bytes are what gets played back. Each test starts with an emptied folder, which
// the preferences, the ride scripts and the replay files go into. The tampering test edits a
// decoded replay or its bytes and expects a refusal or another result.
struct RecordedRun {
    RunReport report;
    std::string bytes;
};

struct ReplayRun : ::testing::Test {
    // The sessions and their replays run with the online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
    std::filesystem::path dir;
    void SetUp() override {
        // The process id keeps test programs that run at once apart. Tests within one process get
        // the same path, so whatever is left there is removed first.
        dir = std::filesystem::temp_directory_path() / ("tolvan-replay-run-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        Platform::Prefs::Open(dir / "prefs.json");
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A headless, offline session of `seconds` from `seed`: the autopilot rides (a novice or an
    // expert), or a script of presses and steering does.
    enum class Rider { Expert, Novice, Script };
    // A session has one source of input: the script rider names a file of timed inputs, the other
    // two turn the autopilot on.
    RecordedRun Record(unsigned seed, Rider rider, double seconds) {
        RunOptions o;
        o.headless = true;
        o.offline = true;
        o.seconds = seconds;
        o.seed = seed;
        o.logLevel = "error";
        if (rider == Rider::Script) {
            const auto script = dir / ("ride-" + std::to_string(seed) + ".txt");
            // The stream closes at the end of this block, so the whole script is on disk before
            // RunGame reads it.
            std::ofstream out(script);
            out << "0.5 Boost press\n0.6 Boost release\n";
            // Weaves between the lanes and drifts now and then, differently for each seed.
            for (int i = 0; i < static_cast<int>(seconds); ++i) {
                // Gives -1, 0 or 1. With seed 2 and i = 2 the sum is 4, so side is 4 % 3 - 1 = 0;
                // 4 is also a multiple of 4, so a drift is pressed at 3.4 with x 980 and released
                // at 3.9.
                const float side = ((i + seed) % 3) - 1.0f;
                out << 1.0 + i << " Move press " << side << " 0\n";
                if ((i + seed) % 4 == 0) out << 1.4 + i << " Drift press " << (side < 0 ? 300 : 980) << " 360\n";
                if ((i + seed) % 4 == 0) out << 1.9 + i << " Drift release\n";
            }
            o.inputScript = script.string();
        } else {
            o.autopilot = true;
            o.autopilotSkill = rider == Rider::Novice ? "novice" : "expert";
        }
        RecordedRun r;
        // EXPECT and not ASSERT: GoogleTest's fatal checks return without a value, which a method
        // returning a RecordedRun cannot do.
        EXPECT_EQ(RunGame(o, &r.report), 0);
        r.bytes = Platform::EncodeReplay(r.report.replay);
        return r;
    }
};

// Compares without a tolerance, since the results must be equal and not merely close. A failed
// ASSERT leaves only this helper; the calling test goes on.
void ExpectSameResults(const RecordedRun& recorded, const VerifyOutcome& replayed) {
    ASSERT_TRUE(replayed.ok) << replayed.reason;
    EXPECT_EQ(replayed.result.score, recorded.report.lastRun.score);
    EXPECT_EQ(replayed.result.distance, recorded.report.lastRun.distance);
    EXPECT_EQ(replayed.result.coins, recorded.report.lastRun.coins);
    // Frames and seed count too: a replay that stopped early could otherwise pass on a matching
    // score.
    EXPECT_EQ(replayed.frames, recorded.report.frames);
    EXPECT_EQ(replayed.seed, recorded.report.replay.seed);
}

// Bytes of `replay` after `change`.
template <class Change>
std::string Changed(const std::string& bytes, Change change) {
    std::string error;
    auto replay = Platform::DecodeReplay(bytes, error);
    EXPECT_TRUE(replay) << error;
    // The edit is made on the decoded replay and encoded again, so what the verifier meets is a
    // well-formed recording with other content, not damaged bytes.
    change(*replay);
    return Platform::EncodeReplay(*replay);
}

} // namespace

TEST_F(ReplayRun, ThirtySeededSessionsReplayToTheSameResultsBitForBit) {
    // seed % 3 picks the rider: seed 1 is a novice, 2 a script, 3 an expert, so thirty seeds give
    // ten sessions of each.
    const Rider riders[] = {Rider::Expert, Rider::Novice, Rider::Script};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        const Rider rider = riders[seed % 3];
        SCOPED_TRACE("seed " + std::to_string(seed) + " rider " + std::to_string(static_cast<int>(rider)));
        const RecordedRun run = Record(seed, rider, 25);
        // A run that never moved would compare zeros with zeros and prove nothing.
        EXPECT_GT(run.report.lastRun.distance, 0.0) << "the run rode";
        ExpectSameResults(run, VerifyReplay(run.bytes));
    }
}

TEST_F(ReplayRun, ASessionOfCrashesAndRetriesReplaysToItsLastRunBitForBit) {
    // The novice crashes within a minute or two; the next run starts by itself, as it did.
    const RecordedRun run = Record(2027, Rider::Novice, 150);
    // Fatal, because without an ended run the recording would not cover the step from one run to
    // the next.
    ASSERT_TRUE(run.report.runEnded) << "a run crashed and ended; the next one started by itself";
    ExpectSameResults(run, VerifyReplay(run.bytes));
}

TEST_F(ReplayRun, AReplayReachesTheSameResultsWhileOtherThreadsAreBusy) {
    // Recorded before the threads start, so only the replay runs under load.
    const RecordedRun run = Record(41, Rider::Expert, 40);
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < 4; ++i)
        busy.emplace_back([&stop] {
            std::vector<int> churn;
            while (!stop) {
                churn.assign(4096, 1);
                std::this_thread::yield();
            }
        });
    const VerifyOutcome replayed = VerifyReplay(run.bytes);
    // The threads read the local stop flag and must be joined before it goes out of scope;
    // destroying a joinable std::thread ends the program.
    stop = true;
    for (auto& t : busy) t.join();
    ExpectSameResults(run, replayed);
}

#ifdef TOLVAN_VERIFY_BINARY
TEST_F(ReplayRun, TheVerifierProgramReachesTheSameResultsInItsOwnProcess) {
    const RecordedRun run = Record(42, Rider::Novice, 40);
    const auto file = dir / "run.tvrp";
    {
        // The inner block closes the file, so the verifier reads all of it.
        std::ofstream out(file, std::ios::binary);
        out << run.bytes;
    }
    auto verify = [](const std::string& args) {
        std::string out;
        // popen runs the command through the shell, which is how the "- <" form below feeds the
        // replay on standard input. Stderr is dropped, so out holds stdout alone.
        FILE* p = ::popen((std::string(TOLVAN_VERIFY_BINARY) + " " + args + " 2>/dev/null").c_str(), "r");
        char buf[4096];
        for (size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = p ? ::pclose(p) : -1;
        // A program ended by a signal gives -1, which matches neither exit code expected below.
        return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, out);
    };
    const auto [idCode, id] = verify("--build-id");
    EXPECT_EQ(idCode, 0);
    EXPECT_EQ(id, std::string(Platform::ThisBuildId()) + "\n");

    for (const std::string& source : {file.string(), "- < " + file.string()}) {
        SCOPED_TRACE(source);
        const auto [code, line] = verify(source);
        EXPECT_EQ(code, 0) << line;
        ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["ok"], true);
        EXPECT_EQ(j["build"], Platform::ThisBuildId());
        EXPECT_EQ(j["seed"].get<uint64_t>(), 42u);
        // Read back from text and compared exactly, so the program has to print enough digits to
        // restore the same double.
        EXPECT_EQ(j["score"].get<double>(), run.report.lastRun.score);
        EXPECT_EQ(j["distance"].get<double>(), run.report.lastRun.distance);
        EXPECT_EQ(j["coins"].get<double>(), run.report.lastRun.coins);
        EXPECT_EQ(j["frames"].get<uint64_t>(), run.report.frames);
    }

    // Refusals: exit code 1 and a reason.
    const auto cut = dir / "cut.tvrp";
    std::ofstream(cut, std::ios::binary) << run.bytes.substr(0, run.bytes.size() / 2);
    // Half a recording, an intact one over a limit of 10 frames, the same one over a limit of 100
    // bytes, and a file that does not exist. Each must still print JSON, as parse throws on
    // anything else.
    for (const std::string& args : {cut.string(), "--max-frames 10 " + file.string(),
                                    "--max-bytes 100 " + file.string(), (dir / "missing.tvrp").string()}) {
        SCOPED_TRACE(args);
        const auto [code, line] = verify(args);
        EXPECT_EQ(code, 1);
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["ok"], false);
        EXPECT_FALSE(j["reason"].get<std::string>().empty());
    }
}
#endif

TEST_F(ReplayRun, ATamperedReplayIsRefusedOrReachesSomethingElse) {
    const RecordedRun run = Record(43, Rider::Expert, 40);
    ASSERT_GT(run.report.lastRun.score, 0.0);
    // The recording itself replays to what the run reached, whatever score is claimed beside it.
    ExpectSameResults(run, VerifyReplay(run.bytes));

    struct Case {
        const char* name;
        std::string bytes;
        const char* refusal; // empty: it plays, to other results
    };
    const std::vector<Case> cases = {
        {"steering edited",
         Changed(run.bytes,
                 [](Replay& r) {
                     // The first third stays as recorded, so the ride starts out the same and
                     // parts from the recording later: of 900 frames, those from 300 on are
                     // changed.
                     for (size_t i = r.frames.size() / 3; i < r.frames.size(); ++i)
                         for (auto& in : r.frames[i].inputs)
                             if (in.op == Platform::ReplayInput::Op::Value && in.action == 0) in.x = -in.x;
                 }),
         ""},
        {"another seed", Changed(run.bytes, [](Replay& r) { r.seed += 1; }), ""},
        {"another build", Changed(run.bytes, [](Replay& r) { r.buildId = "000000000000+000000000000"; }), "another build"},
        {"truncated", run.bytes.substr(0, run.bytes.size() - 9), "truncated or corrupted"},
        {"oversized", run.bytes + std::string(9u << 20, 'x'), "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VerifyOutcome o = VerifyReplay(c.bytes);
        if (*c.refusal) {
            EXPECT_FALSE(o.ok);
            // Only the start of the reason is compared, so details may follow it.
            EXPECT_EQ(o.reason.substr(0, std::strlen(c.refusal)), c.refusal);
            EXPECT_NE(o.JsonLine().find("\"ok\":false"), std::string::npos);
        } else {
            // Checked first, because a refused replay could differ from the run merely by having
            // no result.
            ASSERT_TRUE(o.ok) << o.reason;
            EXPECT_NE(o.result, run.report.lastRun);
        }
    }
}

TEST_F(ReplayRun, AReplayOfAReplayIsTheSameReplay) {
    // Playing back records again what it plays: the input reaches the actions as it came.
    const RecordedRun run = Record(44, Rider::Script, 20);
    RunOptions o;
    o.headless = true;
    o.logLevel = "error";
    // A copy, so the first recording stays as it was for the comparison. No seed is set in these
    // options: the one that matches below has to come from the replay.
    o.replay = std::make_shared<Replay>(run.report.replay);
    RunReport again;
    ASSERT_EQ(RunGame(o, &again), 0);
    EXPECT_EQ(again.replay.frames, run.report.replay.frames);
    EXPECT_EQ(again.replay.seed, run.report.replay.seed);
    EXPECT_EQ(again.replay.playerRecord, run.report.replay.playerRecord);
    EXPECT_EQ(again.lastRun, run.report.lastRun);
}
