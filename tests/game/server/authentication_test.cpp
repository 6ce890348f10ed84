// Signing in at start-up against the embedded service on loopback: a new player, a returning player,
// no connection and no online services at all; linking, unlinking and switching Google accounts, the
// link conflict, and that no token ever reaches the log.
#include "game/server/online_test_support.h"

#include "game/server/leaderboard/leaderboard_rows.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using Platform::Services::GoogleSignInAnswer;
using Platform::Services::ServiceResult;
using json = nlohmann::ordered_json;

// Options for a device whose Google dialog answers with this account. A run without them has its
// dialog cancelled, as a later test relies on.
OnlineOptions WithGoogleAccount(const std::string& account, const std::string& displayName) {
    OnlineOptions o;
    o.googleAccount = account;
    o.googleDisplayName = displayName;
    return o;
}

// The player's Google id as the identity service tells it ("" when none).
std::string LinkedGoogleId(OnlineRun& run) {
    // Stays empty until the answer arrives. Pump keeps the run going until then, because the
    // request completes through a callback.
    std::optional<ServiceResult<json>> info;
    run.Services().Identity()->GetPlayerInfo([&](const ServiceResult<json>& r) { info = r; });
    EXPECT_TRUE(run.Pump([&] { return info.has_value(); }));
    // A failed request gives a text of its own, so a test that expects "" for no link cannot pass
    // by mistake when the question itself failed.
    if (!info || !info->Ok()) return "<failed>";
    const json& id = (*info->value)["googleId"];
    // A googleId that is not text, null for instance, is read as no link.
    return id.is_string() ? id.get<std::string>() : "";
}

TEST(AuthenticationStartUpTest, ANewPlayerSignsInAnonymouslyAndGetsANewRecordAndAnEntryWithScoreZero) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.online);
    ASSERT_TRUE(run.WaitLoaded());
    // The load and the sign-in message are waited for separately, so the checks below do not
    // depend on which comes first.
    ASSERT_TRUE(run.WaitForLog("Sign in anonymously succeeded!"));

    const std::string id = run.PlayerId();
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(run.signInResults, 1);
    EXPECT_EQ(run.loads, 1);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Calling Google Auth SignIn Silently"), 1);
    // The silent Google attempt comes first and fails because this device knows no account; the
    // anonymous sign-in is what brings the player in.
    EXPECT_EQ(CountStartingWith(run.log, "Google Auth SignIn Got Error: SIGN_IN_REQUIRED "), 1);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "PlayerID: " + id), 1);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Player data not found, creating new one"), 1);
    // The 404 is the normal answer for a player without a leaderboard entry and leads to creating
    // one, so the test expects it.
    EXPECT_EQ(CountStartingWith(run.log, "Failed to get player score: entry_not_found (404)"), 1);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Player score not found, creating new one"), 1);
    EXPECT_FALSE(run.log.Contains("Failed to create new score"));
    // The new-player warning comes before the line that creates the entry.
    const auto& lines = run.log.Lines();
    // Gives the first line with the prefix, or the end when there is none. The counts above
    // establish that both lines exist, so comparing the two positions really compares their order.
    auto at = [&](const std::string& prefix) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text.rfind(prefix, 0) == 0; });
    };
    EXPECT_LT(at("Failed to get player score: "), at("Player score not found, creating new one"));

    EXPECT_EQ(run.Record(), PlayerData());
    EXPECT_FALSE(run.loader->HoldsOfflineStandIn());
    ASSERT_TRUE(run.holder->PlayerScore.has_value());
    EXPECT_EQ(run.holder->PlayerScore->playerId, id);
    EXPECT_EQ(run.holder->PlayerScore->score, 0);
    EXPECT_EQ(run.holder->PlayerScore->tierId, "bronze");
}

TEST(AuthenticationStartUpTest, AReturningPlayerIsTheSamePlayerAndGetsTheStoredRecord) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    std::string firstId;
    PlayerData saved;
    {
        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        firstId = run.PlayerId();
        // The record is changed in place and then sent; the changed coin count and bike tell the
        // stored record from a new one on the second start.
        run.Record().coinCount = 250;
        run.Record().bikes["lead_sport"] = 1;
        run.saver->Save();
        // Saving finishes some frames later. Leaving the block without waiting could end the run
        // before the record has been stored.
        ASSERT_TRUE(run.WaitForLog("Saved player data: "));
        // Takes its own deep copy, since the run and the record it holds are gone when the block
        // ends.
        saved = PlayerData(run.Record());
    }
    // A second launch on the same device folder, begun after the first run has been destroyed.
    OnlineRun again(device.Path());
    ASSERT_TRUE(again.WaitLoaded());
    EXPECT_EQ(again.PlayerId(), firstId);
    EXPECT_EQ(again.Record(), saved);
    EXPECT_EQ(again.log.Count(LogLevel::Info, "Loaded player data: " + ToJsonText(saved)), 1);
    EXPECT_EQ(CountStartingWith(again.log, "Loaded player score: {\"playerId\":\"" + firstId + "\""), 1);
    // Both the record and the leaderboard message for new players contain this text, so one check
    // rules out both.
    EXPECT_FALSE(again.log.Contains("creating new one"));
}

// With or without a Google account remembered on the device, a start without a connection logs
// the plug-in's failure and the failed sign-in, raises the hook once and goes on offline.
struct NoConnectionCase {
    const char* name;
    bool rememberedGoogleAccount;
    // The status expected in the plug-in's failure line: without a remembered account a sign-in is
    // required, with one the attempt gets as far as the network and fails there.
    const char* googleStatus;
};

// Lets GoogleTest show a failing parameter by its name instead of its bytes.
void PrintTo(const NoConnectionCase& c, std::ostream* os) { *os << c.name; }

class AuthenticationNoConnectionTest : public ::testing::TestWithParam<NoConnectionCase> {};

TEST_P(AuthenticationNoConnectionTest, StartsOfflineWithANewRecordAndRaisesTheHookOnce) {
    ExpectLoggedErrors expect{"could not be reached"};
    TempFolder device;
    // Has to be written before the run starts, because the silent sign-in looks for the remembered
    // account during start-up.
    if (GetParam().rememberedGoogleAccount) {
        std::ofstream(device.Path() / "google-account.json") << R"({"account":"jane@example.com","displayName":"Jane"})";
    }
    OnlineOptions options;
    // A port on which nothing listens makes each request fail without an HTTP answer, hence the
    // status 0 in the lines expected below.
    options.cloudUrl = "http://127.0.0.1:" + std::to_string(ClosedPort());
    // The last argument keeps the run from starting up by itself, so that Boot can be called with
    // a retry interval of a quarter of a second.
    OnlineRun run(device.Path(), options, false);
    ASSERT_TRUE(run.online);
    run.Boot(/*signInRetrySeconds=*/0.25f);
    ASSERT_TRUE(run.WaitLoaded());
    // Several background retries fail meanwhile; none of them raises the hook again.
    PumpFrames(*run.world, 90);

    // Counted after the retries have run, so a further call of the hook by one of them would show
    // here.
    EXPECT_EQ(run.signInResults, 1);
    EXPECT_EQ(run.loads, 1);
    EXPECT_EQ(CountStartingWith(run.log, std::string("Google Auth SignIn Got Error: ") + GetParam().googleStatus + " "),
              1);
    EXPECT_EQ(CountStartingWith(run.log, "Sign-in failed: request_failed (0)"), 1);
    EXPECT_EQ(CountStartingWith(run.log, "Sign in anonymously failed: request_failed (0)"), 1);
    // A lower bound, because how many retries fit into the pumped frames depends on timing; two
    // are enough to show that they go on after a failure.
    EXPECT_GE(CountStartingWith(run.log, "Sign-in retry failed: request_failed (0)"), 2);
    EXPECT_EQ(CountStartingWith(run.log, "Failed to load playerData: "), 1);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Player data not found, creating new one"), 1);
    // Start-up still tries to create the score entry. That fails as well, which is why the holder
    // has no score below.
    EXPECT_EQ(CountStartingWith(run.log, "Failed to create new score: "), 1);
    EXPECT_FALSE(run.log.Contains("PlayerID: "));

    // Playable offline: the record is a new one and changes in memory; it is not sent anywhere.
    EXPECT_EQ(run.Record(), PlayerData());
    EXPECT_FALSE(run.holder->PlayerScore.has_value());
    EXPECT_TRUE(run.loader->HoldsOfflineStandIn());
    run.Record().coinCount += 40;
    run.saver->Save();
    EXPECT_EQ(run.log.Count(LogLevel::Info,
                            "Saver: Player data is an offline stand-in, not saving until the stored player data is loaded"),
              1);
    // A refused save does not undo the change in memory: a new record's 0 coins plus 40.
    EXPECT_EQ(run.Record().coinCount, 40);
}

// The generated names become part of the test names, where GoogleTest allows no spaces or
// punctuation, so the case names are single words.
INSTANTIATE_TEST_SUITE_P(Cases, AuthenticationNoConnectionTest,
                         ::testing::Values(NoConnectionCase{"NoGoogleAccount", false, "SIGN_IN_REQUIRED"},
                                           NoConnectionCase{"RememberedGoogleAccount", true, "NETWORK_ERROR"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AuthenticationStartUpTest, WithTheOnlineServicesOffTheErrorIsLoggedAndStartUpGoesOn) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError};
    TempFolder device;
    OnlineOptions options;
    options.offline = true;
    OnlineRun run(device.Path(), options);
    EXPECT_FALSE(run.online);
    ASSERT_TRUE(run.WaitLoaded());
    PumpFrames(*run.world, 30);
    EXPECT_EQ(run.log.Count(LogLevel::Error, "Cloud services could not be initialised: the online services are off"), 1);
    // The hook is raised although no sign-in was tried, and one load follows. Start-up thus
    // continues as it does after a failed sign-in.
    EXPECT_EQ(run.signInResults, 1);
    EXPECT_EQ(run.loads, 1);
    // Unlike a lost connection, services that are off stop the sequence before Google is asked at
    // all.
    EXPECT_FALSE(run.log.Contains("Calling Google Auth SignIn"));
    EXPECT_TRUE(run.loader->HoldsOfflineStandIn());
    EXPECT_EQ(run.Record(), PlayerData());
}

TEST(AuthenticationGoogleTest, LinkingStoresTheDisplayNameWithAmpersandsAndUnlinkingSignsGoogleOut) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    std::string playerId;
    {
        OnlineRun run(device.Path(), WithGoogleAccount("jane@example.com", "Jane Q Public"));
        ASSERT_TRUE(run.WaitLoaded());
        playerId = run.PlayerId();
        // The same call links or unlinks depending on the current state. Nothing is linked yet, so
        // this one links; the call in the second run unlinks.
        run.auth->LinkOrUnlinkGoogle();
        ASSERT_TRUE(run.WaitForLog("Link Google successfully."));
        ASSERT_TRUE(run.WaitForLog("Player name updated: "));
        // The line ends without an id because no account is linked at this moment. When unlinking,
        // the same line carries one.
        EXPECT_EQ(run.log.Count(LogLevel::Info, "Google Play Games ID: "), 1);
        EXPECT_EQ(run.log.Count(LogLevel::Info, "Calling Google Auth SignIn"), 1);
        EXPECT_EQ(run.log.Count(LogLevel::Info, "Google Auth SignIn successful. Display Name: Jane Q Public"), 1);
        EXPECT_EQ(run.log.Count(LogLevel::Info, "Player name updated: Jane&Q&Public Jane&Q&Public"), 1);
        // Spaces in the display name are stored as ampersands, and ShownPlayerName turns them back
        // for display.
        EXPECT_EQ(run.Services().Identity()->PlayerName(), "Jane&Q&Public");
        EXPECT_EQ(Server::ShownPlayerName(run.Services().Identity()->PlayerName()), "Jane Q Public");
        EXPECT_FALSE(LinkedGoogleId(run).empty());
    }
    // The next launch: the silent sign-in finds the account, the session brings back the player.
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    EXPECT_EQ(run.PlayerId(), playerId);
    ASSERT_TRUE(run.WaitForLog("Google Auth SignIn successful. Display Name: "));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Google Auth SignIn successful. Display Name: Jane Q Public"), 1);
    // Unlinking is to sign Google out, so the test first makes sure that there is a signed-in user
    // to lose.
    ASSERT_TRUE(run.auth->GoogleUserData().has_value());

    // Read before unlinking, because afterwards the service no longer tells the id that the log
    // line is checked against.
    const std::string googleId = LinkedGoogleId(run);
    ASSERT_FALSE(googleId.empty());
    run.auth->LinkOrUnlinkGoogle();
    ASSERT_TRUE(run.WaitForLog("Unlink Google successfully."));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Google Play Games ID: " + googleId), 1);
    // Both sides are checked: the device has forgotten the account, and the service no longer ties
    // it to the player.
    EXPECT_FALSE(run.Services().Google()->LastAccount().has_value());
    EXPECT_EQ(LinkedGoogleId(run), "");
}

TEST(AuthenticationGoogleTest, ACanceledDialogWithNoEarlierGoogleSignInTriesTheLinkAndLogsTheRejection) {
    ExpectLoggedErrors expect{"Link Google failed"};
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path()); // no account configured: the headless dialog is cancelled
    ASSERT_TRUE(run.WaitLoaded());
    run.auth->LinkOrUnlinkGoogle();
    // Cancelling does not end the flow. The link is still requested, without a token, and the
    // service turns it down.
    ASSERT_TRUE(run.WaitForLog("Link Google failed: "));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Canceled"), 1);
    // A rejection for want of a token is not a conflict, so the hook that offers to switch
    // accounts must stay quiet.
    EXPECT_EQ(run.linkConflicts, 0);
    EXPECT_FALSE(run.auth->HasGoogleToken());
    EXPECT_FALSE(run.log.Contains("Player name updated"));
    EXPECT_EQ(LinkedGoogleId(run), "");
}

#if TOLVAN_TEST_HAS_CLOUD
// Two devices on one shared service: the second links a Google account that the first already has.
TEST(AuthenticationGoogleTest, ALinkConflictIsReportedAndSwitchingSignsInAsTheAccountsPlayer) {
    ExpectLoggedErrors expect{"already linked with another account"};
    // One folder for the service and one per device: the devices share players and links but each
    // has a session of its own, so they start as different players.
    TempFolder service, phoneA, phoneB;
    // Declared before both runs, so it is destroyed after them and the service stays up for as
    // long as either needs it.
    TestService shared(service.Path());
    OnlineOptions options = WithGoogleAccount("jane@example.com", "Jane Q Public");
    options.cloudUrl = shared.Url();

    std::string janesPlayer;
    PlayerData janesRecord;
    {
        OnlineRun a(phoneA.Path(), options);
        ASSERT_TRUE(a.WaitLoaded());
        janesPlayer = a.PlayerId();
        a.Record().gemCount = 7;
        a.saver->Save();
        a.auth->LinkOrUnlinkGoogle();
        ASSERT_TRUE(a.WaitForLog("Link Google successfully."));
        // The save and the link were started together and may finish in either order. Both have to
        // be done before the run ends, or the second device could miss the stored record or the
        // conflict.
        ASSERT_TRUE(a.WaitForLog("Saved player data: "));
        janesRecord = PlayerData(a.Record());
    }

    OnlineRun b(phoneB.Path(), options);
    ASSERT_TRUE(b.WaitLoaded());
    const std::string otherPlayer = b.PlayerId();
    // Without two distinct players there would be no conflict to test.
    ASSERT_NE(otherPlayer, janesPlayer);
    b.auth->LinkOrUnlinkGoogle();
    ASSERT_TRUE(b.Pump([&] { return b.linkConflicts > 0; }));
    // The name is updated separately from the conflict report, so it gets its own wait before the
    // checks.
    ASSERT_TRUE(b.WaitForLog("Player name updated: "));
    EXPECT_EQ(b.linkConflicts, 1);
    EXPECT_EQ(b.log.Count(LogLevel::Error,
                          "This google account is already linked with another account data. Log in instead."),
              1);
    // The current player's name is still set from the Google display name.
    EXPECT_EQ(b.Services().Identity()->PlayerName(), "Jane&Q&Public");

    // "Log in instead": signed out, then in as Jane's player, whose record is loaded.
    b.auth->SwitchToNewCloudAccount();
    // The first load belongs to start-up. Reaching two means that the record has been fetched
    // again after the switch.
    ASSERT_TRUE(b.Pump([&] { return b.loads >= 2; }));
    EXPECT_EQ(b.log.Count(LogLevel::Info, "Sign out succeeded!"), 1);
    EXPECT_EQ(b.log.Count(LogLevel::Info, "Session token cleared!"), 1);
    EXPECT_EQ(b.log.Count(LogLevel::Info, "SignIn with Google is successful."), 1);
    EXPECT_TRUE(b.WaitForLog("Player signed out."));
    EXPECT_EQ(b.signInResults, 2);
    // The device now has the account's player, not its earlier anonymous one, and with it the
    // record saved on the other device.
    EXPECT_EQ(b.PlayerId(), janesPlayer);
    EXPECT_EQ(b.Record(), janesRecord);
    EXPECT_EQ(b.log.Count(LogLevel::Info, "PlayerID: " + janesPlayer), 1);

    // The device's session is now Jane's player: the next launch resumes it.
    const std::string sessionFile =
        (phoneB.Path() / ("session-127.0.0.1_" + std::to_string(shared.Port()) + ".json")).string();
    // With a service address set in the options, the session file carries host and port in its
    // name; runs without one use session.json.
    const std::string session = ReadFile(sessionFile);
    const std::string access = b.Services().Identity()->AccessToken();
    const std::string idToken = b.auth->GoogleUserData()->idToken;
    // An empty text is found in every line, so an empty token would make the search below fail
    // everywhere and hide the real cause. These checks name it first.
    ASSERT_FALSE(session.empty());
    ASSERT_FALSE(access.empty());
    ASSERT_FALSE(idToken.empty());
    // No token of either device ever reached the log.
    const std::string sessionToken = json::parse(session)["sessionToken"].get<std::string>();
    for (const auto& line : b.log.Lines()) {
        EXPECT_EQ(line.text.find(sessionToken), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(access), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find(idToken), std::string::npos) << line.text;
    }
}

// Local files of the device that something else damaged: the player is still reached.
TEST(AuthenticationLocalFilesTest, AGoogleAccountFileOfWrongTypesStillSignsInAnonymously) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    // The account has the right type and the display name is a number, which tests whether one bad
    // member spoils the other.
    std::ofstream(device.Path() / "google-account.json") << R"({"account":"a@b.c","displayName":5})";
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(run.WaitForLog("Sign in anonymously succeeded!"));
    EXPECT_FALSE(run.PlayerId().empty());
    EXPECT_FALSE(run.log.Contains("unhandled exception"));
    // The prefix alone is matched, since no name follows it here.
    EXPECT_EQ(CountStartingWith(run.log, "Google Auth SignIn successful. Display Name: "), 1)
        << "the account is used; the display name that is not a text is left out";
}

TEST(AuthenticationLocalFilesTest, ADamagedSessionFileIsMovedAsideAndItsBackupBringsThePlayerBack) {
    TOLVAN_REQUIRE_CLOUD();
    // Well-formed JSON of just over 1 MiB. Together with the token of 600 characters it shows that
    // a file can count as damaged by its size or its token's length, not merely by broken syntax.
    const std::string oversized = "{\"sessionToken\":\"" + std::string(1 << 20, 'a') + "\"}";
    const std::string longToken = "{\"sessionToken\":\"" + std::string(600, 'a') + "\"}";
    const std::string cases[] = {"", "{\"sessionTok", "not json at all", R"({"sessionToken":5})",
                                 R"({"sessionToken":"line\nbreak"})", oversized, longToken};
    TempFolder device;
    std::string player;
    {
        // A sound first launch creates the session that the later rounds damage and the backup
        // they are restored from.
        OnlineRun first(device.Path());
        ASSERT_TRUE(first.WaitLoaded());
        player = first.PlayerId();
        ASSERT_FALSE(player.empty());
    }
    const fs::path session = device.Path() / "session.json";
    for (const std::string& damage : cases) {
        // Replaces the whole file in each round. The backup is left alone, so every restore must
        // keep it usable for the next round.
        std::ofstream(session, std::ios::trunc | std::ios::binary) << damage;
        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        // The message shows at most 40 characters of the damage, as one of the cases is over a
        // million long.
        EXPECT_EQ(run.PlayerId(), player) << damage.substr(0, 40);
        EXPECT_EQ(CountStartingWith(run.log, "The session file " + session.string() + " is damaged ("), 1);
        EXPECT_EQ(CountStartingWith(run.log, "The session was restored from its backup "), 1);
        // The damaged file is kept under another name instead of being deleted, and the session
        // file itself is written anew from the backup.
        EXPECT_TRUE(fs::exists(device.Path() / "session.json.damaged"));
        EXPECT_NE(ReadFile(session).find("sessionToken"), std::string::npos) << "the file is whole again";
    }
    // With the backup damaged as well, the device starts over and says so.
    std::ofstream(session, std::ios::trunc) << "";
    // A lone brace is no complete JSON, so neither file can give a session and the device has to
    // sign in as a new player.
    std::ofstream(device.Path() / "session.json.bak", std::ios::trunc) << "{";
    OnlineRun fresh(device.Path());
    ASSERT_TRUE(fresh.WaitLoaded());
    // A different id confirms that nothing of the old session was used; the line about the backup
    // records why.
    EXPECT_NE(fresh.PlayerId(), player);
    EXPECT_EQ(CountStartingWith(fresh.log, "The session backup "), 1);
}
#endif

} // namespace
} // namespace Tolvan::OnlineTesting
