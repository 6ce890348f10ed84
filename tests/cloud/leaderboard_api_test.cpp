// The "high_score" leaderboard over HTTP on both stores: best scores, ranks, tiers, pages, weekly reset.
#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "cloud/store/score_buckets.h"
#include "cloud/store/store.h"
#include "cloud_test_support.h"

#include <pqxx/pqxx>

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

// Exercises a leaderboard through its HTTP endpoints, with the clock under the test's control so
// that ties, week ends and late scores can be staged. Scores go in by POST to this path, a
// player's own entry is read from it by GET, and tier and archive pages show the whole order. The
// tests compare those answers with ranks they work out themselves from the scores sent. Where two
// servers matter, a SecondInstance runs on the same store, sometimes with a clock that lags.
const std::string kScores = "/v1/leaderboards/high_score/scores/player";
// The query is appended as it stands, so it must bring its own "?": TierPath("gold", "?offset=50")
// gives "/v1/leaderboards/high_score/tiers/gold/scores?offset=50".
std::string TierPath(const std::string& tier, const std::string& query = "") {
    return "/v1/leaderboards/high_score/tiers/" + tier + "/scores" + query;
}

// Holds one harness per test and the helpers for scoring. Submit and Entry return the raw reply,
// so a test can check a refusal as well as a success; PlayerWith and ExpectEveryRankCounted check
// the status themselves.
class LeaderboardApiTest : public StoreTest {
protected:
    ServiceHarness svc{GetParam()};

    HttpReply Submit(const SignedIn& p, double score) {
        return svc.Call("POST", kScores, json{{"score", score}}, p.accessToken);
    }
    // A player without an entry in the running week gets the error entry_not_found, which tests
    // use to show that a week has been reset.
    HttpReply Entry(const SignedIn& p) { return svc.Call("GET", kScores + "?includeMetadata=true", {}, p.accessToken); }
    // A new player with this score, the clock a second on so that ties have an order.
    SignedIn PlayerWith(double score) {
        // The clock moves on before the submit, so players made one after another reach their
        // scores at different times and the earlier one wins a tie.
        SignedIn p = svc.NewPlayer();
        svc.Clock().Advance(1s);
        // EXPECT and not ASSERT: a failing ASSERT leaves by a plain return, which does not compile
        // in a function that returns a value.
        EXPECT_EQ(Submit(p, score).status, 200);
        return p;
    }

    // Every entry's rank, and the ranks on every tier page, against the order counted out from the
    // entries themselves: best score first, then whoever got there earlier, then the player id.
    void ExpectEveryRankCounted(const std::vector<SignedIn>& players) {
        // Keeps the rank the service reported next to the values that decide it, so the two can be
        // compared after sorting.
        struct Standing {
            double score;
            std::string time, playerId;
            int64_t rank;
        };
        std::vector<Standing> standings;
        // Reads the entries one by one, so no submit may be running meanwhile, or the ranks would
        // come from different moments.
        for (const SignedIn& p : players) {
            HttpReply e = Entry(p);
            // A failing ASSERT leaves this helper, not the test that called it, so the caller
            // carries on with its next line.
            ASSERT_EQ(e.status, 200) << e.body.dump();
            standings.push_back({e.body["score"], e.body["updatedTime"], p.playerId, e.body["rank"]});
        }
        std::sort(standings.begin(), standings.end(), [](const Standing& a, const Standing& b) {
            // The scores are swapped between the two tuples, which sorts them from high to low,
            // while time and player id stay in rising order. Times compare correctly as text
            // because their ISO form runs from year down to milliseconds.
            return std::tie(b.score, a.time, a.playerId) < std::tie(a.score, b.time, b.playerId);
        });
        std::map<std::string, int64_t> rankOf;
        // Ranks start at 0, so the place in the sorted list is the rank itself.
        for (size_t i = 0; i < standings.size(); ++i) {
            EXPECT_EQ(standings[i].rank, int64_t(i)) << "score " << standings[i].score;
            rankOf[standings[i].playerId] = int64_t(i);
        }
        size_t listed = 0;
        for (const char* tier : {"champion", "diamond", "gold", "silver", "bronze"}) {
            // Reads pages of 50 until one comes back short. A tier of exactly 50 entries costs one
            // more request, which returns an empty page and ends the loop.
            for (int offset = 0;; offset += 50) {
                HttpReply page = svc.Call("GET", TierPath(tier, "?offset=" + std::to_string(offset)), {},
                                          players[0].accessToken);
                ASSERT_EQ(page.status, 200) << page.body.dump();
                for (const json& row : page.body["results"]) {
                    // Ranks on a tier page count over the whole board, so they are checked against
                    // the overall order and not against the row number within the tier.
                    EXPECT_EQ(row["rank"], rankOf[row["playerId"]]) << tier << " score " << row["score"];
                    ++listed;
                }
                if (page.body["results"].size() < 50) break;
            }
        }
        // Comparing ranks alone would not notice an entry that no page lists; the total of rows
        // does.
        EXPECT_EQ(listed, standings.size()) << "every entry is on exactly one tier page";
    }
};

// Sends a first, a worse and a better score in turn. A worse one is answered with 200 and the
// standing entry, so a client reads its best score from the reply and not from what it sent.
TEST_P(LeaderboardApiTest, TheBestScoreIsKept) {
    SignedIn p = svc.NewPlayer();
    EXPECT_EQ(Entry(p).ErrorCode(), "entry_not_found");

    HttpReply first = svc.Call("POST", kScores, json{{"score", 100}, {"metadata", "bike=lead_normal"}}, p.accessToken);
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_EQ(first.body["score"], 100.0);
    EXPECT_EQ(first.body["playerId"], p.playerId);
    EXPECT_EQ(first.body["rank"], 0);
    EXPECT_FALSE(first.body["playerName"].get<std::string>().empty()) << "a name is generated for the entry";

    // Moves the clock so that an update time wrongly written by the lower score would differ from
    // the first one.
    svc.Clock().Advance(1min);
    HttpReply lower = Submit(p, 50);
    EXPECT_EQ(lower.body["score"], 100.0);
    EXPECT_EQ(lower.body["updatedTime"], first.body["updatedTime"]) << "a worse score changes nothing";
    // The lower submit carried no metadata, and that must not clear what came with the best score.
    EXPECT_EQ(lower.body["metadata"], "bike=lead_normal");

    HttpReply higher = Submit(p, 150.5);
    EXPECT_EQ(higher.body["score"], 150.5);
    EXPECT_NE(higher.body["updatedTime"], first.body["updatedTime"]);
    EXPECT_EQ(Entry(p).body["score"], 150.5);
}

// The same best score sent again (a retried request, a run that only equals it) keeps the time it
// was first reached, so it keeps its place ahead of a tie reached in between.
TEST_P(LeaderboardApiTest, AnEqualScoreSentAgainKeepsItsTimeAndItsRankOverALaterTie) {
    SignedIn first = PlayerWith(500);
    const json reached = Entry(first).body["updatedTime"];
    // This player reaches 500 one second after the first. Were the time of the first renewed by
    // the repeat below, it would fall behind this one to rank 1.
    SignedIn tie = PlayerWith(500);
    svc.Clock().Advance(1min);
    HttpReply again = Submit(first, 500);
    ASSERT_EQ(again.status, 200);
    EXPECT_EQ(again.body["updatedTime"], reached);
    EXPECT_EQ(Entry(first).body["rank"], 0);
    EXPECT_EQ(Entry(tie).body["rank"], 1);
}

// Cut-offs belong to the tier above them: 50000 is champion while 49999.5 is diamond, and 2500 is
// silver while 2499.99 is bronze.
TEST_P(LeaderboardApiTest, RanksCountFromTheTopAndTiersFollowTheCutOffs) {
    struct Case {
        double score;
        const char* tier;
        int rank;
    } cases[] = {
        {60000, "champion", 0}, {50000, "champion", 1}, {49999.5, "diamond", 2}, {20000, "diamond", 3},
        {8000, "gold", 4},      {2500, "silver", 6},    {2499.99, "bronze", 7},  {0, "bronze", 8},
    };
    std::vector<SignedIn> players;
    // Submitting in table order makes the table's 8000 and 0 older than the ties that follow,
    // which the expected ranks rely on.
    for (const auto& c : cases) players.push_back(PlayerWith(c.score));
    SignedIn tieLater = PlayerWith(8000);  // same score as the gold one, reached later: ranked after it
    SignedIn zeroLater = PlayerWith(0);

    for (size_t i = 0; i < std::size(cases); ++i) {
        HttpReply e = Entry(players[i]);
        EXPECT_EQ(e.body["tierId"], cases[i].tier) << cases[i].score;
        EXPECT_EQ(e.body["rank"], cases[i].rank) << cases[i].score;
    }
    EXPECT_EQ(Entry(tieLater).body["rank"], 5);
    EXPECT_EQ(Entry(zeroLater).body["rank"], 9);
    EXPECT_EQ(Entry(tieLater).body["tierId"], "gold");

    HttpReply gold = svc.Call("GET", TierPath("gold"), {}, players[0].accessToken);
    ASSERT_EQ(gold.status, 200) << gold.body.dump();
    ASSERT_EQ(gold.body["results"].size(), 2u);
    // Index 4 is the 8000 row of the table, so this line changes if rows are added above it.
    EXPECT_EQ(gold.body["results"][0]["playerId"], players[4].playerId);
    EXPECT_EQ(gold.body["results"][0]["rank"], 4) << "ranks on a tier page count the tiers above";
    EXPECT_EQ(gold.body["results"][1]["playerId"], tieLater.playerId);
    EXPECT_EQ(gold.body["results"][1]["rank"], 5);
    HttpReply bronze = svc.Call("GET", TierPath("bronze"), {}, players[0].accessToken);
    // Three rows: 2499.99 and the two zeros. Bronze starts at 0, so a score of 0 is a full entry
    // and not left out.
    ASSERT_EQ(bronze.body["results"].size(), 3u);
    EXPECT_EQ(bronze.body["results"][2]["score"], 0.0) << "entries of score 0 are listed last";
}

// The 120 scores run from 8000 to 8119, all gold, and the diamond player takes rank 0. Gold ranks
// therefore run from 1 to 120.
TEST_P(LeaderboardApiTest, TierPagesHoldAtMostFiftyBestFirst) {
    std::vector<SignedIn> players;
    for (int i = 0; i < 120; ++i) players.push_back(PlayerWith(8000 + i));
    PlayerWith(30000); // one diamond above them
    const std::string token = players[0].accessToken;

    HttpReply first = svc.Call("GET", TierPath("gold"), {}, token);
    ASSERT_EQ(first.status, 200);
    EXPECT_EQ(first.body["limit"], 50);
    const json& rows = first.body["results"];
    ASSERT_EQ(rows.size(), 50u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The best gold score comes first: row 0 has 8119 and rank 1, row 49 has 8070 and rank 50.
        EXPECT_EQ(rows[i]["score"], 8000.0 + 119 - double(i));
        EXPECT_EQ(rows[i]["rank"], int(i) + 1);
        EXPECT_EQ(rows[i]["tierId"], "gold");
    }
    HttpReply last = svc.Call("GET", TierPath("gold", "?offset=100&limit=50"), {}, token);
    // From offset 100 there are 20 of the 120 entries left, so the page is short even though 50
    // were asked for. It starts at rank 101, as the diamond counts.
    ASSERT_EQ(last.body["results"].size(), 20u);
    EXPECT_EQ(last.body["results"][0]["rank"], 101);
    EXPECT_EQ(last.body["results"][19]["score"], 8000.0);
    // An offset equal to the number of entries gives an empty page and not an error, which lets a
    // client page until nothing comes.
    EXPECT_EQ(svc.Call("GET", TierPath("gold", "?offset=120"), {}, token).body["results"].size(), 0u);
    EXPECT_EQ(svc.Call("GET", TierPath("champion"), {}, token).body["results"].size(), 0u);
}

// The week runs from Monday 00:00 UTC to the next. Three players score on Sunday evening, and the
// clock then steps one second past midnight.
TEST_P(LeaderboardApiTest, TheWeeklyResetArchivesThePastWeek) {
    svc.Clock().Set(UtcMillis(2024, 5, 12, 23, 58)); // Sunday
    SignedIn a = PlayerWith(9000);
    SignedIn b = PlayerWith(60000);
    SignedIn c = PlayerWith(100);
    // The three submits moved the clock by three seconds, so it is still Sunday and the entries
    // stand in the running week.
    ASSERT_EQ(Entry(a).body["rank"], 1);

    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 1)); // Monday, just after midnight UTC
    EXPECT_EQ(Entry(a).ErrorCode(), "entry_not_found") << "standings start afresh";
    EXPECT_EQ(svc.Call("GET", TierPath("champion"), {}, a.accessToken).body["results"].size(), 0u);

    HttpReply weeks = svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, a.accessToken);
    ASSERT_EQ(weeks.status, 200) << weeks.body.dump();
    ASSERT_EQ(weeks.body["weeks"].size(), 1u);
    // The week carries the date of its first day: Sunday the 12th belongs to the week of Monday
    // the 6th.
    EXPECT_EQ(weeks.body["weeks"][0]["week"], "2024-05-06");
    EXPECT_EQ(weeks.body["weeks"][0]["entries"], 3);
    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, a.accessToken);
    ASSERT_EQ(past.body["results"].size(), 3u);
    // Expected order by score: 60000, 9000, 100, which is not the order in which the players were
    // created.
    EXPECT_EQ(past.body["results"][0]["playerId"], b.playerId);
    EXPECT_EQ(past.body["results"][0]["tierId"], "champion");
    EXPECT_EQ(past.body["results"][1]["playerId"], a.playerId);
    EXPECT_EQ(past.body["results"][1]["rank"], 1);
    EXPECT_EQ(past.body["results"][2]["playerId"], c.playerId);

    // The new week's entry starts from the new score, not from last week's best.
    HttpReply fresh = Submit(a, 50);
    EXPECT_EQ(fresh.body["score"], 50.0);
    EXPECT_EQ(fresh.body["rank"], 0);
    // A further week on, the week holding the score of 50 has ended too, which gives the second
    // archived week.
    svc.Clock().Set(UtcMillis(2024, 5, 20, 0, 0, 1));
    // The access token has expired after a week, so the session token, which lives longer, is used
    // to get another.
    a.accessToken = svc.Call("POST", "/v1/auth/refresh", json::object(), a.sessionToken).body["accessToken"];
    EXPECT_EQ(svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, a.accessToken).body["weeks"].size(), 2u);
    EXPECT_EQ(svc.Call("GET", "/v1/leaderboards/high_score", {}, a.accessToken).body["nextReset"],
              "2024-05-27T00:00:00.000Z");
}

TEST_P(LeaderboardApiTest, BadInputsAreRefusedAndChangeNothing) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(Submit(p, 500).status, 200);
    // Bodies are raw text because several cannot be made with the json type: NaN would be written
    // as null, and a malformed body not at all. Inside raw literals the backslash escapes stay as
    // they are and are decoded by the service's parser.
    const std::pair<const char*, std::string> badSubmits[] = {
        {"negative", R"({"score": -1})"},
        {"NaN", R"({"score": NaN})"},
        {"infinite", R"({"score": 1e400})"},
        {"absurd", R"({"score": 1e12})"},
        {"text", R"({"score": "900"})"},
        {"boolean", R"({"score": true})"},
        {"null", R"({"score": null})"},
        {"missing", R"({})"},
        {"unknown member", R"({"score": 900, "bonus": 1})"},
        {"metadata not text", R"({"score": 900, "metadata": 5})"},
        {"metadata too long", json{{"score", 900}, {"metadata", std::string(2000, 'm')}}.dump()},
        {"metadata with NUL", R"({"score": 900, "metadata": "a\u0000b"})"},
        {"metadata with ESC", R"({"score": 900, "metadata": "\u001b[31mred"})"},
        {"metadata with a line break", R"({"score": 900, "metadata": "a\nb"})"},
        {"metadata with RLO", R"({"score": 900, "metadata": "bike=\u202Eevil"})"},
        {"metadata with a line separator", R"({"score": 900, "metadata": "a\u2028b"})"},
        {"metadata with markup", R"({"score": 900, "metadata": "<b>bike</b>"})"},
        {"metadata with private use", R"({"score": 900, "metadata": "\uE000"})"},
        {"malformed", R"({"score": 900)"},
        {"not an object", R"(900)"},
    };
    for (const auto& [what, body] : badSubmits) {
        HttpReply r = CallRaw(svc.Port(), "POST", kScores, body, p.accessToken);
        EXPECT_EQ(r.status, 400) << what;
        EXPECT_TRUE(r.body["error"]["message"].is_string()) << what;
    }
    // The entry still has 500. Many of the refused bodies carry 900, which would have raised it
    // had one been taken.
    EXPECT_EQ(Entry(p).body["score"], 500.0);

    // A parameter that is out of range, malformed or unknown gives 400, while a tier or
    // leaderboard that does not exist gives 404. An archive date that is no Monday names no week
    // and counts as a bad parameter.
    const std::pair<std::string, int> badReads[] = {
        {TierPath("gold", "?limit=51"), 400},     {TierPath("gold", "?limit=0"), 400},
        {TierPath("gold", "?offset=-1"), 400},    {TierPath("gold", "?offset=x"), 400},
        {TierPath("gold", "?limit=5.5"), 400},    {TierPath("gold", "?sort=asc"), 400},
        {TierPath("platinum"), 404},              {"/v1/leaderboards/best_time/tiers/gold/scores", 404},
        {"/v1/leaderboards/best_time/scores/player", 404},
        {"/v1/leaderboards/high_score/archive/2024-05-07/scores", 400}, // not a Monday
    };
    for (const auto& [path, status] : badReads) EXPECT_EQ(svc.Call("GET", path, {}, p.accessToken).status, status) << path;
    EXPECT_EQ(svc.Call("POST", "/v1/leaderboards/best_time/scores/player", json{{"score", 1}}, p.accessToken).status, 404);
    EXPECT_EQ(svc.Call("GET", TierPath("gold")).status, 401);
}

// A second instance on the same store, with a clock of its own.
struct SecondInstance {
    SecondInstance(const ServiceConfig& shared, const ManualClock& clock) {
        ServiceConfig c = shared;
        // Port 0 asks the system for any free port, so this instance cannot collide with the
        // first. Start returns the port in use, which the tests need for Testing::Call.
        c.port = 0;
        c.clock = clock.AsClock();
        port = service.Start(c);
    }
    Service service;
    int port = 0;
};

// An instance whose clock lags writes a score for a week another instance has already archived:
// the score joins that week's archive, ranked among the others, and is never dropped.
TEST_P(LeaderboardApiTest, ALateScoreForAnArchivedWeekIsArchivedNotDropped) {
    svc.Clock().Set(UtcMillis(2024, 5, 12, 23, 59, 0));
    SignedIn a = PlayerWith(500);
    SignedIn b = PlayerWith(300);
    // Still in the old week but later than the two scores above, so the late submit comes after
    // them in time as well.
    ManualClock lagging(UtcMillis(2024, 5, 12, 23, 59, 58));
    SecondInstance behind(svc.Config(), lagging);

    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 1));
    // This read on the instance that is already in the new week is what shows the reset; the late
    // score must come after it to count as late.
    ASSERT_EQ(Entry(a).ErrorCode(), "entry_not_found") << "this instance reset the week";

    // Player B stood in the archive with 300. The 400 replaces it but stays below the 500 of
    // player A, so the rank is 1.
    HttpReply late = Testing::Call(behind.port, "POST", kScores, json{{"score", 400}}, b.accessToken);
    ASSERT_EQ(late.status, 200) << late.body.dump();
    EXPECT_EQ(late.body["score"], 400.0);
    EXPECT_EQ(late.body["rank"], 1) << "ranked in the week it was written for";

    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, a.accessToken);
    ASSERT_EQ(past.status, 200);
    // Still two rows: the better late score replaces the archived one and does not add another.
    ASSERT_EQ(past.body["results"].size(), 2u);
    EXPECT_EQ(past.body["results"][0]["playerId"], a.playerId);
    EXPECT_EQ(past.body["results"][1]["playerId"], b.playerId);
    EXPECT_EQ(past.body["results"][1]["score"], 400.0);
    EXPECT_EQ(past.body["results"][1]["rank"], 1);
    EXPECT_EQ(Entry(b).ErrorCode(), "entry_not_found") << "nothing of the old week stays in the new one";
}

// Many late scores at once from the lagging instance: each is answered and archived, and the archived
// week keeps ranks without gaps.
TEST_P(LeaderboardApiTest, LateScoresArrivingTogetherAreAllArchived) {
    svc.Clock().Set(UtcMillis(2024, 5, 12, 23, 59, 0));
    SignedIn first = PlayerWith(100000);
    constexpr int kLate = 24;
    std::vector<SignedIn> players;
    // Players are created before the clock passes the week's end, since their tokens are used on
    // the lagging instance.
    for (int i = 0; i < kLate; ++i) players.push_back(svc.NewPlayer());
    ManualClock lagging(UtcMillis(2024, 5, 12, 23, 59, 58));
    SecondInstance behind(svc.Config(), lagging);
    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 1));
    ASSERT_EQ(Entry(first).ErrorCode(), "entry_not_found") << "this instance reset the week";

    // Each thread writes elements that no other thread touches, so no lock is needed. This would
    // not hold for vector<bool>, which packs several elements into one byte.
    std::vector<int> statuses(kLate, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes every eighth player from t on: thread 3 sends for players 3, 11 and
            // 19. Each player submits once.
            for (int i = t; i < kLate; i += 8)
                statuses[size_t(i)] =
                    Testing::Call(behind.port, "POST", kScores, json{{"score", 1000 + i}}, players[size_t(i)].accessToken)
                        .status;
        });
    }
    for (auto& th : threads) th.join();
    for (int i = 0; i < kLate; ++i) EXPECT_EQ(statuses[size_t(i)], 200) << "late score " << i;

    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, first.accessToken);
    ASSERT_EQ(past.status, 200);
    const json& rows = past.body["results"];
    ASSERT_EQ(rows.size(), size_t(kLate + 1));
    // The scores sent were 1000 to 1023, so row 1 has 1023 and row 24 has 1000, behind the 100000
    // in row 0. All 25 rows fit on the first page.
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(rows[k]["rank"], int(k));
        // Best first: the early player, then the late ones from the highest score down.
        EXPECT_EQ(rows[k]["score"], k == 0 ? 100000.0 : 1000.0 + double(kLate - int(k)));
    }
}

// Two instances on one store take submits while the clock crosses Monday 00:00 UTC: every
// acknowledged score is found afterwards in the week its answer named, and each archived week is
// ranked 0, 1, 2, ... by score.
TEST_P(LeaderboardApiTest, SubmitsAcrossTheWeeklyResetAreNeverLost) {
    using Millis = int64_t;
    const Millis monday = UtcMillis(2024, 5, 13);
    // The clock starts 400 ms before midnight and each thread adds 40 ms after each round, so the
    // tenth advance reaches Monday while submits are still running.
    svc.Clock().Set(monday - 400);
    SecondInstance other(svc.Config(), svc.Clock()); // the same clock: one "now" for both
    constexpr int kPlayers = 40, kRounds = 6;
    std::vector<SignedIn> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(svc.NewPlayer());

    // One acknowledged submit: the index into players, the score, and the start of the week its
    // reply placed it in.
    struct Ack {
        size_t player;
        double score;
        Millis week;
    };
    std::mutex m;
    std::vector<Ack> acks;
    // Failures are counted in the threads and asserted after the join, because a failing ASSERT in
    // a thread would end just that thread's function.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const int port = t % 2 == 0 ? svc.Port() : other.port;
            for (int round = 0; round < kRounds; ++round) {
                for (size_t i = size_t(t); i < players.size(); i += 8) {
                    // Scores rise by 100 each round, and a player is served by one thread, so each
                    // submit beats the player's last. The reply's updatedTime is then the time of
                    // this very submit. Player 5 sends 5, 105, 205 and so on.
                    const double score = 100.0 * round + double(i);
                    HttpReply r = Testing::Call(port, "POST", kScores, json{{"score", score}}, players[i].accessToken);
                    if (r.status != 200) {
                        ++failures;
                        continue;
                    }
                    const std::string when = r.body["updatedTime"];
                    // Text comparison is enough: "2024-05-12T23:59" sorts before "2024-05-13",
                    // while a time on the 13th starts with that same text and is longer, so it
                    // sorts after it.
                    const Millis week = when < "2024-05-13" ? monday - kMillisPerWeek : monday;
                    // Taken after the request has returned, so the threads queue for the shared
                    // list and not for each other's calls.
                    std::lock_guard lock(m);
                    acks.push_back({i, score, week});
                }
                svc.Clock().Advance(std::chrono::milliseconds(40));
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(failures.load(), 0);
    // The 48 advances have brought the clock to 1520 ms past midnight. Setting it puts the checks
    // at a fixed moment of the new week.
    svc.Clock().Set(monday + 1000);

    std::map<std::pair<size_t, Millis>, double> best;
    // Keeps the best acknowledged score per player and week. A new map element starts at 0, which
    // is no higher than any score sent.
    for (const Ack& a : acks) best[{a.player, a.week}] = std::max(best[{a.player, a.week}], a.score);
    std::map<std::string, double> archived;
    for (int offset = 0;; offset += 50) {
        HttpReply page = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores?offset=" +
                                              std::to_string(offset), {}, players[0].accessToken);
        ASSERT_EQ(page.status, 200);
        const json& rows = page.body["results"];
        for (size_t k = 0; k < rows.size(); ++k) {
            EXPECT_EQ(rows[k]["rank"], offset + int(k)) << "archived ranks run without gaps";
            if (k > 0) {
                EXPECT_GE(rows[k - 1]["score"].get<double>(), rows[k]["score"].get<double>());
            }
            archived[rows[k]["playerId"]] = rows[k]["score"];
        }
        // The 40 players fit on one page, so the loop normally ends after its first pass; paging
        // keeps it right if kPlayers grows.
        if (rows.size() < 50) break;
    }
    int lost = 0;
    for (const auto& [key, score] : best) {
        const auto& p = players[key.first];
        // No score is below 0, so -1 makes a missing entry fail the comparison below just as one
        // with too low a score does.
        double found = -1;
        // Scores of the old week are looked up in the archive that was read, and those of the new
        // week in the player's current entry.
        if (key.second < monday) {
            if (archived.count(p.playerId)) found = archived[p.playerId];
        } else {
            HttpReply e = Entry(p);
            if (e.status == 200) found = e.body["score"];
        }
        if (found < score) ++lost;
        EXPECT_GE(found, score) << "player " << key.first << " week " << FormatIsoDate(key.second);
    }
    EXPECT_EQ(lost, 0);
    // Without a score from before midnight the reset would not have been crossed, and the test
    // would pass without having tried it.
    EXPECT_FALSE(archived.empty()) << "some scores were written before midnight";
}

// Scores on either side of the bucket edges next to the tier cut-offs, ties among them, and entries
// that rise inside their bucket, across buckets and onto another entry's score.
TEST_P(LeaderboardApiTest, RanksStayExactAtScoreBucketEdges) {
    std::vector<double> scores{0.0, 0.25};
    for (double cutOff : {1.0, 2500.0, 8000.0, 20000.0, 50000.0}) {
        // The bucket that holds the cut-off, with its lowest score and that of the bucket after
        // it, marks the edges where a rank counted by buckets could be off by one.
        const int64_t b = ScoreBucket(cutOff);
        const double low = ScoreBucketLow(b), next = ScoreBucketLow(b + 1);
        // nextafter gives the neighbouring double, so each edge is tried from both sides: the last
        // score of the bucket before, the first and last of this one, and the first of the next.
        // Where the cut-off is itself an edge, two of the values coincide and make a longer tie.
        scores.insert(scores.end(), {cutOff, low, std::nextafter(low, 0.0), std::nextafter(next, 0.0), next});
    }
    std::vector<SignedIn> players;
    for (double score : scores) {
        players.push_back(PlayerWith(score));
        players.push_back(PlayerWith(score)); // a tie reached later
    }
    ExpectEveryRankCounted(players);

    // Every third player rises. Even indexes move by the smallest possible step, which carries a
    // score just under an edge onto it; odd ones jump, for example from 2500 to 3753.
    for (size_t i = 0; i < players.size(); i += 3) {
        const double now = Entry(players[i]).body["score"];
        const double risen = i % 2 == 0 ? std::nextafter(now, 1e9) : now * 1.5 + 3;
        // Gives each risen entry a time of its own, so a tie made by rising is ordered by when the
        // score was reached.
        svc.Clock().Advance(1s);
        ASSERT_EQ(Submit(players[i], risen).status, 200);
    }
    svc.Clock().Advance(1s);
    // Player 1 is the second of the two that began with 0 and is not among those raised above, so
    // it climbs over most of the board. Arriving last, it ranks after those already at 20000.
    ASSERT_EQ(Submit(players[1], 20000.0).status, 200); // onto a score others reached before
    ExpectEveryRankCounted(players);
}

// Eight clients on two instances raise the same twelve players at once. Ranks are checked when all
// have finished, so a count that lost an update in a race would show as a wrong rank.
TEST_P(LeaderboardApiTest, RanksStayExactUnderSubmitsFromManyClientsOnTwoInstances) {
    SecondInstance other(svc.Config(), svc.Clock());
    constexpr int kPlayers = 12, kThreads = 8, kSubmits = 30;
    std::vector<SignedIn> players;
    for (int i = 0; i < kPlayers; ++i) players.push_back(svc.NewPlayer());
    const int64_t base = ScoreBucket(8000.0);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Seeding by thread number gives each client the same scores on every run; the order
            // in which the requests meet still varies.
            std::mt19937 rng(unsigned(t + 1));
            // Even threads use the first instance and odd ones the second, so the races cross
            // processes' worth of state and meet in the store.
            const int port = t % 2 == 0 ? svc.Port() : other.port;
            for (int n = 0; n < kSubmits; ++n) {
                const size_t i = size_t(n) % kPlayers; // every client on the same player at about the same time
                // Rising, so that submits of one player racing each other both raise the entry, and
                // just under or over a bucket edge; never the same score for two players.
                const double score = ScoreBucketLow(base + n / 3 + int64_t(rng() % 2)) - 0.5 + 0.01 * double(i) + 0.0001 * t;
                HttpReply r = Testing::Call(port, "POST", kScores, json{{"score", score}}, players[i].accessToken);
                if (r.status != 200) ++failures;
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_EQ(failures.load(), 0);
    // ExpectEveryRankCounted requires an entry for each player it is given, so players without one
    // are taken out first.
    players.erase(std::remove_if(players.begin(), players.end(), [&](const SignedIn& p) { return Entry(p).status != 200; }),
                  players.end());
    // Keeps the final check from passing on a nearly empty list: more than 6 of the 12 players
    // must have an entry.
    ASSERT_GT(players.size(), size_t(kPlayers / 2));
    ExpectEveryRankCounted(players);
}

// A store whose entries were written before the buckets were kept has them counted when the
// service starts on it.
TEST_P(LeaderboardApiTest, EntriesWrittenBeforeBucketsWereKeptAreCountedAtStart) {
    std::vector<SignedIn> players;
    for (double score : {100.0, 2500.0, 2500.0, 9000.0, 0.0, 61000.0}) players.push_back(PlayerWith(score));
    {
        // Opens the service's database directly. The block around it closes this store again
        // before the service restarts.
        auto store = OpenStore(svc.Config().database, 1);
        store->Run(Store::Mode::Exclusive, [](SqlTransaction& tx) {
            // Dropping the table and forgetting migration 3 go together: the next start finds the
            // version missing and runs that migration again over the entries already there.
            tx.Execute("DROP TABLE leaderboard_score_buckets");
            tx.Execute("DELETE FROM schema_migrations WHERE version = 3");
        });
    }
    svc.Restart();
    ExpectEveryRankCounted(players);
    svc.Clock().Advance(1s);
    // Rising from 100 to 30000 passes all but the 61000, hence rank 1. It shows that the counts
    // rebuilt at the start are also kept up by later submits.
    ASSERT_EQ(Submit(players[0], 30000.0).status, 200);
    EXPECT_EQ(Entry(players[0]).body["rank"], 1);
    ExpectEveryRankCounted(players);
}

// Pages that start anywhere in a tier, across score buckets and ties, hold exactly the entries the
// order counted out from every entry gives.
TEST_P(LeaderboardApiTest, TierPagesStartingAnywhereHoldTheEntriesOfThatPlace) {
    struct Standing {
        double score;
        std::string playerId;
    };
    std::vector<Standing> gold;
    // A fixed seed gives the same scores on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int i = 0; i < 90; ++i) {
        // Spread over many buckets, with runs of equal scores (reached one after the other).
        const double score = i % 3 == 0 ? 9000.0 : 8000.0 + double(rng() % 12000);
        // Every third player has 9000, which makes a tie of 30. The others lie between 8000 and
        // 19999, so all 90 stay below diamond at 20000.
        gold.push_back({score, PlayerWith(score).playerId});
    }
    PlayerWith(30000); // a diamond ahead of them all
    PlayerWith(100);   // a bronze after them
    // Entries were added in the order they were reached, and a stable sort keeps that order among
    // equal scores, which is the order the service must give ties.
    std::stable_sort(gold.begin(), gold.end(), [](const Standing& a, const Standing& b) { return a.score > b.score; });
    // The reader has no score, so reading as this player adds nothing to the standings.
    const std::string token = svc.NewPlayer().accessToken;
    for (const int limit : {1, 7, 50}) {
        // Offsets go up to 90 or beyond, so the loop also covers pages that begin at or after the
        // end of the tier.
        for (int offset = 0; offset <= 92; offset += (limit == 1 ? 1 : 5)) {
            HttpReply page = svc.Call("GET", TierPath("gold", "?offset=" + std::to_string(offset) + "&limit=" +
                                                                  std::to_string(limit)),
                                      {}, token);
            ASSERT_EQ(page.status, 200) << page.body.dump();
            const json& rows = page.body["results"];
            // Entries left after the offset, held between 0 and the limit. With limit 7, offset 85
            // gives 5 rows and offset 90 gives none.
            const size_t expected = size_t(std::clamp(int(gold.size()) - offset, 0, limit));
            ASSERT_EQ(rows.size(), expected) << "offset " << offset << " limit " << limit;
            for (size_t k = 0; k < rows.size(); ++k) {
                const Standing& s = gold[size_t(offset) + k];
                EXPECT_EQ(rows[k]["playerId"], s.playerId) << "offset " << offset << " row " << k;
                EXPECT_EQ(rows[k]["score"], s.score);
                EXPECT_EQ(rows[k]["rank"], 1 + offset + int(k)) << "ranked after the diamond";
            }
        }
    }
    // The largest 32-bit offset must give an empty page, so adding to it on the way must not wrap
    // round to a negative number.
    EXPECT_EQ(svc.Call("GET", TierPath("gold", "?offset=2147483647"), {}, token).body["results"].size(), 0u);
    EXPECT_EQ(svc.Call("GET", TierPath("bronze", "?offset=1"), {}, token).body["results"].size(), 0u);
}

// A page that would start deep inside a run of entries of one score bucket, where no count can tell
// where it starts, is refused rather than read entry by entry.
TEST(LeaderboardPages, AStartTooDeepInsideOneScoreBucketIsRefused) {
    // Lowers the limit to 20 steps so that 30 entries are enough to exceed it.
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) { c.maxStepsInsideScoreBucket = 20; });
    std::vector<SignedIn> players;
    for (int i = 0; i < 30; ++i) {
        players.push_back(svc.NewPlayer());
        svc.Clock().Advance(std::chrono::seconds(1));
        // Equal scores share one bucket whatever its bounds, so bucket counts cannot say where
        // among the 30 an offset falls; the entries have to be stepped through.
        ASSERT_EQ(svc.Call("POST", kScores, json{{"score", 3000}}, players.back().accessToken).status, 200);
    }
    const std::string token = players[0].accessToken;
    // Offset 20 is the last that 20 steps can reach, and 21 and 29 are too deep. From 30 on, the
    // count of the bucket alone shows that the page starts past its end, so the answer is 200
    // again.
    const std::pair<int, int> cases[] = {{0, 200}, {20, 200}, {21, 400}, {29, 400}, {30, 200}, {1000, 200}};
    for (const auto& [offset, status] : cases) {
        HttpReply r = svc.Call("GET", TierPath("silver", "?offset=" + std::to_string(offset)), {}, token);
        EXPECT_EQ(r.status, status) << "offset " << offset << ": " << r.body.dump();
        if (status == 400) {
            EXPECT_EQ(r.ErrorCode(), "invalid_request");
        }
    }
    // The deepest page allowed must start at the right entry: ties are in the order reached, so
    // offset 20 is the player made at index 20.
    EXPECT_EQ(svc.Call("GET", TierPath("silver", "?offset=20"), {}, token).body["results"][0]["playerId"],
              players[20].playerId);
}

// A week larger than one batch moves to the archive batch by batch: every entry once, ranked
// 0, 1, 2, ... in the week's order, each with the tier its score had.
TEST_P(LeaderboardApiTest, AWeekLargerThanABatchIsArchivedWithExactRanks) {
    // The batch size is set when a harness is made, so this test uses one of its own. With 7 per
    // batch, the 45 entries need six full batches and one of 3.
    ServiceHarness small(GetParam(), [](ServiceConfig& c) { c.archiveBatchEntries = 7; });
    small.Clock().Set(UtcMillis(2024, 5, 11, 12)); // Saturday
    struct Standing {
        double score;
        std::string playerId;
    };
    std::vector<Standing> week;
    const double scores[] = {60000, 100, 8000, 8000, 20000, 0, 2500, 49999.5, 8000, 7, 300000, 2499};
    for (int i = 0; i < 45; ++i) {
        SignedIn p = small.NewPlayer();
        small.Clock().Advance(std::chrono::seconds(1));
        // Adding i spreads the scores, while every fifth player gets the bare value from the list.
        // Players 15 and 20 thus both have 8000, a tie that the archive has to keep in order, and
        // player 14 has 8014.
        const double score = scores[size_t(i) % std::size(scores)] + (i % 5 == 0 ? 0.0 : double(i));
        ASSERT_EQ(small.Call("POST", kScores, json{{"score", score}}, p.accessToken).status, 200);
        week.push_back({score, p.playerId});
    }
    // The list is in the order the scores were reached, so a stable sort by score alone gives the
    // expected ranks, ties included.
    std::stable_sort(week.begin(), week.end(), [](const Standing& a, const Standing& b) { return a.score > b.score; });

    small.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 5));
    // Signed in after the jump from Saturday to Monday, so this player has a fresh token and a
    // clean slate in the new week.
    SignedIn reader = small.NewPlayer();
    HttpReply fresh = small.Call("POST", kScores, json{{"score", 10}}, reader.accessToken);
    ASSERT_EQ(fresh.status, 200);
    EXPECT_EQ(fresh.body["rank"], 0) << "the new week is open at once";
    std::vector<json> archived;
    for (int offset = 0;; offset += 50) {
        HttpReply page = small.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores?offset=" +
                                               std::to_string(offset), {}, reader.accessToken);
        ASSERT_EQ(page.status, 200) << page.body.dump();
        for (const json& row : page.body["results"]) archived.push_back(row);
        if (page.body["results"].size() < 50) break;
    }
    ASSERT_EQ(archived.size(), week.size());
    // The two arrays run side by side from the highest tier down, and the order matters to the
    // search below.
    const char* tiers[] = {"champion", "diamond", "gold", "silver", "bronze"};
    const double cutOffs[] = {50000, 20000, 8000, 2500, 0};
    for (size_t k = 0; k < week.size(); ++k) {
        EXPECT_EQ(archived[k]["rank"], int(k));
        EXPECT_EQ(archived[k]["playerId"], week[k].playerId) << "rank " << k;
        // Finds the first tier whose cut-off the score reaches: 8014 misses 50000 and 20000 and
        // stops at 8000, gold. The last cut-off is 0, so the search ends for every score used
        // here.
        size_t t = 0;
        while (week[k].score < cutOffs[t]) ++t;
        EXPECT_EQ(archived[k]["tierId"], tiers[t]) << week[k].score;
    }
    HttpReply weeks = small.Call("GET", "/v1/leaderboards/high_score/archive", {}, reader.accessToken);
    ASSERT_EQ(weeks.body["weeks"].size(), 1u);
    // Counts the whole week, whatever number of batches it was moved in.
    EXPECT_EQ(weeks.body["weeks"][0]["entries"], int(week.size()));
    EXPECT_EQ(small.Call("GET", TierPath("champion"), {}, reader.accessToken).body["results"].size(), 0u);
}

// A late score (a clock a little behind) takes its place among the archived entries; those after it
// move down one, and a better late score of an archived player moves that player up.
TEST_P(LeaderboardApiTest, LateScoresTakeTheirPlaceInTheArchivedWeek) {
    svc.Clock().Set(UtcMillis(2024, 5, 12, 23, 50));
    std::vector<SignedIn> players;
    for (double score : {900.0, 800.0, 700.0, 600.0, 500.0}) players.push_back(PlayerWith(score));
    // Has a session but no score, so this player is not in the archive until the third case below.
    SignedIn newcomer = svc.NewPlayer();
    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 1));
    // Makes sure the week is already in the archive; otherwise the late scores would simply join a
    // week still open.
    ASSERT_EQ(svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, players[0].accessToken).body["weeks"].size(), 1u)
        << "the week is archived";
    ManualClock lagging(UtcMillis(2024, 5, 12, 23, 59, 50));
    SecondInstance behind(svc.Config(), lagging);

    // The cases build on one another: each order describes the archive after all cases so far.
    // Player 3 rising from 600 to 850 lands between 900 and 800, which turns 0, 1, 2, 3, 4 into 0,
    // 3, 1, 2, 4.
    struct Case {
        const char* what;
        size_t player; // index into players; 5: the newcomer
        double score;
        std::vector<size_t> order; // the archived week afterwards, best first
    } cases[] = {
        {"a worse score of an archived player changes nothing", 1, 650, {0, 1, 2, 3, 4}},
        {"an archived player moves up", 3, 850, {0, 3, 1, 2, 4}},
        {"a newcomer lands in the middle", 5, 750, {0, 3, 1, 5, 2, 4}},
        {"a newcomer's better score moves it again", 5, 950, {5, 0, 3, 1, 2, 4}},
        {"the last one moves to the top", 4, 1000, {4, 5, 0, 3, 1, 2}},
    };
    for (const Case& c : cases) {
        // Five steps of one second take the lagging clock from 23:59:50 to 23:59:55, so all cases
        // stay within the old week.
        lagging.Advance(std::chrono::seconds(1));
        // Index 5 is one past the last of the five players and stands for the newcomer, here and
        // in the expected order.
        const SignedIn& p = c.player == 5 ? newcomer : players[c.player];
        HttpReply late = Testing::Call(behind.port, "POST", kScores, json{{"score", c.score}}, p.accessToken);
        ASSERT_EQ(late.status, 200) << c.what << ": " << late.body.dump();
        HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, p.accessToken);
        const json& rows = past.body["results"];
        ASSERT_EQ(rows.size(), c.order.size()) << c.what;
        for (size_t k = 0; k < rows.size(); ++k) {
            const SignedIn& expected = c.order[k] == 5 ? newcomer : players[c.order[k]];
            EXPECT_EQ(rows[k]["playerId"], expected.playerId) << c.what << ", rank " << k;
            // Checks every rank after each late score, since one insertion also shifts the entries
            // behind it.
            EXPECT_EQ(rows[k]["rank"], int(k)) << c.what;
        }
        // Asks the instance that is in the new week: the late score must not appear there as well.
        EXPECT_EQ(Entry(p).ErrorCode(), "entry_not_found") << c.what << ": nothing lands in the new week";
    }
}

// The clock set a week ahead and then back: the week that was archived too soon opens again with its
// entries, later scores join it (not the archive), the entries written in the week ahead wait for it,
// and at the real end of the week it is archived whole.
TEST_P(LeaderboardApiTest, AClockSetAWeekAheadAndBackLeavesTheWeekWhole) {
    // Fetches another access token for the current clock time, as jumps of days outlast the old
    // one. It writes into the player it is given, so later calls use the new token.
    auto refreshed = [&](SignedIn& p) {
        p.accessToken = svc.Call("POST", "/v1/auth/refresh", json::object(), p.sessionToken).body["accessToken"];
    };
    svc.Clock().Set(UtcMillis(2024, 5, 8, 12)); // Wednesday
    SignedIn a = PlayerWith(500);
    SignedIn b = PlayerWith(300);
    svc.Clock().Set(UtcMillis(2024, 5, 15, 12)); // a week ahead
    // This score belongs to the week of 13 May, one after that of the first two players. It is the
    // entry that must stay hidden when the clock goes back.
    SignedIn ahead = PlayerWith(200);
    refreshed(a);
    refreshed(b);
    ASSERT_EQ(svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, a.accessToken).body["weeks"].size(), 1u)
        << "the clock ahead archived the week";

    svc.Clock().Set(UtcMillis(2024, 5, 8, 13)); // back to the true time
    SignedIn d = svc.NewPlayer();
    // 400 falls between the 500 and 300 that had been archived, so rank 1 is possible only if both
    // are back in the running week.
    HttpReply later = Submit(d, 400);
    ASSERT_EQ(later.status, 200) << later.body.dump();
    EXPECT_EQ(later.body["rank"], 1) << "ranked in the running week";
    EXPECT_EQ(Entry(d).body["score"], 400.0) << "standing in the running week, not archived";
    EXPECT_EQ(Entry(a).body["rank"], 0) << "the entries archived too soon stand again";
    EXPECT_EQ(Entry(b).body["rank"], 2);
    EXPECT_EQ(Entry(ahead).ErrorCode(), "entry_not_found") << "a week later than the present is not shown";
    EXPECT_EQ(svc.Call("GET", TierPath("bronze"), {}, a.accessToken).body["results"].size(), 3u);
    // The week has to leave the archive when it opens again, or its entries would be found in two
    // places.
    EXPECT_TRUE(svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, a.accessToken).body["weeks"].empty());
    SignedIn e = svc.NewPlayer();
    // The order is now 500, 400, 350, 300, so this score takes rank 2 and the last player moves to
    // 3.
    EXPECT_EQ(Submit(e, 350).body["rank"], 2) << "every later score of the week joins it too";

    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 0, 1)); // the week really ends
    refreshed(a);
    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, a.accessToken);
    ASSERT_EQ(past.status, 200);
    // All four scores of the week, those from before the clock jump and those from after it, in
    // one order: 500, 400, 350, 300.
    const std::string order[] = {a.playerId, d.playerId, e.playerId, b.playerId};
    ASSERT_EQ(past.body["results"].size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(past.body["results"][k]["playerId"], order[k]) << k;
        EXPECT_EQ(past.body["results"][k]["rank"], int(k));
    }
    refreshed(ahead);
    // The clock is now in the week of 13 May, for which this entry was written, so it appears
    // without being sent again.
    EXPECT_EQ(Entry(ahead).body["score"], 200.0) << "the score written in the week ahead stands in that week";
}

// Instances whose own clocks differ by days agree on the week: it is taken from the store's clock.
TEST_P(LeaderboardApiTest, TheWeekComesFromTheStoresClockWhateverAnInstancesClock) {
    // The week comes from the store's own clock here, which a ManualClock does not move, so the
    // test works with the real time.
    const int64_t now = ToMillis(std::chrono::system_clock::now());
    ServiceHarness shared(GetParam(), [](ServiceConfig& c) { c.weekFromStoreClock = true; });
    shared.Clock().Set(now);
    ServiceConfig laggingConfig = shared.Config();
    // Eight days is more than a week, so this instance's own clock lies in an earlier week
    // whatever day the test runs on.
    ManualClock lagging(now - 8 * kMillisPerDay);
    SecondInstance behind(laggingConfig, lagging);
    SignedIn p = shared.NewPlayer();
    HttpReply r = Testing::Call(behind.port, "POST", kScores, json{{"score", 1234}}, p.accessToken);
    ASSERT_EQ(r.status, 200) << r.body.dump();
    // Written through the lagging instance and read through the other: the entry is found only if
    // both place it in the same week.
    HttpReply entry = Testing::Call(shared.Port(), "GET", kScores, {}, p.accessToken);
    ASSERT_EQ(entry.status, 200) << "the score stands in the running week: " << entry.body.dump();
    EXPECT_EQ(entry.body["score"], 1234.0);
    EXPECT_TRUE(shared.Call("GET", "/v1/leaderboards/high_score/archive", {}, p.accessToken).body["weeks"].empty())
        << "nothing was written for an old week";
    EXPECT_EQ(Testing::Call(behind.port, "GET", "/v1/leaderboards/high_score", {}, p.accessToken).body["weekStart"],
              shared.Call("GET", "/v1/leaderboards/high_score", {}, p.accessToken).body["weekStart"]);
}

// Covers the TEST_P cases, including those further up that use a harness of their own. The plain
// TEST cases choose their store themselves.
INSTANTIATE_TEST_SUITE_P(Stores, LeaderboardApiTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreKindName);

// A service restarted after the week's end listens, and takes scores and serves pages of the new week,
// while the past week is still on its way to the archive (held here by a lock on the archive).
TEST(LeaderboardReset, OnPostgresTheServiceListensAndTakesScoresWhileThePastWeekIsArchived) {
    // Runs on Postgres alone, as it holds back the archiving with a table lock taken from a second
    // connection.
    ServiceHarness svc(StoreKind::Postgres);
    svc.Clock().Set(UtcMillis(2024, 5, 12, 22));
    std::vector<SignedIn> players;
    for (int i = 0; i < 30; ++i) {
        players.push_back(svc.NewPlayer());
        svc.Clock().Advance(std::chrono::seconds(1));
        ASSERT_EQ(svc.Call("POST", kScores, json{{"score", 1000 + i}}, players.back().accessToken).status, 200);
    }
    svc.Clock().Set(UtcMillis(2024, 5, 13, 0, 5));
    pqxx::connection holder(svc.Config().database);
    auto hold = std::make_unique<pqxx::work>(holder);
    // ACCESS EXCLUSIVE conflicts with every other lock mode, so both reads and writes of the
    // archive wait until this transaction ends.
    hold->exec("LOCK TABLE leaderboard_archive IN ACCESS EXCLUSIVE MODE");

    // The restart runs in another thread so that the wait for it can be limited; called directly,
    // a restart that waits for the archive would hang the test.
    auto restarted = std::async(std::launch::async, [&] { svc.Restart(); });
    if (restarted.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the restart waited for the archive";
        // The lock must go before the wait: a restart blocked on it could not finish otherwise,
        // and the future from std::async would block in its destructor as well.
        hold->commit();
        restarted.wait();
        return;
    }
    SignedIn p = players[3];
    // More than two hours have passed since the first sign-ins, so a token for the present time is
    // fetched before the requests.
    p.accessToken = svc.Call("POST", "/v1/auth/refresh", json::object(), p.sessionToken).body["accessToken"];
    HttpReply fresh = svc.Call("POST", kScores, json{{"score", 77}}, p.accessToken);
    EXPECT_EQ(fresh.status, 200) << fresh.body.dump();
    EXPECT_EQ(fresh.body["rank"], 0);
    // One row: the 30 entries of the past week have not reached the archive yet, but they must no
    // longer show in the running week.
    EXPECT_EQ(svc.Call("GET", TierPath("bronze"), {}, p.accessToken).body["results"].size(), 1u);
    EXPECT_EQ(svc.Call("GET", kScores, {}, p.accessToken).body["score"], 77.0);
    hold->commit();

    // Asked straight after the lock is released and without a pause, so the reply itself has to
    // wait for a complete week of 30 entries.
    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, p.accessToken);
    ASSERT_EQ(past.status, 200) << past.body.dump();
    ASSERT_EQ(past.body["results"].size(), 30u);
    for (size_t k = 0; k < 30; ++k) {
        EXPECT_EQ(past.body["results"][k]["rank"], int(k));
        // The scores sent were 1000 to 1029, so the best is 1029 and each rank below it has one
        // less.
        EXPECT_EQ(past.body["results"][k]["score"], 1029.0 - double(k));
    }
}

TEST(LeaderboardConfig, TierCutOffsComeFromTheConfiguration) {
    // With these cut-offs 600 lies between diamond at 500 and champion at 1000. Under the cut-offs
    // the other tests use it would be bronze, so the answer shows which table was applied.
    ServiceHarness svc(StoreKind::Sqlite, [](ServiceConfig& c) {
        c.tiers = {{"champion", 1000}, {"diamond", 500}, {"gold", 100}, {"silver", 10}, {"bronze", 0}};
    });
    SignedIn p = svc.NewPlayer();
    HttpReply r = svc.Call("POST", kScores, json{{"score", 600}}, p.accessToken);
    EXPECT_EQ(r.body["tierId"], "diamond");
    Service bad;
    ServiceConfig rising;
    rising.database = "sqlite::memory:";
    // Cut-offs have to fall from the first tier to the last. Here 500 follows 10, so Start must
    // throw instead of running with tiers that no score could be placed in properly.
    rising.tiers = {{"champion", 10}, {"diamond", 500}, {"bronze", 0}};
    EXPECT_THROW(bad.Start(rising), std::invalid_argument);
}

} // namespace
} // namespace Tolvan::Cloud::Testing
