// Identity over HTTP on both stores: device sessions, token expiry and refresh, names, Google link.
#include <algorithm>
#include <regex>

#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

// Drives the identity endpoints of a running service through svc. Two tokens travel in the same
// last argument of svc.Call: the session token goes to the endpoints that resume, refresh or sign
// out a session, the access token to the player, save and leaderboard endpoints and to
// signout-others. Time moves when a test advances the harness clock, so expiry and sweeping are
// reached without waiting. Several tests first show that a token or a name works and then change
// one thing, so that a later refusal can be put down to that change.
class IdentityApiTest : public StoreTest {
protected:
    // GoogleTest sets the parameter before it constructs the fixture, so a member initializer may
    // read GetParam(). It constructs a new fixture for each test and store kind, so no test sees a
    // clock that another one moved.
    ServiceHarness svc{GetParam()};
};

// The session token stands for the device: sending it back to the anonymous sign-in resumes the
// player, while a sign-in without one makes a new player.
TEST_P(IdentityApiTest, SameDeviceGetsSamePlayerAndANewDeviceANewOne) {
    SignedIn first = svc.NewPlayer();
    ASSERT_FALSE(first.playerId.empty());
    ASSERT_EQ(first.sessionToken.size(), 43u);

    HttpReply again = svc.Call("POST", "/v1/auth/anonymous", json::object(), first.sessionToken);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body["playerId"], first.playerId);
    EXPECT_FALSE(again.body["createdPlayer"].get<bool>());
    EXPECT_FALSE(again.body.contains("sessionToken")) << "a resumed session keeps the device's token";

    SignedIn other = svc.NewPlayer();
    EXPECT_NE(other.playerId, first.playerId);

    // Uses the access token from the resumed reply rather than the first one, which shows that
    // resuming hands out a working token for the same player.
    HttpReply info = svc.Call("GET", "/v1/player", {}, again.body["accessToken"].get<std::string>());
    ASSERT_EQ(info.status, 200);
    EXPECT_EQ(info.body["playerId"], first.playerId);
    EXPECT_TRUE(info.body["googleId"].is_null());
}

// The session token is the one thing carried over the restart, so the service has to find the
// session in its store and not in the memory of the stopped instance.
TEST_P(IdentityApiTest, SessionSurvivesARestartOfTheService) {
    SignedIn p = svc.NewPlayer();
    svc.Restart();
    HttpReply again = svc.Call("POST", "/v1/auth/anonymous", json::object(), p.sessionToken);
    ASSERT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body["playerId"], p.playerId);
}

TEST_P(IdentityApiTest, AccessTokenExpiresAndIsRefreshedFromTheSession) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(svc.Call("GET", "/v1/player", {}, p.accessToken).status, 200);

    // One second past the lifetime is enough to tell expiry from an unknown token: the code is
    // token_expired here, whereas a token the service does not accept at all gives invalid_token.
    svc.Clock().Advance(svc.Config().accessTokenLifetime + 1s);
    HttpReply expired = svc.Call("GET", "/v1/player", {}, p.accessToken);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.ErrorCode(), "token_expired");

    // The session has to outlive the access token for this step, so the configured
    // sessionIdleLifetime must be longer than accessTokenLifetime + 1s.
    HttpReply refreshed = svc.Call("POST", "/v1/auth/refresh", json::object(), p.sessionToken);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body.dump();
    EXPECT_EQ(refreshed.body["playerId"], p.playerId);
    const std::string fresh = refreshed.body["accessToken"];
    EXPECT_NE(fresh, p.accessToken);
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, fresh).status, 200);
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, p.accessToken).status, 401) << "the old token stays refused";
}

// With an idle limit L, the session is used at L - 1h and must still work. The next attempt comes
// L + 1h after that use, so it is over the limit even when the time is counted from the refresh
// and not from the sign-in.
TEST_P(IdentityApiTest, SessionUnusedTooLongEnds) {
    SignedIn p = svc.NewPlayer();
    svc.Clock().Advance(svc.Config().sessionIdleLifetime - 1h);
    ASSERT_EQ(svc.Call("POST", "/v1/auth/refresh", json::object(), p.sessionToken).status, 200) << "used: still valid";
    svc.Clock().Advance(svc.Config().sessionIdleLifetime + 1h);
    HttpReply r = svc.Call("POST", "/v1/auth/anonymous", json::object(), p.sessionToken);
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.ErrorCode(), "session_invalid");
}

// Signing out takes the session token, yet the access token issued with it must stop working too.
// The clock has not moved, so the refusal reads invalid_token and not token_expired.
TEST_P(IdentityApiTest, SignOutEndsTheSessionAndItsAccessTokens) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(svc.Call("POST", "/v1/auth/signout", json::object(), p.sessionToken).status, 200);
    EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), p.sessionToken).ErrorCode(), "session_invalid");
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, p.accessToken).ErrorCode(), "invalid_token");
}

TEST_P(IdentityApiTest, RequestsWithoutAValidAccessTokenAreRefused) {
    SignedIn p = svc.NewPlayer();
    // The token is a std::string of its own because one case is built from a repeated letter and
    // another is copied from the signed-in player.
    struct Case {
        std::string token;
        const char* code;
    } cases[] = {
        {"", "missing_token"},
        {"not-a-token", "invalid_token"},
        {std::string(43, 'A'), "invalid_token"},
        {p.sessionToken, "invalid_token"}, // a session token is not an access token
    };
    // The all-A token has the 43 characters of a real session token, so it has to be refused for
    // its value and not for its length. An empty token counts as none sent and gets a code of its
    // own.
    for (const auto& c : cases) {
        HttpReply r = svc.Call("GET", "/v1/player", {}, c.token);
        EXPECT_EQ(r.status, 401) << c.token;
        EXPECT_EQ(r.ErrorCode(), c.code) << c.token;
    }
    // A session token that is sent but unknown is an error. It does not fall back to creating a
    // player as a sign-in without a token does, so a client with a damaged token learns of it.
    EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), "garbage").ErrorCode(), "session_invalid");
}

TEST_P(IdentityApiTest, NamesAreStoredWithoutSpaces) {
    SignedIn p = svc.NewPlayer();
    // Each pair holds the name sent and the form stored, with every space turned into "&". Spaces
    // at the ends are kept, not trimmed, and a name that already uses "&" passes unchanged. A C++
    // hex escape swallows all hex digits that follow it, so keep a character that is no hex digit,
    // such as the space or "&" here, right after the last escaped byte.
    const std::pair<std::string, std::string> cases[] = {
        {"Jane Q Public", "Jane&Q&Public"},
        {"Zoe\xCC\x81 O'Neil-Smith", "Zoe\xCC\x81&O'Neil-Smith"}, // a combining accent after its letter
        {"\xE5\xB0\x8F\xE6\x9E\x97 42", "\xE5\xB0\x8F\xE6\x9E\x97&42"},
        {"Solo", "Solo"},
        {" padded ", "&padded&"},
        {"Zoë Ünal", "Zoë&Ünal"},
        {"Jane&Q&Public#1234", "Jane&Q&Public#1234"},
    };
    // Checks both the reply to the PUT and a separate GET, so a name that is converted for the
    // answer but stored differently is noticed.
    for (const auto& [chosen, stored] : cases) {
        HttpReply set = svc.Call("PUT", "/v1/player/name", json{{"name", chosen}}, p.accessToken);
        ASSERT_EQ(set.status, 200) << set.body.dump();
        EXPECT_EQ(set.body["name"], stored);
        EXPECT_EQ(svc.Call("GET", "/v1/player/name", {}, p.accessToken).body["name"], stored);
    }
    // The leaderboard shows the stored name too.
    HttpReply entry = svc.Call("POST", "/v1/leaderboards/high_score/scores/player", json{{"score", 10}}, p.accessToken);
    // The name expected here is that of the last case in the table, since each PUT replaces the
    // one before. Adding or reordering cases means changing this line as well.
    EXPECT_EQ(entry.body["playerName"], "Jane&Q&Public#1234");
}

TEST_P(IdentityApiTest, BadNamesAreRefusedAndChangeNothing) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(svc.Call("PUT", "/v1/player/name", json{{"name", "Kept Name"}}, p.accessToken).status, 200);
    // The cases cover an empty name, control characters, one character more than the limit, a
    // value that is not a string, an unknown member and a body with no name.
    const json cases[] = {json{{"name", ""}}, json{{"name", "tab\there"}}, json{{"name", "line\nbreak"}},
                          json{{"name", std::string(51, 'x')}}, json{{"name", 42}}, json{{"nickname", "x"}},
                          json::object()};
    for (const json& body : cases) {
        HttpReply r = svc.Call("PUT", "/v1/player/name", body, p.accessToken);
        EXPECT_EQ(r.status, 400) << body.dump();
        EXPECT_TRUE(r.body["error"]["message"].is_string());
    }
    // The name set at the start must still stand, in its stored form: "Kept Name" was sent,
    // "Kept&Name" comes back.
    EXPECT_EQ(svc.Call("GET", "/v1/player/name", {}, p.accessToken).body["name"], "Kept&Name");
    // The other side of the length limit: 50 characters are accepted where 51 were refused above.
    EXPECT_EQ(svc.Call("PUT", "/v1/player/name", json{{"name", std::string(50, 'x')}}, p.accessToken).status, 200);
}

// Names that could pose as someone else or show nothing are refused, whatever bytes carry them.
TEST_P(IdentityApiTest, NamesThatHideOrTurnTheirTextAreRefused) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(svc.Call("PUT", "/v1/player/name", json{{"name", "Kept"}}, p.accessToken).status, 200);
    const std::pair<const char*, std::string> cases[] = {
        {"C1 control", "Ann\\u0085e"},
        {"DEL", "Ann\\u007fe"},
        {"right-to-left override", "Ann\\u202Eenna"},
        {"left-to-right isolate", "Ann\\u2066e"},
        {"zero-width space", "Ann\\u200Be"},
        {"zero-width joiner", "Ann\\u200De"},
        {"byte order mark", "\\uFEFFAnne"},
        {"only spaces", "   "},
        {"only ideographic spaces", "\\u3000\\u3000"},
        {"only no-break space", "\\u00A0"},
        {"only a Hangul filler", "\\u115F"},
        {"a Hangul filler inside", "Ann\\u3164e"},
        {"only a blank braille pattern", "\\u2800"},
        {"a tag character", "Anne\\uDB40\\uDC41"},
        {"a combining mark alone", "\\u0301"},
        {"a combining mark first", "\\u0301Anne"},
        {"a combining mark after a space", "Ann \\u0301e"},
        {"line separator", "Ann\\u2028e"},
        {"paragraph separator", "Ann\\u2029e"},
        {"private use", "Ann\\uE000e"},
        {"unassigned", "Ann\\u0378e"},
        {"a generated name", "SwiftRider#0001"},
        {"another generated form", "Anne#1234"},
    };
    for (const auto& [what, name] : cases) {
        // The endpoint takes a name under either member, and the checks must hold for both;
        // otherwise a name refused under one could be set under the other.
        for (const char* field : {"name", "displayName"}) {
            // The body is put together as text. Passing these strings through the json type would
            // escape the backslash again, and the service would receive a visible backslash and
            // digits instead of the character meant.
            HttpReply r = CallRaw(svc.Port(), "PUT", "/v1/player/name",
                                  std::string("{\"") + field + "\": \"" + name + "\"}", p.accessToken);
            EXPECT_EQ(r.status, 400) << what << " as " << field;
            EXPECT_EQ(r.ErrorCode(), "invalid_name") << what << " as " << field;
        }
    }
    // "&&&" is the stored form of three spaces, so it has to meet the same refusal as the name of
    // plain spaces in the table.
    EXPECT_EQ(svc.Call("PUT", "/v1/player/name", json{{"name", "&&&"}}, p.accessToken).ErrorCode(), "invalid_name")
        << "spaces written as the game writes them";
    EXPECT_EQ(svc.Call("GET", "/v1/player/name", {}, p.accessToken).body["name"], "Kept");
}

// The game shows every "&" of a stored name as a space: an ampersand of the name's own must be stored
// as something else, while names stored the old way keep their spaces.
TEST_P(IdentityApiTest, AnAmpersandOfTheNamesOwnNeverReadsBackAsASpace) {
    SignedIn p = svc.NewPlayer();
    // Reads a stored name the way the game displays it. The parameter is taken by value, so the
    // replacement works on a copy and the caller's string stays as it was.
    auto shown = [](std::string stored) {
        std::replace(stored.begin(), stored.end(), '&', ' ');
        return stored;
    };
    const std::pair<std::string, std::string> cases[] = {
        {"AT&T", "AT\\uFF06T"},
        {"Tom & Jerry", "Tom&\\uFF06&Jerry"},
        {"Jane Q Public", "Jane&Q&Public"},
    };
    for (const auto& [chosen, storedEscaped] : cases) {
        // Putting quotes around the column makes it a JSON string, so the parser turns the escape
        // into UTF-8 bytes.
        const std::string stored = json::parse("\"" + storedEscaped + "\"").get<std::string>();
        // Sent as displayName, where "&" is a character of the name. Under the member name an "&"
        // is read as an encoded space, as NamesAreStoredWithoutSpaces shows with
        // "Jane&Q&Public#1234".
        HttpReply set = svc.Call("PUT", "/v1/player/name", json{{"displayName", chosen}}, p.accessToken);
        ASSERT_EQ(set.status, 200) << set.body.dump();
        EXPECT_EQ(set.body["name"], stored) << chosen;
        const std::string back = svc.Call("GET", "/v1/player/name", {}, p.accessToken).body["name"];
        EXPECT_EQ(back, stored);
        std::string expected = chosen;
        // Swaps each "&" for the three UTF-8 bytes of U+FF06. None of those bytes is "&", so every
        // pass leaves one fewer and the loop ends.
        for (size_t at; (at = expected.find('&')) != std::string::npos;) expected.replace(at, 1, "\xEF\xBC\x86");
        EXPECT_EQ(shown(back), expected) << "shown as the player wrote it, with no space for the ampersand";
    }
    // With both members present it would be unclear which reading of the name applies, so the
    // request is refused.
    EXPECT_EQ(svc.Call("PUT", "/v1/player/name", json{{"name", "A"}, {"displayName", "B"}}, p.accessToken).status, 400);
}

// A device that signed in with a Google account loses the player when that account is unlinked; the
// device that unlinked keeps its session.
TEST_P(IdentityApiTest, UnlinkingGoogleEndsTheSessionsOpenedThroughIt) {
    SignedIn owner = svc.NewPlayer();
    const std::string alice = svc.DevIdToken("alice@example.com", "Alice");
    // The link has to come before the Google sign-in below: with the account unlinked, that
    // sign-in would create another player instead of opening the owner's.
    ASSERT_EQ(svc.Call("POST", "/v1/player/google/link", json{{"idToken", alice}}, owner.accessToken).status, 200);
    HttpReply other = svc.Call("POST", "/v1/auth/google", json{{"idToken", alice}});
    ASSERT_EQ(other.status, 200);
    const std::string otherAccess = other.body["accessToken"], otherSession = other.body["sessionToken"];
    // Shows that the second device's token works before the unlink, so the refusals afterwards
    // come from the unlink.
    ASSERT_EQ(svc.Call("GET", "/v1/save/items?keys=playerData", {}, otherAccess).status, 200);

    ASSERT_EQ(svc.Call("POST", "/v1/player/google/unlink", json::object(), owner.accessToken).status, 200);
    // Both tokens of the second device must fail. If just the access token ended, the device could
    // fetch a new one with its session token.
    EXPECT_EQ(svc.Call("GET", "/v1/save/items?keys=playerData", {}, otherAccess).ErrorCode(), "invalid_token");
    EXPECT_EQ(svc.Call("POST", "/v1/auth/refresh", json::object(), otherSession).ErrorCode(), "session_invalid");
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, owner.accessToken).status, 200) << "the unlinking device stays in";
    EXPECT_EQ(svc.Call("POST", "/v1/auth/refresh", json::object(), owner.sessionToken).status, 200);
}

// Linking an account lets further devices sign in as the same player, which gives one player
// several sessions. The caller's session and another player's must survive the call.
TEST_P(IdentityApiTest, APlayerCanEndAllItsOtherSessions) {
    SignedIn p = svc.NewPlayer();
    const std::string google = svc.DevIdToken("dave@example.com", "Dave");
    ASSERT_EQ(svc.Call("POST", "/v1/player/google/link", json{{"idToken", google}}, p.accessToken).status, 200);
    std::vector<HttpReply> devices;
    // Each Google sign-in opens a session of its own. The two made here are the endedSessions
    // count expected below, so change both together.
    for (int i = 0; i < 2; ++i) devices.push_back(svc.Call("POST", "/v1/auth/google", json{{"idToken", google}}));
    SignedIn stranger = svc.NewPlayer();

    // The access token tells the service which session is the caller's and has to be spared.
    HttpReply ended = svc.Call("POST", "/v1/auth/signout-others", json::object(), p.accessToken);
    ASSERT_EQ(ended.status, 200) << ended.body.dump();
    EXPECT_EQ(ended.body["endedSessions"], 2);
    for (const auto& d : devices) {
        EXPECT_EQ(svc.Call("GET", "/v1/player", {}, d.body["accessToken"].get<std::string>()).status, 401);
        EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), d.body["sessionToken"].get<std::string>())
                      .ErrorCode(),
                  "session_invalid");
    }
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, p.accessToken).status, 200);
    EXPECT_EQ(svc.Call("GET", "/v1/player", {}, stranger.accessToken).status, 200) << "other players untouched";
    EXPECT_EQ(svc.Call("POST", "/v1/auth/signout-others", json::object()).status, 401);
}

// The sweep deletes what can never be used again and keeps every player that has something.
TEST_P(IdentityApiTest, TheSweepExpiresAbandonedPlayersSessionsAndTokens) {
    SignedIn abandoned = svc.NewPlayer();
    SignedIn saved = svc.NewPlayer();
    // The nested braces build {"items": {"playerData": {"coinCount": 3.0}}}. One saved item is
    // enough to keep this player.
    ASSERT_EQ(svc.Call("PUT", "/v1/save/items", json{{"items", {{"playerData", {{"coinCount", 3.0}}}}}}, saved.accessToken)
                  .status,
              200);
    SignedIn scored = svc.NewPlayer();
    // A score of 0 is still an entry, so this player counts as having a standing.
    ASSERT_EQ(svc.Call("POST", "/v1/leaderboards/high_score/scores/player", json{{"score", 0}}, scored.accessToken).status,
              200);
    SignedIn linked = svc.NewPlayer();
    ASSERT_EQ(svc.Call("POST", "/v1/player/google/link", json{{"idToken", svc.DevIdToken("erin@example.com")}},
                       linked.accessToken)
                  .status,
              200);
    SignedIn returning = svc.NewPlayer();
    SignedIn signedOut = svc.NewPlayer();
    ASSERT_EQ(svc.Call("POST", "/v1/auth/signout", json::object(), signedOut.sessionToken).status, 200);

    // With a lifetime of L the clock goes to L - 1h, the returning player refreshes, and two more
    // hours pass. The others are then idle for L + 1h, over the limit, and the returning player
    // for 2h.
    svc.Clock().Advance(svc.Config().anonymousPlayerLifetime - 1h);
    ASSERT_EQ(svc.Call("POST", "/v1/auth/refresh", json::object(), returning.sessionToken).status, 200);
    svc.Clock().Advance(2h);
    const SweepResult swept = svc.Sweep();
    EXPECT_EQ(swept.players, 2) << "the abandoned and the signed-out anonymous players";
    EXPECT_GE(swept.sessions, 1) << "the ended session";
    // Six sign-ins issued six access tokens and the refresh one more. The bound of five leaves
    // open whether signing out had already removed its own.
    EXPECT_GE(swept.accessTokens, 5) << "every access token has expired but the returning player's fresh one";

    EXPECT_EQ(svc.Call("POST", "/v1/auth/refresh", json::object(), abandoned.sessionToken).ErrorCode(), "session_invalid");
    // The saved, scored and linked players have been idle for L + 1h, so their sessions resume
    // here because sessionIdleLifetime is longer than that.
    for (const SignedIn* p : {&saved, &scored, &linked, &returning}) {
        HttpReply again = svc.Call("POST", "/v1/auth/anonymous", json::object(), p->sessionToken);
        EXPECT_EQ(again.status, 200) << again.body.dump();
        EXPECT_EQ(again.body["playerId"], p->playerId);
    }
    EXPECT_EQ(svc.Sweep().players, 0) << "a second sweep finds nothing more";
}

// A player whose only standing is a past week's archived entry is no abandoned player: the sweep
// keeps it and its session.
TEST_P(IdentityApiTest, TheSweepKeepsAPlayerWhoseOnlyStandingIsArchived) {
    svc.Clock().Set(UtcMillis(2024, 5, 12, 23, 0)); // a Sunday
    // One hour is left in the week that began on Monday 2024-05-06, so the score below belongs to
    // that week.
    SignedIn archived = svc.NewPlayer();
    ASSERT_EQ(svc.Call("POST", "/v1/leaderboards/high_score/scores/player", json{{"score", 700}}, archived.accessToken)
                  .status,
              200);
    SignedIn abandoned = svc.NewPlayer();
    // One jump does two things: it passes the Monday reset, which takes the score out of the
    // running week, and it makes both players old enough for the sweep.
    svc.Clock().Advance(svc.Config().anonymousPlayerLifetime + 1h);
    // Signed in after the jump, so this reader has a fresh access token and is too young to be
    // swept.
    SignedIn other = svc.NewPlayer();
    HttpReply weeks = svc.Call("GET", "/v1/leaderboards/high_score/archive", {}, other.accessToken);
    ASSERT_EQ(weeks.status, 200);
    ASSERT_EQ(weeks.body["weeks"].size(), 1u) << "the week was archived";

    EXPECT_EQ(svc.Sweep().players, 1) << "only the player with nothing at all";
    HttpReply again = svc.Call("POST", "/v1/auth/anonymous", json::object(), archived.sessionToken);
    EXPECT_EQ(again.status, 200) << again.body.dump();
    EXPECT_EQ(again.body["playerId"], archived.playerId);
    EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), abandoned.sessionToken).ErrorCode(),
              "session_invalid");
    // An archived week is addressed by the date of its Monday, so a score of Sunday the 12th is
    // found under 2024-05-06.
    HttpReply past = svc.Call("GET", "/v1/leaderboards/high_score/archive/2024-05-06/scores", {}, other.accessToken);
    ASSERT_EQ(past.body["results"].size(), 1u);
    EXPECT_EQ(past.body["results"][0]["playerId"], archived.playerId);
}

// A plain read must not create a name: it gives null until autoGenerate=true is sent. After that
// the generated name is stored, and asking again returns the same one.
TEST_P(IdentityApiTest, NameIsGeneratedOnlyWhenAskedForAndThenKept) {
    SignedIn p = svc.NewPlayer();
    EXPECT_TRUE(svc.Call("GET", "/v1/player/name", {}, p.accessToken).body["name"].is_null());
    HttpReply generated = svc.Call("GET", "/v1/player/name?autoGenerate=true", {}, p.accessToken);
    ASSERT_EQ(generated.status, 200);
    const std::string name = generated.body["name"];
    // regex_match has to cover the whole name: two capitalised words run together, "#" and four
    // digits, as in SwiftRider#0001.
    EXPECT_TRUE(std::regex_match(name, std::regex("[A-Z][a-z]+[A-Z][a-z]+#[0-9]{4}"))) << name;
    EXPECT_EQ(name.find(' '), std::string::npos);
    EXPECT_EQ(svc.Call("GET", "/v1/player/name?autoGenerate=true", {}, p.accessToken).body["name"], name);
}

// Follows two players and two accounts through linking. A player holds at most one account and an
// account belongs to at most one player, and each rule has its own error code.
TEST_P(IdentityApiTest, LinkConflictUnlinkAndSwitchToTheLinkedPlayer) {
    SignedIn a = svc.NewPlayer();
    SignedIn b = svc.NewPlayer();
    const std::string alice = svc.DevIdToken("alice@example.com", "Alice");
    const std::string bob = svc.DevIdToken("bob@example.com", "Bob");

    HttpReply linked = svc.Call("POST", "/v1/player/google/link", json{{"idToken", alice}}, a.accessToken);
    ASSERT_EQ(linked.status, 200) << linked.body.dump();
    const std::string aliceId = linked.body["googleId"];
    EXPECT_FALSE(aliceId.empty());
    EXPECT_EQ(svc.Call("POST", "/v1/player/google/link", json{{"idToken", alice}}, a.accessToken).status, 200)
        << "linking the same account again is harmless";

    // The account is taken, so player B is refused and must remain without a link.
    HttpReply conflict = svc.Call("POST", "/v1/player/google/link", json{{"idToken", alice}}, b.accessToken);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.ErrorCode(), "account_already_linked");
    EXPECT_TRUE(svc.Call("GET", "/v1/player", {}, b.accessToken).body["googleId"].is_null());

    // The reverse conflict: this account is free, but player A already holds one.
    HttpReply second = svc.Call("POST", "/v1/player/google/link", json{{"idToken", bob}}, a.accessToken);
    EXPECT_EQ(second.status, 409);
    EXPECT_EQ(second.ErrorCode(), "player_already_linked");

    // Device B logs in instead: it becomes player A, with a session of its own that resumes as A.
    HttpReply switched = svc.Call("POST", "/v1/auth/google", json{{"idToken", alice}});
    ASSERT_EQ(switched.status, 200) << switched.body.dump();
    EXPECT_EQ(switched.body["playerId"], a.playerId);
    EXPECT_FALSE(switched.body["createdPlayer"].get<bool>());
    // A Google sign-in opens a new session and so returns a session token, unlike resuming, whose
    // reply leaves it out.
    const std::string newSession = switched.body["sessionToken"];
    EXPECT_EQ(svc.Call("POST", "/v1/auth/anonymous", json::object(), newSession).body["playerId"], a.playerId);

    HttpReply unlinked = svc.Call("POST", "/v1/player/google/unlink", json::object(), a.accessToken);
    ASSERT_EQ(unlinked.status, 200);
    EXPECT_TRUE(unlinked.body["googleId"].is_null());
    // A second unlink is reported as not_linked, while linking the same account twice succeeds.
    EXPECT_EQ(svc.Call("POST", "/v1/player/google/unlink", json::object(), a.accessToken).ErrorCode(), "not_linked");
    EXPECT_EQ(svc.Call("POST", "/v1/player/google/link", json{{"idToken", alice}}, b.accessToken).status, 200)
        << "once unlinked, the account may go to another player";
}

// The first sign-in creates both the player and the link. The second finds that link and returns
// the same player, so an account does not collect players.
TEST_P(IdentityApiTest, GoogleSignInWithAnUnlinkedAccountCreatesAPlayerLinkedToIt) {
    const std::string carol = svc.DevIdToken("carol@example.com", "Carol");
    HttpReply first = svc.Call("POST", "/v1/auth/google", json{{"idToken", carol}});
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(first.body["createdPlayer"].get<bool>());
    HttpReply info = svc.Call("GET", "/v1/player", {}, first.body["accessToken"].get<std::string>());
    EXPECT_FALSE(info.body["googleId"].is_null());
    HttpReply again = svc.Call("POST", "/v1/auth/google", json{{"idToken", carol}});
    EXPECT_EQ(again.body["playerId"], first.body["playerId"]);
}

// Runs each TEST_P above once per store kind, with StoreKindName supplying the suffix of the test
// name.
INSTANTIATE_TEST_SUITE_P(Stores, IdentityApiTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreKindName);

} // namespace
} // namespace Tolvan::Cloud::Testing
