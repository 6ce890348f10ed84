// Load run of tolvan-cloud on loopback: 50,000 players sign in, then a mix of score submits, tier
// pages and saves from a small multi-threaded client. Prints requests per second and p50/p99
// latency for SQLite (with the largest size its write-ahead log reached) and, when a URL is given
// (--pg URL or TOLVAN_BENCH_PG_URL), for PostgreSQL with one and with --instances service instances
// sharing the database (--pg-only: PostgreSQL alone, --clients N: more requests in flight). Bounded
// in request count and in time.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>
#include <spdlog/spdlog.h>

#include "cloud/service.h"
#include "cloud/store/store.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Defaults of a run. main overrides them from the environment and the command line and keeps the
// numeric options at 1 or more, which RunPhase relies on when it divides work among threads and
// ports.
struct Options {
    int players = 50000;
    int requests = 60000;
    double seconds = 60;   // bound of each phase
    int clients = 8;       // client threads, one keep-alive connection each
    int serverThreads = 16;
    int instances = 2; // PostgreSQL: also run with this many instances on one database
    bool sqlite = true;  // --pg-only leaves the SQLite run out
    std::string pgUrl;
};

// One successful request: op is an index into kOps, ms the latency the client saw. Failed requests
// are counted separately and never become a Sample.
struct Sample {
    int op;
    double ms;
};

// The order is fixed by the work functions in RunStore, which return 0 for a sign-in, 1 for a
// score, 2 for a tier page and 3 for a save.
const char* kOps[] = {"sign-in", "submit score", "tier page", "save"};

// The rate is the number of successful requests divided by the wall time of the whole phase, so
// for a single kind of request it is that kind's share of the mixed throughput, not what it would
// reach alone.
void Report(const std::string& store, const std::string& phase, std::vector<Sample>& samples, double seconds,
            int failures) {
    // Takes its vector by value because it sorts it. An empty one prints nothing, which also
    // avoids indexing into it below.
    auto line = [&](const char* what, std::vector<double> ms) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        // Picks an element of the sorted list without interpolating: for 1000 values p50 is
        // element 500, for 3 values p99 is element 2 (2.97 cut down). The min keeps the index
        // inside the list.
        auto pct = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
        fmt::print("  {:<14} {:>7} requests  {:>8.0f} req/s  p50 {:>6.2f} ms  p99 {:>6.2f} ms\n", what, ms.size(),
                   double(ms.size()) / seconds, pct(0.50), pct(0.99));
    };
    fmt::print("{} / {}: {:.1f} s, {} failed\n", store, phase, seconds, failures);
    std::vector<double> all;
    for (const auto& s : samples) all.push_back(s.ms);
    line("all", all);
    for (int op = 0; op < 4; ++op) {
        std::vector<double> some;
        for (const auto& s : samples)
            if (s.op == op) some.push_back(s.ms);
        // When one kind makes up the whole phase, as in the sign-in phase, its line would repeat
        // the "all" line, so it is left out.
        if (some.size() != all.size()) line(kOps[op], some);
    }
    // Stdout is usually block buffered when redirected; flushing shows each phase as it ends in a
    // run that lasts minutes.
    std::fflush(stdout);
}

struct Player {
    std::string accessToken;
};

// Runs `work(client, rng, index)` on every client thread until `total` calls or the time bound;
// client thread t talks to ports[t % ports.size()].
template <class Work>
std::vector<Sample> RunPhase(const std::vector<int>& ports, const Options& o, int total, Work work, double& seconds,
                             int& failures) {
    // The threads share one counter, so each index is handed out once and a fast thread simply
    // takes more of them. It ends above total, since each thread may draw one index too many
    // before it stops.
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    std::mutex m;
    std::vector<Sample> samples;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::duration<double>(o.seconds);
    std::vector<std::thread> threads;
    for (int t = 0; t < o.clients; ++t) {
        // t is captured by value because the loop goes on changing it; the other captured locals
        // outlive the threads, which are joined before the function returns.
        threads.emplace_back([&, t] {
            httplib::Client client("127.0.0.1", ports[size_t(t) % ports.size()]);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            client.set_connection_timeout(5);
            client.set_read_timeout(10);
            // A fixed seed per thread, 17 for thread 0 and 7936 for thread 1, gives each thread
            // the same random sequence in every run. Which index a thread draws still depends on
            // timing.
            std::mt19937_64 rng(uint64_t(t) * 7919 + 17);
            // Samples are gathered per thread and merged once at the end, so the measured loop
            // never waits for the mutex.
            std::vector<Sample> mine;
            for (;;) {
                const int i = next++;
                // The deadline is tested before a request starts, not during it, so a phase can
                // outlast its bound by the requests still in flight.
                if (i >= total || Clock::now() > deadline) break;
                const auto t0 = Clock::now();
                const int op = work(client, rng, i);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                // A negative result from work means failure. Its time is dropped, so a quick
                // refusal or a long timeout does not distort the percentiles.
                if (op < 0) ++failed;
                else mine.push_back({op, ms});
            }
            std::lock_guard lock(m);
            samples.insert(samples.end(), mine.begin(), mine.end());
        });
    }
    for (auto& t : threads) t.join();
    // Taken after the joins, so it covers starting the threads and the slowest thread's last
    // request.
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
    failures = failed;
    return samples;
}

// The largest size the file reached while the run went on, sampled every 50 ms.
class FileSizeWatch {
public:
    explicit FileSizeWatch(std::filesystem::path file) : _file(std::move(file)) {
        // An empty path means there is nothing to watch: no thread starts and Stop returns 0.
        if (_file.empty()) return;
        // Started in the constructor's body, when every member is initialised; _stop and _largest
        // are declared after _thread and would not be ready in its initialiser.
        _thread = std::thread([this] {
            while (!_stop) {
                // The overload with an error code does not throw when the file is absent, as a log
                // is before the first write; that sample is skipped. An exception leaving this
                // thread would end the process.
                std::error_code ec;
                const auto size = std::filesystem::file_size(_file, ec);
                if (!ec) _largest = std::max<uintmax_t>(_largest, size);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    // Joins on early returns and exceptions too, since destroying a joinable std::thread
    // terminates the program.
    ~FileSizeWatch() { Stop(); }
    // May be called more than once: the second call finds nothing to join and returns the same
    // maximum. Joining can take one sampling interval, about 50 ms.
    uintmax_t Stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        return _largest;
    }

private:
    std::filesystem::path _file;
    std::thread _thread;
    std::atomic<bool> _stop{false};
    std::atomic<uintmax_t> _largest{0};
};

// Plain sockets to the service: `idle` that send nothing, `slow` that send a request head a line at
// a time and never finish it. /health is then timed 200 times from a fresh client.
void HealthUnderIdleAndSlowClients(int port, int idle, int slow) {
    // Gives a connected socket or -1. Failures stay in the lists as -1, which is why each later
    // use tests the descriptor first.
    auto open = [port] {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    std::vector<int> idleFds, slowFds;
    for (int i = 0; i < idle; ++i) idleFds.push_back(open());
    for (int i = 0; i < slow; ++i) {
        slowFds.push_back(open());
        // The empty line that ends a request head is missing on purpose, so the server has to keep
        // waiting for more headers.
        const char* start = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        // MSG_NOSIGNAL turns a write to a connection the server has closed into an error;
        // otherwise SIGPIPE would end the process.
        if (slowFds.back() >= 0) ::send(slowFds.back(), start, std::strlen(start), MSG_NOSIGNAL);
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        // Besides the stop flag, the round limit bounds the sending to about 20 seconds: 100
        // rounds, 200 ms apart.
        for (int round = 0; !stop && round < 100; ++round) {
            for (int fd : slowFds)
                if (fd >= 0) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::vector<Sample> samples;
    int failures = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 200; ++i) {
        // A new client for each request makes the timing include connecting, which is where a
        // server busy with open sockets would show delay.
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        const auto t0 = Clock::now();
        auto r = client.Get("/health");
        if (!r || r->status != 200) ++failures;
        else samples.push_back({0, std::chrono::duration<double, std::milli>(Clock::now() - t0).count()});
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The trickling thread must be finished before the descriptors are closed, or it could write
    // to a closed number or one already reused.
    stop = true;
    trickle.join();
    for (int fd : idleFds)
        if (fd >= 0) ::close(fd);
    for (int fd : slowFds)
        if (fd >= 0) ::close(fd);
    Report("sqlite", fmt::format("/health with {} idle and {} slow connections open", idle, slow), samples, seconds,
           failures);
}

// Starts the instances on one database, signs the players in, runs the mix with their tokens and
// stops the instances. The mix depends on the first phase, which supplies the tokens.
void RunStore(const std::string& name, const std::string& database, const Options& o, int instances = 1) {
    Tolvan::Cloud::ServiceConfig config;
    config.database = database;
    config.devIssuer = false;
    config.threads = o.serverThreads;
    // One client machine makes all the traffic: the per-address limits would stop it.
    config.requestsPerSecondPerAddress = 0;
    config.signUpsPerHourPerAddress = 0;
    config.signUpsPerHourPerNetwork = 0;
    // Above what this process opens at once: at most 64 load clients, and later 500 idle and 100
    // slow sockets plus one health client.
    config.maxConnectionsPerAddress = 1000;
    std::vector<std::unique_ptr<Tolvan::Cloud::Service>> services;
    std::vector<int> ports;
    for (int i = 0; i < instances; ++i) {
        services.push_back(std::make_unique<Tolvan::Cloud::Service>());
        ports.push_back(services.back()->Start(config));
    }
    const std::string sqlite = Tolvan::Cloud::SqlitePathOf(database);
    // SQLite keeps its write-ahead log beside the database under the same name with "-wal" added.
    // Without a SQLite path the watch gets an empty path and does nothing.
    FileSizeWatch wal(sqlite.empty() ? std::filesystem::path() : std::filesystem::path(sqlite + "-wal"));

    // Phase 1: every player signs in once (a new device each).
    std::vector<Player> players(size_t(o.players));
    double seconds = 0;
    int failures = 0;
    auto signIns = RunPhase(
        ports, o, o.players,
        [&](httplib::Client& c, std::mt19937_64&, int i) {
            auto r = c.Post("/v1/auth/anonymous", "", "application/json");
            if (!r || r->status != 200) return -1;
            players[size_t(i)].accessToken = json::parse(r->body)["accessToken"];
            return 0;
        },
        seconds, failures);
    Report(name, fmt::format("{} players sign in", o.players), signIns, seconds, failures);
    // Slots whose sign-in failed or was never reached before the deadline have no token. If 30,000
    // of 50,000 signed in, the mix runs with those 30,000.
    players.erase(std::remove_if(players.begin(), players.end(), [](const Player& p) { return p.accessToken.empty(); }),
                  players.end());
    // The mix picks a player by remainder, which would divide by zero on an empty list.
    if (players.empty()) return;

    // Phase 2: the mix. Half the requests submit a score, 30% read a tier page, 20% save the record.
    const char* tiers[] = {"champion", "diamond", "gold", "silver", "bronze"};
    // Spliced into the save request as raw text, so it must remain a complete JSON object.
    const std::string record =
        R"({"age":50,"highScore":1234.0,"coinCount":5120.0,"gemCount":12.0,"plateNumberLine1":"14-AB",)"
        R"("plateNumberLine2":"749.53","bikes":{"lead_normal":2},"powerUps":{"CoinMagnet":1,"Shield":0},)"
        R"("nonConsumableItems":{"lead_normal":true,"ninja_lead":true,"nitro_blue":true},"consumableItems":{}})";
    auto mix = RunPhase(
        ports, o, o.requests,
        [&](httplib::Client& c, std::mt19937_64& rng, int) {
            const Player& p = players[size_t(rng() % players.size())];
            httplib::Headers auth{{"Authorization", "Bearer " + p.accessToken}};
            // A roll is 0 to 99: 0 to 49 submits a score, 50 to 79 reads a tier page, 80 to 99
            // saves.
            const unsigned roll = unsigned(rng() % 100);
            if (roll < 50) {
                // Scores run from 0.00 to 59,999.99 in steps of a hundredth.
                const double score = double(rng() % 6'000'000) / 100.0;
                // In the format string doubled braces stand for literal ones, so a score of 1234.5
                // is sent as {"score":1234.5}.
                auto r = c.Post("/v1/leaderboards/high_score/scores/player", auth,
                                fmt::format(R"({{"score":{}}})", score), "application/json");
                return r && r->status == 200 ? 1 : -1;
            }
            if (roll < 80) {
                auto r = c.Get(fmt::format("/v1/leaderboards/high_score/tiers/{}/scores?offset=0&limit=50",
                                           tiers[rng() % 5])
                                   .c_str(),
                               auth);
                return r && r->status == 200 ? 2 : -1;
            }
            auto r = c.Put("/v1/save/items", auth, R"({"items":{"playerData":)" + record + "}}", "application/json");
            return r && r->status == 200 ? 3 : -1;
        },
        seconds, failures);
    Report(name, fmt::format("mixed load, {} client threads, {} instance{}", o.clients, instances, instances > 1 ? "s" : ""),
           mix, seconds, failures);
    // Needs a running service, so it comes before the instances are stopped.
    if (name == "sqlite") HealthUnderIdleAndSlowClients(ports[0], 500, 100);
    for (auto& s : services) s->Stop();
    if (!sqlite.empty())
        fmt::print("  write-ahead log: at most {:.1f} MB during the run\n", double(wal.Stop()) / (1 << 20));
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const char* url = std::getenv("TOLVAN_BENCH_PG_URL")) o.pgUrl = url;
    // Every option here takes a value, so the loop ends before the last argument: an option
    // standing there has none and is ignored.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
        // atoi gives 0 for text that is not a number, which the lower bound turns into 1.
        if (a == "--players") o.players = std::max(1, std::atoi(argv[++i]));
        else if (a == "--requests") o.requests = std::max(1, std::atoi(argv[++i]));
        else if (a == "--seconds") o.seconds = std::max(1.0, std::atof(argv[++i]));
        else if (a == "--clients") o.clients = std::clamp(std::atoi(argv[++i]), 1, 64);
        else if (a == "--server-threads") o.serverThreads = std::clamp(std::atoi(argv[++i]), 1, 256);
        else if (a == "--pg") o.pgUrl = argv[++i];
        else if (a == "--instances") o.instances = std::clamp(std::atoi(argv[++i]), 1, 8);
        // Anything else (such as the benchmark runner's --benchmark_* flags) is not ours.
    }
    // A separate pass, because this flag has no value and may be the last argument, which the loop
    // above does not look at.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--pg-only") o.sqlite = false;
    spdlog::set_level(spdlog::level::warn);
    fmt::print("tolvan-cloud load: {} players, {} mixed requests, {} client threads, {} server threads, "
               "at most {:.0f} s a phase; {} hardware threads\n",
               o.players, o.requests, o.clients, o.serverThreads, o.seconds, std::thread::hardware_concurrency());

    // The process id keeps runs going on at the same time in separate directories.
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("tolvan-cloud-bench-{}", ::getpid());
    std::filesystem::create_directories(dir);
    if (o.sqlite) {
        // A failure here is printed and the program goes on, so the directory is still removed and
        // PostgreSQL still gets its turn.
        try {
            RunStore("sqlite", "sqlite:" + (dir / "cloud.db").string(), o);
        } catch (const std::exception& e) {
            fmt::print("sqlite run failed: {}\n", e.what());
        }
    }
    std::filesystem::remove_all(dir);

    if (o.pgUrl.empty()) {
        fmt::print("postgresql: skipped (give --pg URL or TOLVAN_BENCH_PG_URL)\n");
        return 0;
    }
    // A database of its own for each run, dropped afterwards, so that nothing in the given one is touched.
    std::vector<int> runs{1};
    // With --instances 1 the second run would only repeat the first.
    if (o.instances > 1) runs.push_back(o.instances);
    for (int instances : runs) {
        const std::string db = fmt::format("tolvan_bench_{}_{}", ::getpid(), instances);
        try {
            {
                // The inner block closes this connection before the load begins. A nontransaction
                // is needed because PostgreSQL refuses CREATE DATABASE inside a transaction block.
                pqxx::connection admin(o.pgUrl);
                pqxx::nontransaction tx(admin);
                tx.exec("CREATE DATABASE " + tx.quote_name(db));
            }
            // Everything after the URL's last slash is replaced by the new name: an ending of
            // /main becomes /tolvan_bench_4242_1 for process 4242 and one instance.
            RunStore("postgresql", o.pgUrl.substr(0, o.pgUrl.rfind('/') + 1) + db, o, instances);
        } catch (const std::exception& e) {
            fmt::print("postgresql run failed: {}\n", e.what());
        }
        // Has its own try so that the drop is attempted even after a failed run; IF EXISTS covers
        // the case where creating the database was what failed.
        try {
            // Connects to the given database again, since PostgreSQL cannot drop the one a session
            // is connected to. FORCE ends sessions still open on the bench database, which would
            // otherwise block the drop.
            pqxx::connection admin(o.pgUrl);
            pqxx::nontransaction tx(admin);
            tx.exec("DROP DATABASE IF EXISTS " + tx.quote_name(db) + " WITH (FORCE)");
        } catch (const std::exception& e) {
            fmt::print("dropping the bench database failed: {}\n", e.what());
        }
    }
    return 0;
}
