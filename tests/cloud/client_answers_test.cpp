// The game's clients against a stand-in service on loopback that answers partly malformed or too
// late: a sign-in, a leaderboard page, an entry or the saved items that are only partly what was
// asked for give a failed result (or leave out exactly the faulty part), never a half-read success
// and never a crash; an answer slower than the client's time-out is a failure, and the next call
// works.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cloud_test_support.h"
#include "platform/main_thread.h"
#include "platform/services/cloud_save_client.h"
#include "platform/services/identity_client.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;
using namespace Tolvan::Platform::Services;
using Tolvan::Platform::MainThread;
using json = nlohmann::ordered_json;

// Runs the sign-in, leaderboard and save clients over real HTTP against StandIn, a server in this
// process whose answers the tests set by route name. A test sets a body and starts a call through
// the fixture, and Await pumps the main-thread queue until the callback has delivered a result.
// The server answers on threads of its own, so the bodies, the last submitted score and the hold
// are shared under mutexes. The leaderboard and save tests sign in first, and Connect replaces the
// clients, so a sign-in has to follow it.
constexpr const char* kSignedIn = R"({"playerId":"p-1","accessToken":"access-1","expiresIn":3600})";
constexpr const char* kPagePath = R"(/v1/leaderboards/high_score/tiers/gold/scores)";
constexpr const char* kEntryPath = R"(/v1/leaderboards/high_score/scores/player)";

// A stand-in service: each route answers what the test sets, with status 200.
class StandIn {
public:
    // Routes and the first answer are set before the server thread starts, so no request can come
    // in ahead of them. The port is known once bind_to_any_port returns, which lets Url be used
    // right after construction.
    StandIn() {
        auto answer = [this](const char* route) {
            return [this, route](const httplib::Request&, httplib::Response& res) {
                std::function<void()> hold;
                std::string body;
                {
                    // Body and hold are copied under the lock, and the wait happens after it is
                    // let go. Waiting with _mutex held would block Release, which needs it to end
                    // the wait. The copy also fixes the answer when the request arrives: a later
                    // Set does not change it.
                    std::lock_guard lock(_mutex);
                    body = _answers[route];
                    hold = _hold;
                }
                if (hold) hold();
                res.set_content(body, "application/json");
            };
        };
        _server.Post("/v1/auth/anonymous", answer("signIn"));
        _server.Get(kPagePath, answer("page"));
        _server.Get(kEntryPath, answer("entry"));
        // A score's submit answers the entry and keeps the body it was sent.
        _server.Post(kEntryPath, [this, entry = answer("entry")](const httplib::Request& req, httplib::Response& res) {
            {
                // The block ends before entry runs, because entry locks _mutex again and a
                // std::mutex cannot be locked twice by one thread.
                std::lock_guard lock(_mutex);
                _submitted = req.body;
            }
            entry(req, res);
        });
        _server.Get("/v1/save/items", answer("items"));
        Set("signIn", kSignedIn);
        _port = _server.bind_to_any_port("127.0.0.1");
        _thread = std::thread([this] { _server.listen_after_bind(); });
        // Bound already: connections queue until it listens, so no wait is needed for readiness.
    }
    ~StandIn() {
        // Comes first: a handler still waiting in the hold would keep the server from finishing,
        // and join would never return.
        Release();
        _server.stop();
        _thread.join();
    }
    void Set(const std::string& route, std::string body) {
        std::lock_guard lock(_mutex);
        _answers[route] = std::move(body);
    }
    // Every answer waits until Release: slower than any time-out, without a clock in the test.
    void Hold() {
        std::lock_guard lock(_mutex);
        _released = false;
        // The wait tests _released, so a handler that gets here after Release goes straight on
        // instead of missing the wake-up.
        _hold = [this] {
            std::unique_lock held(_holdMutex);
            _holdChanged.wait(held, [this] { return _released; });
        };
    }
    // Clears the hold first, so new requests are answered at once, then wakes the handlers already
    // waiting. The two mutexes are taken one after the other, never together. Calling it with
    // nothing held does no harm, as the destructor does after most tests.
    void Release() {
        {
            std::lock_guard lock(_mutex);
            _hold = nullptr;
        }
        std::lock_guard held(_holdMutex);
        _released = true;
        _holdChanged.notify_all();
    }
    std::string Submitted() {
        std::lock_guard lock(_mutex);
        return _submitted;
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }

private:
    httplib::Server _server;
    std::thread _thread;
    int _port = 0;
    std::mutex _mutex;
    std::map<std::string, std::string> _answers;
    std::string _submitted;
    std::function<void()> _hold;
    std::mutex _holdMutex;
    std::condition_variable _holdChanged;
    bool _released = true;
};

// Turns a callback call into a plain return value. T has to be named by the caller, since it
// cannot be deduced from the lambda passed as start.
template <class T, class Start>
ServiceResult<T> Await(Start start) {
    std::optional<ServiceResult<T>> result;
    start([&](const ServiceResult<T>& r) { result = r; });
    // A limit for a callback that never comes, well above the 2 second connect and 5 second read
    // time-outs, so an ordinary time-out still arrives as a result.
    const auto guard = std::chrono::steady_clock::now() + 30s;
    while (!result && std::chrono::steady_clock::now() < guard) {
        // No game loop runs in this test, so the waiting thread runs the queued main-thread work
        // itself.
        MainThread::RunPending();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(result.has_value()) << "the callback never ran";
    return result.value_or(ServiceResult<T>{});
}

struct ClientAnswers : ::testing::Test {
    // Declared first and so destroyed last: the clients and their connection are gone before the
    // server stops.
    StandIn service;
    std::shared_ptr<ServiceConnection> connection;
    std::unique_ptr<IdentityClient> identity;
    std::unique_ptr<LeaderboardClient> leaderboard;
    std::unique_ptr<CloudSaveClient> save;

    void SetUp() override {
        // Comes before any client is made, so callbacks queued by an earlier test do not run in
        // this one.
        MainThread::Clear();
        Connect(5000ms);
    }
    // Builds a new connection and hands the same one to all three clients. SetUp uses a 5 second
    // read time-out; the slow-answer test calls this again with a short one.
    void Connect(std::chrono::milliseconds readTimeout) {
        ServiceConnectionOptions options;
        options.baseUrl = service.Url();
        options.connectTimeout = 2000ms;
        options.readTimeout = readTimeout;
        connection = std::make_shared<ServiceConnection>(options);
        identity = std::make_unique<IdentityClient>(connection);
        leaderboard = std::make_unique<LeaderboardClient>(connection);
        save = std::make_unique<CloudSaveClient>(connection);
        Await<Nothing>([&](auto cb) { identity->Initialize(cb); });
    }
    ServiceResult<std::string> SignIn() {
        return Await<std::string>([&](auto cb) { identity->SignInAnonymously(cb); });
    }
    ServiceResult<LeaderboardPage> Page() {
        // The leaderboard and tier named here must agree with kPagePath, the one page route the
        // server knows.
        return Await<LeaderboardPage>([&](auto cb) { leaderboard->GetScoresByTier("high_score", "gold", 0, 50, cb); });
    }
    ServiceResult<LeaderboardEntry> Entry() {
        return Await<LeaderboardEntry>([&](auto cb) { leaderboard->GetPlayerScore("high_score", false, cb); });
    }
    ServiceResult<std::map<std::string, json>> Items() {
        return Await<std::map<std::string, json>>([&](auto cb) { save->LoadAsync({"playerData", "settings"}, cb); });
    }
};

// The fields go in after a comma, so they must not be empty or start with one. Passing
// "rank":1,"score":900 gives an object with playerId, playerName, tierId, rank and score.
std::string EntryJson(const std::string& fields) {
    return R"({"playerId":"p-2","playerName":"Ann","tierId":"gold",)" + fields + "}";
}

TEST_F(ClientAnswers, ASignInAnswerWithoutItsTokenOrWithAMalformedSessionSignsNobodyIn) {
    struct Case {
        const char* name;
        std::string body;
    };
    // These are raw strings, so the \n in the malformed session reaches the client as a JSON
    // escape and becomes a line break only when parsed.
    const Case cases[] = {
        {"no access token", R"({"playerId":"p-1","expiresIn":3600})"},
        {"no player", R"({"accessToken":"access-1","expiresIn":3600})"},
        {"token not text", R"({"playerId":"p-1","accessToken":17})"},
        {"malformed session", R"({"playerId":"p-1","accessToken":"access-1","sessionToken":"x y\n"})"},
        {"not JSON", "<html>ok</html>"},
        {"cut short", R"({"playerId":"p-1","accessTo)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.Set("signIn", c.body);
        const auto result = SignIn();
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.error.code, ServiceErrorCodes::kBadAnswer);
        // Checked after each case on the same client, so a player id or token kept from a refused
        // answer would show up here.
        EXPECT_FALSE(identity->IsSignedIn());
    }
    service.Set("signIn", kSignedIn);
    ASSERT_TRUE(SignIn().Ok()) << "a well-formed answer still signs in";
    EXPECT_TRUE(identity->IsSignedIn());
}

TEST_F(ClientAnswers, ALeaderboardPageWithOneFaultyEntryIsRefusedWholeAndAWellFormedOneIsReadInFull) {
    ASSERT_TRUE(SignIn().Ok());
    const std::string good = EntryJson(R"("rank":1,"score":900)");
    struct Case {
        const char* name;
        std::string body;
    };
    // The first four put a good entry beside a broken one: dropping the broken entry and returning
    // the rest would fail the test. Saved items are treated the other way, one by one.
    const Case faulty[] = {
        {"score as text", R"({"results":[)" + good + "," + EntryJson(R"("rank":2,"score":"800")") + "]}"},
        {"no rank", R"({"results":[)" + good + "," + EntryJson(R"("score":800)") + "]}"},
        {"rank not whole", R"({"results":[)" + good + "," + EntryJson(R"("rank":2.5,"score":800)") + "]}"},
        {"entry not an object", R"({"results":[)" + good + R"(,42]})"},
        {"results not a list", R"({"results":{"0":)" + good + "}}"},
        {"no results", R"({"leaderboardId":"high_score"})"},
        {"cut short", R"({"results":[)" + good},
    };
    for (const Case& c : faulty) {
        SCOPED_TRACE(c.name);
        service.Set("page", c.body);
        const auto result = Page();
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.error.code, ServiceErrorCodes::kBadAnswer);
    }
    // A field the client does not know must not spoil the page, and a score may have a fraction.
    service.Set("page", R"({"leaderboardId":"high_score","tierId":"gold","offset":0,"limit":50,"results":[)" + good + "," +
                            EntryJson(R"("rank":2,"score":800.5,"unknownField":true)") + "]}");
    const auto page = Page();
    ASSERT_TRUE(page.Ok()) << page.error.ToString();
    // Fatal, because the lines below index the second entry.
    ASSERT_EQ(page.value->results.size(), 2u);
    EXPECT_EQ(page.value->results[1].rank, 2);
    EXPECT_DOUBLE_EQ(page.value->results[1].score, 800.5);
    EXPECT_EQ(page.value->results[1].playerName, "Ann");
    EXPECT_EQ(page.value->tierId, "gold");
}

TEST_F(ClientAnswers, APlayersEntryIsReadOnlyWhenItsRequiredFieldsAreThereAndItsRankIsHeldInRange) {
    ASSERT_TRUE(SignIn().Ok());
    struct Case {
        const char* name;
        std::string body;
        bool ok;
        int rank;
    };
    // A rank outside the range of int is held at its ends rather than refused: -4 becomes 0 and
    // 99999999999 becomes 2147483647. A name of the wrong type is tolerated, while a missing
    // player id or a null score is not. The rank in the failing cases is never read.
    const Case cases[] = {
        {"whole", EntryJson(R"("rank":3,"score":120)"), true, 3},
        {"negative rank", EntryJson(R"("rank":-4,"score":120)"), true, 0},
        {"huge rank", EntryJson(R"("rank":99999999999,"score":120)"), true, 2147483647},
        {"name not text", R"({"playerId":"p-2","playerName":7,"rank":3,"score":120})", true, 3},
        {"no player id", R"({"rank":3,"score":120})", false, 0},
        {"score null", EntryJson(R"("rank":3,"score":null)"), false, 0},
        {"a list", "[" + EntryJson(R"("rank":3,"score":120)") + "]", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.Set("entry", c.body);
        const auto result = Entry();
        // Fatal, so value is read only from a result that succeeded.
        ASSERT_EQ(result.Ok(), c.ok) << result.error.ToString();
        if (c.ok) {
            EXPECT_EQ(result.value->rank, c.rank);
            EXPECT_EQ(result.value->score, 120);
        } else {
            EXPECT_EQ(result.error.code, ServiceErrorCodes::kBadAnswer);
        }
    }
}

TEST_F(ClientAnswers, AScoreGoesWithItsRunsReplayInTheSameRequest) {
    ASSERT_TRUE(SignIn().Ok());
    service.Set("entry", EntryJson(R"("rank":3,"score":120)"));
    struct Case {
        const char* name;
        std::optional<std::string> replay;
        json body;
    };
    // The explicit length 7 keeps the final zero byte, where a plain literal would stop after six.
    // In base64 the seven bytes are VFZSUAH/AA==, with the padding and the slash of the standard
    // alphabet.
    const Case cases[] = {
        {"with a replay", std::string("TVRP\x01\xff\x00", 7), json{{"score", 120.5}, {"replay", "VFZSUAH/AA=="}}},
        {"without one", std::nullopt, json{{"score", 120.5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = Await<LeaderboardEntry>(
            [&](auto cb) { leaderboard->AddPlayerScore("high_score", 120.5, cb, std::nullopt, c.replay); });
        ASSERT_TRUE(result.Ok()) << result.error.ToString();
        // The handler stores the body before it answers, so it is there once Await returns. Whole
        // objects are compared: without a replay the key must be absent, not null.
        EXPECT_EQ(json::parse(service.Submitted()), c.body);
    }
}

TEST_F(ClientAnswers, SavedItemsThatArePartlyMalformedGiveTheWellFormedOnesOnly) {
    ASSERT_TRUE(SignIn().Ok());
    // settings is an object without a value and extra is no object at all; both are left out and
    // the call still succeeds.
    service.Set("items", R"({"items":{"playerData":{"value":{"coins":5}},"settings":{"noValue":1},"extra":7}})");
    const auto partly = Items();
    ASSERT_TRUE(partly.Ok()) << partly.error.ToString();
    ASSERT_EQ(partly.value->size(), 1u) << "only the item that has a value";
    EXPECT_EQ(partly.value->at("playerData"), json({{"coins", 5}}));
    // Here the fault is in the frame around the items, a list, a missing key, a cut or a null, so
    // there is nothing to pick from and the whole call fails.
    for (const std::string& body : {std::string(R"({"items":[1,2]})"), std::string(R"({"values":{}})"),
                                    std::string(R"({"items":{"playerData":{"value":)"), std::string("null")}) {
        SCOPED_TRACE(body);
        service.Set("items", body);
        const auto result = Items();
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.error.code, ServiceErrorCodes::kBadAnswer);
    }
}

// The stand-in holds its answer until the client has given up: slower than the time-out by
// construction, with no clock in the test. The late answer changes nothing, and the next call works.
TEST_F(ClientAnswers, AnAnswerSlowerThanTheReadTimeOutIsAFailureAndTheNextCallWorks) {
    // Signing in comes after this, as the clients are new, and before Hold, which would delay the
    // sign-in answer as well.
    Connect(300ms);
    ASSERT_TRUE(SignIn().Ok());
    service.Set("page", R"({"results":[]})");
    service.Hold();
    const auto late = Page();
    // Released only after Page has returned, so the client has given up by then, and before the
    // next call, which would otherwise wait too.
    service.Release();
    EXPECT_FALSE(late.Ok());
    // Not kBadAnswer: no answer arrived to be judged, and so there is no HTTP status either and it
    // stays 0.
    EXPECT_EQ(late.error.code, ServiceErrorCodes::kRequestFailed);
    EXPECT_EQ(late.error.status, 0);
    EXPECT_TRUE(identity->IsSignedIn()) << "a time-out is no sign-out";
    const auto next = Page();
    ASSERT_TRUE(next.Ok()) << next.error.ToString();
    EXPECT_TRUE(next.value->results.empty());
}

} // namespace
} // namespace Tolvan::Cloud::Testing
