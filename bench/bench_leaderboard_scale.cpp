// The leaderboard at a million entries, through HTTP on loopback: the time of a tier page at offset
// 0, n/2 and near the end, and the weekly reset of the whole week, with the longest a submit of the
// new week had to wait while the reset ran. SQLite, and PostgreSQL when a URL is given (--pg URL or
// TOLVAN_BENCH_PG_URL); --entries N for another size, --batch N for another archive batch,
// --sqlite-only / --pg-only.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <spdlog/spdlog.h>

#include "cloud/store/score_buckets.h"
#include "cloud/service.h"
#include "cloud/store/store.h"

namespace {

using Steady = std::chrono::steady_clock;
using nlohmann::json;
using namespace Tolvan::Cloud;

// Reads the steady clock, so moving the service's own clock in Reset does not disturb these
// timings.
double MsSince(Steady::time_point t0) {
    return std::chrono::duration<double, std::milli>(Steady::now() - t0).count();
}

// 2024-05-08 12:00 UTC (a Wednesday) and the Monday after it.
constexpr int64_t kWednesday = 1715169600000;
constexpr int64_t kNextMonday = 1715558400000;
// Monday 00:00 UTC of the week that holds kWednesday: 2.5 days before it and 604,800,000 ms before
// kNextMonday. Fill stores it as week_start, so the three constants have to move together.
constexpr int64_t kWeek = 1714953600000;

// Every entry in the last tier (below 2,500), spread evenly with about a million distinct scores, so
// that one tier holds them all and n/2 is a page in the middle of it.
void Fill(Store& store, int64_t entries) {
    const auto t0 = Steady::now();
    // Rows go in as INSERT statements of 500 and transactions of 50,000. A million entries make 20
    // transactions of 100 chunks. The std::min calls cut the last ones short, so 120 entries make
    // one chunk of 120 rows.
    constexpr int64_t kChunk = 500;
    for (int64_t first = 0; first < entries; first += 50'000) {
        store.Run(Store::Mode::Write, [&](SqlTransaction& tx) {
            for (int64_t at = first; at < std::min(entries, first + 50'000); at += kChunk) {
                std::string players = "INSERT INTO players (id, name, created_at, updated_at) VALUES ";
                std::string scores = "INSERT INTO leaderboard_scores (leaderboard_id, week_start, player_id, score, "
                                     "metadata, updated_at) VALUES ";
                for (int64_t i = at; i < std::min(entries, at + kChunk); ++i) {
                    // The multiplier shares no factor with 2,500,000 (it is neither even nor a
                    // multiple of 5), so scores stay distinct up to 2.5 million entries and repeat
                    // beyond that. Entry 1 gives 1,935,761 and so 1935.761; entry 2 wraps round to
                    // 1371.522. Neighbouring ids thus land far apart in score.
                    const double score = double((uint64_t(i) * 2654435761ULL) % 2'500'000ULL) / 1000.0;
                    const char* sep = i == at ? "" : ",";
                    players += fmt::format("{}('bench-{}', 'Rider{}', {}, {})", sep, i, i, kWednesday, kWednesday);
                    // The update times step back a second per entry and wrap after a day, so the
                    // oldest is just under 24 hours before Wednesday noon and still inside the
                    // week that began on Monday.
                    scores += fmt::format("{}('high_score', {}, 'bench-{}', {}, '', {})", sep, kWeek, i, score,
                                          kWednesday - 1000 * (i % 86400));
                }
                // Players go in before the scores that name them, within the same transaction.
                tx.Execute(players);
                tx.Execute(scores);
            }
        });
    }
    // Runs after the last insert has been committed, so the count covers the whole fill.
    store.Run(Store::Mode::Write, [](SqlTransaction& tx) { CountScoreBuckets(tx); });
    // After a bulk load PostgreSQL's planner statistics are stale until autovacuum gets to the
    // tables; refreshing them here keeps the page times from depending on when that happens.
    if (store.Kind() == "postgresql")
        store.Run(Store::Mode::Write, [](SqlTransaction& tx) { tx.Execute("ANALYZE"); });
    fmt::print("  filled {} entries in {:.1f} s\n", entries, MsSince(t0) / 1000);
}

httplib::Client MakeClient(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_keep_alive(true);
    c.set_connection_timeout(5);
    // Long enough that a submit held up by the reset is measured as a long wait instead of ending
    // as a failed request.
    c.set_read_timeout(120);
    return c;
}

std::string SignIn(httplib::Client& c) {
    auto r = c.Post("/v1/auth/anonymous", "", "application/json");
    // The result is empty when no response came at all, so it is tested before the status. The
    // exception ends this store's run and is reported in main.
    if (!r || r->status != 200) throw std::runtime_error("sign-in failed");
    return json::parse(r->body)["accessToken"];
}

void PageTimes(int port, const std::string& token, int64_t entries) {
    httplib::Client c = MakeClient(port);
    const httplib::Headers auth{{"Authorization", "Bearer " + token}};
    // The last offset needs at least 50 entries, which main ensures with its minimum of 100. A
    // million entries give offsets 0, 500,000 and 999,950, the last one being a full page of 50.
    for (const int64_t offset : {int64_t(0), entries / 2, entries - 50}) {
        std::vector<double> ms;
        for (int i = 0; i < 15; ++i) {
            const auto t0 = Steady::now();
            auto r = c.Get(fmt::format("/v1/leaderboards/high_score/tiers/bronze/scores?offset={}&limit=50", offset),
                           auth);
            // The time is taken before the answer is checked. One bad answer ends the function, so
            // the later offsets are not measured; status 0 in the message means that no response
            // came.
            ms.push_back(MsSince(t0));
            if (!r || r->status != 200) {
                fmt::print("  tier page at offset {}: answered {}\n", offset, r ? r->status : 0);
                return;
            }
        }
        // With 15 samples the median is element 7 of the sorted list. The first request also opens
        // the connection, which can show in the slowest figure but hardly in the median.
        std::sort(ms.begin(), ms.end());
        fmt::print("  tier page, offset {:>8}: median {:>8.2f} ms  slowest {:>8.2f} ms\n", offset, ms[ms.size() / 2],
                   ms.back());
    }
}

// Moves the clock past Monday 00:00 and submits from 4 clients of the new week until the archive
// holds the past week; reports how long that took and the longest a submit waited.
void Reset(int port, std::atomic<int64_t>& now, const std::vector<std::string>& tokens, int64_t entries) {
    // The service's clock reads this same atomic, so the store here puts the running service five
    // seconds into the new week.
    now = kNextMonday + 5000;
    std::atomic<bool> done{false};
    std::atomic<int> submits{0}, failures{0};
    // One slot per thread, sized before the threads start, so they write without a lock; the slots
    // are read only after the joins.
    std::vector<double> longest(tokens.size(), 0);
    const auto t0 = Steady::now();
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tokens.size(); ++t) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because the threads are joined before this function
        // returns.
        threads.emplace_back([&, t] {
            httplib::Client c = MakeClient(port);
            const httplib::Headers auth{{"Authorization", "Bearer " + tokens[t]}};
            // The flag is checked between submits only, so one that is still waiting when the
            // archive completes is finished and its wait counted. Scores rise with n: the thread
            // with t = 2 sends 1.2, 2.2, 3.2, so a player's next score beats the one before.
            for (int n = 1; !done; ++n) {
                const auto s0 = Steady::now();
                auto r = c.Post("/v1/leaderboards/high_score/scores/player", auth,
                                json{{"score", double(n) + 0.1 * double(t)}}.dump(), "application/json");
                longest[t] = std::max(longest[t], MsSince(s0));
                if (!r || r->status != 200) ++failures;
                else ++submits;
            }
        });
    }
    httplib::Client c = MakeClient(port);
    const httplib::Headers auth{{"Authorization", "Bearer " + tokens[0]}};
    int64_t archived = 0;
    // Gives up after ten minutes and then reports however many entries were archived by that time.
    while (MsSince(t0) < 600'000) {
        auto r = c.Get("/v1/leaderboards/high_score/archive", auth);
        if (r && r->status == 200) {
            const json weeks = json::parse(r->body)["weeks"];
            if (!weeks.empty()) archived = weeks[0]["entries"];
            if (archived >= entries) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Taken before the threads are stopped, so their last submits do not lengthen the reset time.
    // Polling makes the figure late by up to about 20 ms plus one request.
    const double seconds = MsSince(t0) / 1000;
    done = true;
    for (auto& th : threads) th.join();
    fmt::print("  weekly reset of {} entries: {} archived after {:.1f} s; {} submits meanwhile ({} failed), "
               "longest submit {:.0f} ms\n",
               entries, archived, seconds, submits.load(), failures.load(),
               *std::max_element(longest.begin(), longest.end()));
}

void RunStore(const std::string& name, const std::string& database, int64_t entries, size_t batch) {
    fmt::print("{}:\n", name);
    Fill(*OpenStore(database, 1), entries);
    // Shared with the clock callback below, which keeps the value alive as long as the service
    // holds the callback. Starting on Wednesday makes the filled week the current one.
    auto now = std::make_shared<std::atomic<int64_t>>(kWednesday);
    ServiceConfig config;
    config.database = database;
    config.devIssuer = false;
    // All requests come from one loopback address, and four players submit as fast as they can, so
    // limits per address or player would distort the figures.
    config.requestsPerSecondPerAddress = 0;
    config.signUpsPerHourPerAddress = 0;
    config.signUpsPerHourPerNetwork = 0;
    config.submitsPerMinutePerPlayer = 0;
    config.weekFromStoreClock = false; // the bench moves the clock to Monday 00:00
    // The clock jumps 4.5 days in Reset, and the tokens issued on Wednesday must still be valid
    // after it.
    config.accessTokenLifetime = std::chrono::hours(24 * 30);
    if (batch > 0) config.archiveBatchEntries = batch;
    config.clock = [now] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(now->load())); };
    Service service;
    const int port = service.Start(config);
    httplib::Client c = MakeClient(port);
    std::vector<std::string> tokens;
    // One token per submitting thread in Reset; the first also reads the tier pages and the
    // archive.
    for (int i = 0; i < 4; ++i) tokens.push_back(SignIn(c));
    // Has to come before Reset, which moves the clock out of the filled week.
    PageTimes(port, tokens[0], entries);
    Reset(port, *now, tokens, entries);
    service.Stop();
}

} // namespace

int main(int argc, char** argv) {
    int64_t entries = 1'000'000;
    std::string pgUrl = std::getenv("TOLVAN_BENCH_PG_URL") ? std::getenv("TOLVAN_BENCH_PG_URL") : "";
    bool sqlite = true, pg = true;
    size_t batch = 0; // the service's default
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // atoll gives 0 for text that is not a number, which the minimum turns into 100. A flag
        // that needs a value but comes last matches no branch and is ignored.
        if (a == "--entries" && i + 1 < argc) entries = std::max<int64_t>(100, std::atoll(argv[++i]));
        else if (a == "--pg" && i + 1 < argc) pgUrl = argv[++i];
        else if (a == "--batch" && i + 1 < argc) batch = size_t(std::max(1, std::atoi(argv[++i])));
        else if (a == "--sqlite-only") pg = false;
        else if (a == "--pg-only") sqlite = false;
        // Anything else (such as the benchmark runner's --benchmark_* flags) is not ours.
    }
    spdlog::set_level(spdlog::level::warn);
    fmt::print("tolvan-cloud leaderboard at {} entries\n", entries);
    if (sqlite) {
        const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolvan-lb-bench-{}", ::getpid());
        std::filesystem::create_directories(dir);
        // A failure is caught here so that the directory is still removed and the PostgreSQL run
        // still gets its turn.
        try {
            RunStore("sqlite", "sqlite:" + (dir / "cloud.db").string(), entries, batch);
        } catch (const std::exception& e) {
            fmt::print("sqlite run failed: {}\n", e.what());
        }
        std::filesystem::remove_all(dir);
    }
    if (!pg) return 0;
    if (pgUrl.empty()) {
        fmt::print("postgresql: skipped (give --pg URL or TOLVAN_BENCH_PG_URL)\n");
        return 0;
    }
    const std::string db = fmt::format("tolvan_lb_bench_{}", ::getpid());
    try {
        {
            pqxx::connection admin(pgUrl);
            // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the
            // nontransaction. The inner scope closes this connection before the run begins.
            pqxx::nontransaction tx(admin);
            tx.exec("CREATE DATABASE " + tx.quote_name(db));
        }
        // Swaps whatever follows the last slash for the new database's name: with process id 4242,
        // a URL ending in /postgres becomes one ending in /tolvan_lb_bench_4242.
        RunStore("postgresql", pgUrl.substr(0, pgUrl.rfind('/') + 1) + db, entries, batch);
    } catch (const std::exception& e) {
        fmt::print("postgresql run failed: {}\n", e.what());
    }
    // Reached whether or not the run failed. It connects through the URL as given, since a session
    // cannot drop the database it is connected to. IF EXISTS covers a failed CREATE, and FORCE
    // ends sessions still open on the database.
    try {
        pqxx::connection admin(pgUrl);
        pqxx::nontransaction tx(admin);
        tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(db) + " WITH (FORCE)");
    } catch (const std::exception& e) {
        fmt::print("dropping the bench database failed: {}\n", e.what());
    }
    return 0;
}
