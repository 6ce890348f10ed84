// The game's clients against a real service on loopback: answers arrive on the main thread through
// MainThread::RunPending, and a missing or silent service gives a failed result, never a hang.
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "cloud_test_support.h"
#include "platform/main_thread.h"
#include "platform/services/cloud_save_client.h"
#include "platform/services/google_sign_in.h"
#include "platform/services/identity_client.h"
#include "platform/services/leaderboard_client.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;
using namespace Tolvan::Platform::Services;
using Tolvan::Platform::MainThread;

// Runs the main thread's queue until `done` holds; false when the guard ran out (a hang).
template <class Pred>
bool PumpUntil(Pred done, std::chrono::seconds guard = 30s) {
    // The deadline uses the steady clock, so a change of the system time during a run can neither
    // cut the wait short nor stretch it.
    const auto deadline = std::chrono::steady_clock::now() + guard;
    // `done` is tested before the deadline and before each pump, so a condition that already holds
    // returns true at once, and a result delivered by the last pump still counts even if the guard
    // ran out meanwhile.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Pending callbacks run inside this call, on the thread that called PumpUntil. That is
        // what makes the test's own thread the main thread for the thread id checks below.
        MainThread::RunPending();
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Calls `start` with a callback that captures the result; pumps until it came.
template <class T, class Start>
T Await(Start start) {
    // An optional keeps "no answer yet" apart from an answer that happens to equal a default T.
    std::optional<T> result;
    start([&](const T& r) { result = r; });
    EXPECT_TRUE(PumpUntil([&] { return result.has_value(); })) << "the callback never ran";
    // A timeout is recorded by the EXPECT above but does not end the test. The caller then gets a
    // default T, so T must be default constructible and the caller's own checks still run.
    return result.value_or(T{});
}

// One device: its connection to the service, its files and its clients.
struct Device {
    // The clients share one connection, so a sign-in through `identity` also serves `save` and
    // `leaderboard`. Both files lie in `dir`: a second Device on the same directory acts as the
    // next launch of the same phone, and a different directory acts as another phone.
    Device(const std::string& baseUrl, const std::filesystem::path& dir,
           std::chrono::milliseconds readTimeout = 5000ms) {
        ServiceConnectionOptions options;
        options.baseUrl = baseUrl;
        options.sessionFile = (dir / "session.json").string();
        options.connectTimeout = 2000ms;
        options.readTimeout = readTimeout;
        connection = std::make_shared<ServiceConnection>(options);
        identity = std::make_unique<IdentityClient>(connection);
        save = std::make_unique<CloudSaveClient>(connection);
        leaderboard = std::make_unique<LeaderboardClient>(connection);
        google = std::make_unique<GoogleSignIn>(connection, (dir / "google-account.json").string());
        google->SetConfiguration({kDevWebClientId, true, false});
        // Waits until initialization has answered, so a test can sign in straight after
        // construction. The result is dropped on purpose of no check here: the offline tests build
        // a Device with no working service and go on from there.
        Await<ServiceResult<Nothing>>([&](auto cb) { identity->Initialize(cb); });
    }
    ServiceResult<std::string> SignInAnonymously() {
        return Await<ServiceResult<std::string>>([&](auto cb) { identity->SignInAnonymously(cb); });
    }
    // Plays the user's part in the account dialog: an account means it was picked, nullopt means
    // the dialog was dismissed. The chooser holds its own copy of `choice`, so it does not depend
    // on this call's parameter.
    GoogleSignInAnswer GoogleDialog(std::optional<GoogleAccount> choice) {
        google->SetAccountChooser([choice] { return choice; });
        return Await<GoogleSignInAnswer>([&](auto cb) { google->SignIn(cb); });
    }

    // Declared first and so destroyed last: the clients below are gone before the Device lets go
    // of its connection.
    std::shared_ptr<ServiceConnection> connection;
    std::unique_ptr<IdentityClient> identity;
    std::unique_ptr<CloudSaveClient> save;
    std::unique_ptr<LeaderboardClient> leaderboard;
    std::unique_ptr<GoogleSignIn> google;
};

// Each test gets a new fixture, hence its own service and two empty phone directories. Devices are
// locals of the test body, so they are destroyed while the service still exists.
class ServiceClientsTest : public ::testing::Test {
protected:
    // The queue is reached through static calls and outlives a single test. Callbacks left over
    // from an earlier test would otherwise run here, with references to locals that are gone.
    void SetUp() override { MainThread::Clear(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(svc.Port()); }

    ServiceHarness svc{StoreKind::Sqlite};
    TempDir phoneA, phoneB;
};

TEST_F(ServiceClientsTest, AnonymousSignInResumesTheDeviceSessionOnTheMainThread) {
    std::string firstPlayer;
    {
        // The block destroys this Device before the next one opens the same directory, so what
        // carries over on this side is what was written to the files.
        Device device(Url(), phoneA.Path());
        int signedIn = 0;
        device.identity->OnSignedIn([&] { ++signedIn; });
        std::thread::id ranOn;
        auto result = Await<ServiceResult<std::string>>([&](auto cb) {
            // `cb` is copied because it is a parameter of the outer lambda, which has returned by
            // the time the answer comes. `ranOn` can be held by reference since Await keeps this
            // frame alive meanwhile.
            device.identity->SignInAnonymously([&, cb](const ServiceResult<std::string>& r) {
                ranOn = std::this_thread::get_id();
                cb(r);
            });
        });
        ASSERT_TRUE(result.Ok()) << result.error.ToString();
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        EXPECT_EQ(signedIn, 1);
        EXPECT_TRUE(device.identity->IsSignedIn());
        EXPECT_EQ(device.identity->PlayerId(), *result.value);
        EXPECT_TRUE(device.identity->SessionTokenExists());
        firstPlayer = *result.value;
    }
    // The next launch on the same device.
    Device again(Url(), phoneA.Path());
    auto resumed = again.SignInAnonymously();
    ASSERT_TRUE(resumed.Ok());
    EXPECT_EQ(*resumed.value, firstPlayer);
    // Another device is another player.
    Device other(Url(), phoneB.Path());
    EXPECT_NE(*other.SignInAnonymously().value, firstPlayer);
}

TEST_F(ServiceClientsTest, GoogleSignInStandIn) {
    Device device(Url(), phoneA.Path());
    // No account has been chosen on this device yet, so the silent path must fail and ask for the
    // dialog instead of picking an account.
    auto silent = Await<GoogleSignInAnswer>([&](auto cb) { device.google->SignInSilently(cb); });
    ASSERT_EQ(silent.kind, GoogleSignInAnswer::Kind::Failure);
    EXPECT_EQ(silent.errors.at(0).statusName, "SIGN_IN_REQUIRED");

    EXPECT_EQ(device.GoogleDialog(std::nullopt).kind, GoogleSignInAnswer::Kind::Canceled);

    auto chosen = device.GoogleDialog(GoogleAccount{"jane@example.com", "Jane Q Public"});
    ASSERT_EQ(chosen.kind, GoogleSignInAnswer::Kind::Success) << chosen.errors.size();
    EXPECT_EQ(chosen.user.displayName, "Jane Q Public");
    EXPECT_FALSE(chosen.user.idToken.empty());

    // The successful dialog was remembered, so the same silent call that failed at the start now
    // succeeds; SignOut below makes it fail again.
    auto again = Await<GoogleSignInAnswer>([&](auto cb) { device.google->SignInSilently(cb); });
    ASSERT_EQ(again.kind, GoogleSignInAnswer::Kind::Success);
    EXPECT_EQ(again.user.account, "jane@example.com");

    device.google->SignOut();
    auto afterSignOut = Await<GoogleSignInAnswer>([&](auto cb) { device.google->SignInSilently(cb); });
    EXPECT_EQ(afterSignOut.kind, GoogleSignInAnswer::Kind::Failure);

    // Comes last because it spoils the configuration for the rest of the test. An account is
    // offered all the same, so the failure is due to the empty client id and not to a cancelled
    // dialog.
    device.google->Configuration().webClientId.clear();
    auto misconfigured = device.GoogleDialog(GoogleAccount{"jane@example.com", "Jane"});
    ASSERT_EQ(misconfigured.kind, GoogleSignInAnswer::Kind::Failure);
    EXPECT_EQ(misconfigured.errors.at(0).statusName, "DEVELOPER_ERROR");
}

// Device A links a Google account to its anonymous player, then device B tries the same account
// and is refused. B instead drops its own player and signs in with Google, which must lead to A's
// player.
TEST_F(ServiceClientsTest, LinkConflictAndSwitchToTheLinkedPlayer) {
    Device a(Url(), phoneA.Path());
    Device b(Url(), phoneB.Path());
    const std::string playerA = *a.SignInAnonymously().value;
    const std::string playerB = *b.SignInAnonymously().value;

    auto alice = a.GoogleDialog(GoogleAccount{"alice@example.com", "Alice Smith"});
    ASSERT_EQ(alice.kind, GoogleSignInAnswer::Kind::Success);
    auto link = Await<ServiceResult<json>>([&](auto cb) { a.identity->LinkWithGoogle(alice.user.idToken, cb); });
    ASSERT_TRUE(link.Ok()) << link.error.ToString();
    auto name = Await<ServiceResult<std::string>>([&](auto cb) { a.identity->UpdatePlayerName("Alice Smith", cb); });
    // The space typed by the player comes back as '&': "Alice Smith" becomes "Alice&Smith", both
    // in the answer and in the client's PlayerName(). value_or turns a failed call into a plain
    // mismatch instead of a dereference of an empty optional.
    EXPECT_EQ(name.value.value_or(""), "Alice&Smith");
    EXPECT_EQ(a.identity->PlayerName(), "Alice&Smith");
    auto info = Await<ServiceResult<json>>([&](auto cb) { a.identity->GetPlayerInfo(cb); });
    EXPECT_TRUE((*info.value)["googleId"].is_string());

    auto onB = b.GoogleDialog(GoogleAccount{"alice@example.com", "Alice Smith"});
    auto conflict = Await<ServiceResult<json>>([&](auto cb) { b.identity->LinkWithGoogle(onB.user.idToken, cb); });
    ASSERT_FALSE(conflict.Ok());
    EXPECT_EQ(conflict.error.code, ServiceErrorCodes::kAccountAlreadyLinked);

    // "Log in instead" on B: sign out, forget the session, sign in with the Google account.
    int signedOut = 0;
    b.identity->OnSignedOut([&] { ++signedOut; });
    b.identity->SignOut();
    b.identity->ClearSessionToken();
    EXPECT_FALSE(b.identity->SessionTokenExists());
    // Uses the very token whose link was refused, so a refused link must not use the token up.
    auto switched =
        Await<ServiceResult<std::string>>([&](auto cb) { b.identity->SignInWithGoogle(onB.user.idToken, cb); });
    ASSERT_TRUE(switched.Ok());
    EXPECT_EQ(*switched.value, playerA);
    EXPECT_EQ(signedOut, 1);
    // Without this the switch would prove nothing, since B might have had A's player from the
    // start.
    EXPECT_NE(playerA, playerB);

    Device bLater(Url(), phoneB.Path());
    // SignInAnonymously resumes the stored session whatever way it was begun, so it yields playerA
    // and not a new anonymous player.
    EXPECT_EQ(*bLater.SignInAnonymously().value, playerA) << "the next launch resumes the Google player";
}

TEST_F(ServiceClientsTest, CloudSaveAndLeaderboardThroughTheClients) {
    Device device(Url(), phoneA.Path());
    ASSERT_TRUE(device.SignInAnonymously().Ok());

    // The keys are deliberately out of alphabetical order ("z_bike" before "a_bike") and two
    // values are whole-number doubles. The text comparison below fails if members get sorted or if
    // 12.0 comes back as 12.
    const std::string record = R"({"age":50,"highScore":0.0,"coinCount":12.0,"bikes":{"z_bike":1,"a_bike":0}})";
    auto saved = Await<ServiceResult<Nothing>>(
        [&](auto cb) { device.save->SaveAsync({{"playerData", json::parse(record)}}, cb); });
    ASSERT_TRUE(saved.Ok()) << saved.error.ToString();
    auto loaded = Await<ServiceResult<std::map<std::string, json>>>(
        [&](auto cb) { device.save->LoadAsync({"playerData", "missing"}, cb); });
    ASSERT_TRUE(loaded.Ok());
    // Two keys were asked for and one exists: an unknown key is left out of the map and does not
    // fail the load.
    ASSERT_EQ(loaded.value->size(), 1u);
    EXPECT_EQ(loaded.value->at("playerData").dump(), record) << "member order survives the round trip";

    auto none = Await<ServiceResult<LeaderboardEntry>>(
        [&](auto cb) { device.leaderboard->GetPlayerScore("high_score", true, cb); });
    EXPECT_EQ(none.error.code, ServiceErrorCodes::kEntryNotFound);
    auto entry = Await<ServiceResult<LeaderboardEntry>>(
        [&](auto cb) { device.leaderboard->AddPlayerScore("high_score", 9001.5, cb); });
    ASSERT_TRUE(entry.Ok()) << entry.error.ToString();
    EXPECT_EQ(entry.value->score, 9001.5);
    EXPECT_EQ(entry.value->tierId, "gold");
    // Ranks count from 0, so the sole entry has rank 0.
    EXPECT_EQ(entry.value->rank, 0);
    EXPECT_EQ(entry.value->playerId, device.identity->PlayerId());
    auto page = Await<ServiceResult<LeaderboardPage>>(
        [&](auto cb) { device.leaderboard->GetScoresByTier("high_score", "gold", 0, 50, cb); });
    ASSERT_TRUE(page.Ok());
    ASSERT_EQ(page.value->results.size(), 1u);
    EXPECT_EQ(page.value->results[0].playerId, entry.value->playerId);
    // 50 results were accepted just above, and 51 is refused with status 400, which pins the page
    // limit from both sides.
    auto tooMany = Await<ServiceResult<LeaderboardPage>>(
        [&](auto cb) { device.leaderboard->GetScoresByTier("high_score", "gold", 0, 51, cb); });
    EXPECT_EQ(tooMany.error.status, 400);
}

TEST_F(ServiceClientsTest, AnExpiredAccessTokenIsRefreshedWithoutTheCaller) {
    Device device(Url(), phoneA.Path());
    ASSERT_TRUE(device.SignInAnonymously().Ok());
    const std::string before = device.identity->AccessToken();
    // Moves the harness clock one minute past the token's lifetime, without any real waiting. The
    // load below must succeed at the first call and leave a different access token behind, so the
    // client renewed it on its own.
    svc.Clock().Advance(svc.Config().accessTokenLifetime + 1min);
    auto loaded =
        Await<ServiceResult<std::map<std::string, json>>>([&](auto cb) { device.save->LoadAsync({"playerData"}, cb); });
    EXPECT_TRUE(loaded.Ok()) << loaded.error.ToString();
    EXPECT_NE(device.identity->AccessToken(), before);
}

TEST_F(ServiceClientsTest, ADeviceWhoseSessionEndedStartsOverAsANewPlayer) {
    std::string oldPlayer;
    {
        Device device(Url(), phoneA.Path());
        oldPlayer = *device.SignInAnonymously().value;
    }
    svc.Clock().Advance(svc.Config().sessionIdleLifetime + 24h);
    Device device(Url(), phoneA.Path());
    int expired = 0;
    // Registered before the sign-in, because the expiry is found during that call. The caller sees
    // a success with a new player id; this event is what tells it that the old session was lost.
    device.identity->OnExpired([&] { ++expired; });
    auto result = device.SignInAnonymously();
    ASSERT_TRUE(result.Ok()) << result.error.ToString();
    EXPECT_NE(*result.value, oldPlayer);
    EXPECT_EQ(expired, 1);
}

// A port where nothing listens.
int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which lets the kernel pick a free one; getsockname
    // then reads it back. Once the socket is closed, a connection to that port is refused.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST(ServiceClientsOffline, NoServiceMeansAFailedResultOnTheMainThread) {
    MainThread::Clear();
    TempDir dir;
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the Device is built. With a remembered account the silent sign-in gets as far as the
        // network and fails with NETWORK_ERROR instead of SIGN_IN_REQUIRED.
        std::ofstream(dir.Path() / "google-account.json") << R"({"account":"jane@example.com","displayName":"Jane"})";
    }
    Device device("http://127.0.0.1:" + std::to_string(FreePort()), dir.Path());
    std::vector<ServiceError> failures;
    device.identity->OnSignInFailed([&](const ServiceError& e) { failures.push_back(e); });
    std::thread::id ranOn;
    auto result = Await<ServiceResult<std::string>>([&](auto cb) {
        device.identity->SignInAnonymously([&, cb](const ServiceResult<std::string>& r) {
            ranOn = std::this_thread::get_id();
            cb(r);
        });
    });
    EXPECT_FALSE(result.Ok());
    // Status 0 means that no HTTP answer arrived at all, unlike the 400 of a refused request.
    EXPECT_EQ(result.error.status, 0);
    EXPECT_EQ(result.error.code, ServiceErrorCodes::kRequestFailed);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_FALSE(device.identity->IsSignedIn());

    auto load = Await<ServiceResult<std::map<std::string, json>>>(
        [&](auto cb) { device.save->LoadAsync({"playerData"}, cb); });
    // The missing sign-in is what gets reported here, not the unreachable service.
    EXPECT_EQ(load.error.code, ServiceErrorCodes::kNotSignedIn);
    auto google = Await<GoogleSignInAnswer>([&](auto cb) { device.google->SignInSilently(cb); });
    ASSERT_EQ(google.kind, GoogleSignInAnswer::Kind::Failure);
    EXPECT_EQ(google.errors.at(0).statusName, "NETWORK_ERROR");
}

TEST(ServiceClientsOffline, AServiceThatNeverAnswersTimesOut) {
    MainThread::Clear();
    // Accepts connections (the kernel does) and never says a word.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Asserted, because without a listening socket the connection would be refused and give the
    // same kRequestFailed, and the test would pass without a timeout.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 16), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    TempDir dir;
    {
        // The connection itself succeeds, so it is the read timeout that ends a request; 300 ms
        // stays far below the 30 s guard of PumpUntil.
        Device device("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)), dir.Path(), 300ms);
        auto result = device.SignInAnonymously();
        EXPECT_FALSE(result.Ok());
        EXPECT_EQ(result.error.code, ServiceErrorCodes::kRequestFailed);
    }
    ::close(fd);
}

TEST(ServiceClientsOffline, NoCallbackRunsAfterItsClientIsGone) {
    MainThread::Clear();
    ServiceHarness svc(StoreKind::Sqlite);
    TempDir dir;
    bool called = false;
    {
        Device device("http://127.0.0.1:" + std::to_string(svc.Port()), dir.Path());
        // Started without Await, so nothing pumps the queue between this call and the end of the
        // block, where the Device is destroyed. The single pump afterwards would run the callback
        // if it were still deliverable.
        device.identity->SignInAnonymously([&](const ServiceResult<std::string>&) { called = true; });
    }
    MainThread::RunPending();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace Tolvan::Cloud::Testing
