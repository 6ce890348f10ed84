// ID tokens presented to link or sign in are checked: signature, key, issuer, audience, expiry.
#include <future>

#include "cloud/crypto/crypto.h"
#include "cloud/crypto/id_token.h"
#include "cloud_test_support.h"

#include <functional>
#include <httplib.h>

namespace Tolvan::Cloud::Testing {
namespace {

using namespace std::chrono_literals;

// The service's configuration and the signed tokens must use the same key ID, or even a good
// signature finds no key to be checked with.
constexpr const char* kGoogleKid = "google-test-key";

// The RSA keys are made once for the suite, as generating them is slow, while every test gets a
// fresh service and a fresh player. SetUpTestSuite runs before the first fixture is built, which
// the member initializers need.
class IdTokenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        googleKey = new RsaKey(RsaKey::Generate(2048));
        otherKey = new RsaKey(RsaKey::Generate(2048));
    }
    static void TearDownTestSuite() {
        delete googleKey;
        delete otherKey;
    }

    // Claims as Google would issue them for the configured client, valid for an hour from the harness's now.
    json GoogleClaims() {
        // The harness clock counts milliseconds and JWT times are in seconds. Taking the service's
        // clock rather than the system's keeps the claims right after a test has moved it.
        const int64_t now = svc.Clock().Now() / 1000;
        return {{"iss", "https://accounts.google.com"}, {"aud", svc.Config().webClientId},
                {"sub", "110248495921238986420"},        {"iat", now},
                {"exp", now + 3600},                     {"name", "Jane Q Public"}};
    }
    // Signs with the trusted key under its registered ID, so when such a token is refused the
    // claims are the reason.
    std::string GoogleToken(const json& claims) { return SignJwt(*googleKey, kGoogleKid, claims); }

    // Sends the player's own access token as the bearer and the ID token in the body; a test that
    // lets the access token expire has to renew it before calling this.
    HttpReply Link(const std::string& token) {
        return svc.Call("POST", "/v1/player/google/link", json{{"idToken", token}}, player.accessToken);
    }

    static RsaKey* googleKey;
    static RsaKey* otherKey;
    // Declared before `player`, whose initializer already calls the service; members are built in
    // this order.
    ServiceHarness svc{StoreKind::Sqlite, [](ServiceConfig& c) {
                           c.googleKeys.push_back({kGoogleKid, googleKey->PublicPem()});
                       }};
    SignedIn player = svc.NewPlayer();
};
RsaKey* IdTokenTest::googleKey = nullptr;
RsaKey* IdTokenTest::otherKey = nullptr;

// Swaps the middle part and keeps the header and signature: "h.p.s" becomes "h.", the new claims,
// then ".s". The token needs both of its dots.
std::string Tampered(const std::string& token, const json& newClaims) {
    const size_t a = token.find('.'), b = token.rfind('.');
    return token.substr(0, a + 1) + Base64UrlEncode(newClaims.dump()) + token.substr(b);
}

TEST_F(IdTokenTest, AGoogleTokenForThisClientLinks) {
    HttpReply r = Link(GoogleToken(GoogleClaims()));
    ASSERT_EQ(r.status, 200) << r.body.dump();
    EXPECT_EQ(r.body["googleId"], "110248495921238986420");
    // `aud` may also be a list, which is enough if this client is in it. The subject is the same
    // as before, so this also shows that linking the same account to the same player again
    // succeeds.
    json listAudience = GoogleClaims();
    listAudience["aud"] = json::array({"someone-else", svc.Config().webClientId});
    EXPECT_EQ(Link(GoogleToken(listAudience)).status, 200);
}

// Clocks differ a little between Google and this server: times within the minute of leeway pass.
TEST_F(IdTokenTest, TimesWithinTheClockLeewayAreAccepted) {
    const int64_t now = svc.Clock().Now() / 1000;
    // Only the times that differ are listed. The expired case moves `iat` back as well, so that
    // the token does not appear to be issued after its own expiry.
    const std::pair<const char*, json> cases[] = {
        {"issued 30 s ahead of this clock", json{{"iat", now + 30}}},
        {"issued 59 s ahead of this clock", json{{"iat", now + 59}}},
        {"expired 30 s ago by this clock", json{{"iat", now - 3600}, {"exp", now - 30}}},
        {"valid from 30 s ahead of this clock", json{{"nbf", now + 30}}},
    };
    for (const auto& [what, times] : cases) {
        json claims = GoogleClaims();
        // Replaces the claims named in the case and adds `nbf`, which the usual claims do not
        // have.
        claims.update(times);
        HttpReply r = Link(GoogleToken(claims));
        EXPECT_EQ(r.status, 200) << what << ": " << r.body.dump();
    }
}

TEST_F(IdTokenTest, BadTokensAreRefusedAndLinkNothing) {
    json claims = GoogleClaims();
    const std::string good = GoogleToken(claims);
    // Both helpers start from fresh claims, so each bad token differs from a good one in a single
    // field.
    auto with = [&](const char* field, json value) {
        json c = GoogleClaims();
        c[field] = std::move(value);
        return c;
    };
    auto without = [&](const char* field) {
        json c = GoogleClaims();
        c.erase(field);
        return c;
    };
    // These two headers name the trusted key ID but an algorithm other than the RSA one. Accepting
    // either would let someone without the private key make a token.
    const std::string unsignedHeader = Base64UrlEncode(json{{"alg", "none"}, {"kid", kGoogleKid}}.dump());
    const std::string hsHeader = Base64UrlEncode(json{{"alg", "HS256"}, {"kid", kGoogleKid}}.dump());
    const std::string body = Base64UrlEncode(claims.dump());
    const int64_t now = svc.Clock().Now() / 1000;

    // Time cases lie an hour or more off, far outside the minute of leeway. The padded signatures
    // decode to the right bytes in a lenient reader, but JWT parts carry no padding, so they are
    // refused as well.
    const std::pair<const char*, std::string> cases[] = {
        {"payload changed after signing", Tampered(good, with("sub", "someone-else"))},
        {"signed by another key under the trusted kid", SignJwt(*otherKey, kGoogleKid, claims)},
        {"signed by an unknown kid", SignJwt(*googleKey, "unknown-kid", claims)},
        {"issued for another client", GoogleToken(with("aud", "another-client.apps.googleusercontent.com"))},
        {"from another issuer", GoogleToken(with("iss", "https://accounts.example.com"))},
        {"expired", GoogleToken(with("exp", now - 3600))},
        {"without expiry", GoogleToken(without("exp"))},
        {"without subject", GoogleToken(without("sub"))},
        {"issued in the future", GoogleToken(with("iat", now + 7200))},
        {"not valid before an hour from now", GoogleToken(with("nbf", now + 3600))},
        {"not-before that is not a time", GoogleToken(with("nbf", "soon"))},
        {"signature with padding", good + "=="},
        {"signature with one pad", good + "="},
        {"alg none", unsignedHeader + "." + body + "."},
        {"alg HS256", hsHeader + "." + body + "." + Base64UrlEncode("mac")},
        {"not three parts", "abc.def"},
        {"not base64url", "!!!.???.***"},
        {"empty", ""},
    };
    for (const auto& [what, token] : cases) {
        HttpReply r = Link(token);
        EXPECT_EQ(r.status, 401) << what;
        EXPECT_EQ(r.ErrorCode(), "invalid_id_token") << what;
        // The same token goes to sign-in too, so that linking and signing in cannot drift apart in
        // what they accept.
        HttpReply signIn = svc.Call("POST", "/v1/auth/google", json{{"idToken", token}});
        EXPECT_EQ(signIn.status, 401) << what;
    }
    // One successful link among the cases would leave an ID behind, so this single look at the end
    // covers them all.
    EXPECT_TRUE(svc.Call("GET", "/v1/player", {}, player.accessToken).body["googleId"].is_null());
}

TEST_F(IdTokenTest, DevelopmentTokensExpireAndMustBeForThisClient) {
    const std::string token = svc.DevIdToken("dana@example.com");
    EXPECT_EQ(Link(svc.DevIdToken("erin@example.com", "Erin", "another-client")).ErrorCode(), "invalid_id_token");
    // Five minutes past the lifetime is more than the leeway allows, so the first token has really
    // expired.
    svc.Clock().Advance(svc.Config().devIdTokenLifetime + 5min);
    // The jump may have outlived the access token too. Renewing it through the session makes sure
    // that the refusal below is about the ID token.
    HttpReply refreshed = svc.Call("POST", "/v1/auth/refresh", json::object(), player.sessionToken);
    ASSERT_EQ(refreshed.status, 200);
    player.accessToken = refreshed.body["accessToken"];
    EXPECT_EQ(Link(token).ErrorCode(), "invalid_id_token");
    // Same account, same player, only a newer token: age was the reason for the refusal.
    EXPECT_EQ(Link(svc.DevIdToken("dana@example.com")).status, 200) << "a fresh token links";
}

// Every answer that carries a token tells caches on the way not to keep it.
TEST_F(IdTokenTest, TokenAnswersAreNotCached) {
    httplib::Client client("127.0.0.1", svc.Port());
    client.set_connection_timeout(5);
    client.set_read_timeout(30);
    const httplib::Headers session{{"Authorization", "Bearer " + player.sessionToken}};
    const std::string idToken = svc.DevIdToken("hana@example.com");
    // The calls are stored and made one by one in the loop. They borrow `client`, `session` and
    // `idToken` by reference, so these must outlive the table.
    const struct {
        const char* what;
        std::function<httplib::Result()> call;
    } cases[] = {
        {"new anonymous player", [&] { return client.Post("/v1/auth/anonymous", "{}", "application/json"); }},
        {"resumed session", [&] { return client.Post("/v1/auth/anonymous", session, "{}", "application/json"); }},
        {"refresh", [&] { return client.Post("/v1/auth/refresh", session, "{}", "application/json"); }},
        {"Google sign-in", [&] {
             return client.Post("/v1/auth/google", json{{"idToken", idToken}}.dump(), "application/json");
         }},
        {"development ID token", [&] {
             return client.Post("/dev/id-token", json{{"account", "ida@example.com"}}.dump(), "application/json");
         }},
        {"refused refresh", [&] { return client.Post("/v1/auth/refresh", "{}", "application/json"); }},
    };
    for (const auto& c : cases) {
        httplib::Result r = c.call();
        ASSERT_TRUE(r) << c.what;
        // The status is only printed, not checked, because the last case is a refusal: error
        // answers of these endpoints must carry the header too.
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << c.what << " answered " << r->status;
    }
}

TEST(IdTokenIssuer, TheDevelopmentIssuerServesOnlyOnLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true},     {"::1", true},    {"localhost", true},
        {"0.0.0.0", false},  {"192.168.1.5", false}, {"::", false},    {"example.com", false},
    };
    for (const auto& [host, allowed] : cases) {
        ServiceConfig c;
        c.database = "sqlite::memory:";
        c.host = host;
        c.devIssuer = true;
        if (allowed) {
            EXPECT_NO_THROW(ValidateConfig(c)) << host;
        } else {
            EXPECT_THROW(ValidateConfig(c), std::invalid_argument) << host;
        }
        // The same host passes once the issuer is off, so it is the combination that is refused,
        // not the address.
        c.devIssuer = false;
        EXPECT_NO_THROW(ValidateConfig(c)) << host << " without the development issuer";
    }
    ServiceConfig open;
    open.database = "sqlite::memory:";
    open.host = "0.0.0.0";
    Service service;
    // `devIssuer` is left untouched here, and the refusal comes from Start itself rather than from
    // a separate call to ValidateConfig.
    EXPECT_THROW(service.Start(open), std::invalid_argument) << "the issuer is on by default";
    EXPECT_FALSE(service.Running());
}

// Instances on one PostgreSQL store without a key file: a token minted by either verifies on both.
TEST(IdTokenIssuer, InstancesOnOnePostgresStoreShareTheDevelopmentKey) {
    ServiceHarness first(StoreKind::Postgres);
    ServiceConfig c = first.Config();
    // The copied configuration names the same database, which is the point; only the port must
    // differ, and 0 lets the system pick a free one.
    c.port = 0;
    Service second;
    const int secondPort = second.Start(c);
    const int ports[] = {first.Port(), secondPort};
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
        // Runs through all four pairs: i = 0 to 3 gives (first, first), (second, first), (first,
        // second), (second, second), five rounds in 20 steps.
        const int minter = ports[i % 2], verifier = ports[(i / 2) % 2];
        HttpReply minted = Call(minter, "POST", "/dev/id-token", json{{"account", "p" + std::to_string(i) + "@example.com"}});
        ASSERT_EQ(minted.status, 200);
        HttpReply signIn = Call(verifier, "POST", "/v1/auth/google", json{{"idToken", minted.body["idToken"]}});
        if (signIn.status != 200) ++refused;
    }
    EXPECT_EQ(refused, 0);
    HttpReply kept = Call(secondPort, "POST", "/dev/id-token", json{{"account", "kept@example.com"}});
    ASSERT_EQ(kept.status, 200);
    second.Stop();
    // The minting instance is gone and the other has started anew, so the key can only come from
    // what the store kept.
    first.Restart();
    EXPECT_EQ(Call(first.Port(), "POST", "/v1/auth/google", json{{"idToken", kept.body["idToken"]}}).status, 200)
        << "the key outlives both instances";
}

TEST(IdTokenIssuer, WithTheDevelopmentIssuerOffItsTokensAndEndpointAreGone) {
    ServiceHarness withIssuer(StoreKind::Sqlite);
    ServiceHarness withoutIssuer(StoreKind::Sqlite, [](ServiceConfig& c) { c.devIssuer = false; });
    const std::string token = withIssuer.DevIdToken("frank@example.com");

    HttpReply mint = withoutIssuer.Call("POST", "/dev/id-token", json{{"account", "frank@example.com"}});
    EXPECT_EQ(mint.status, 404);
    HttpReply signIn = withoutIssuer.Call("POST", "/v1/auth/google", json{{"idToken", token}});
    EXPECT_EQ(signIn.status, 401);
    EXPECT_EQ(signIn.ErrorCode(), "invalid_id_token");
}

// Made at the start or while the service already answers, the key is kept and read at the next.
TEST(IdTokenIssuer, TheDevelopmentKeyIsKeptNextToTheDatabase) {
    // The restart lies between minting and the second sign-in, so the second 200 needs the key to
    // have been stored, whichever way it was made.
    for (const bool inBackground : {false, true}) {
        SCOPED_TRACE(inBackground ? "made in the background" : "made at the start");
        ServiceHarness svc(StoreKind::Sqlite, [inBackground](ServiceConfig& c) { c.devIssuerKeyInBackground = inBackground; });
        const std::string token = svc.DevIdToken("gina@example.com");
        HttpReply first = svc.Call("POST", "/v1/auth/google", json{{"idToken", token}});
        EXPECT_EQ(first.status, 200) << "a token verifies as soon as it is minted: " << first.body.dump();
        svc.Restart();
        HttpReply r = svc.Call("POST", "/v1/auth/google", json{{"idToken", token}});
        EXPECT_EQ(r.status, 200) << "a token minted before the restart still verifies: " << r.body.dump();
    }
}

// A new key pair takes a while: the issuer makes it on its own thread, so that whoever starts it
// goes on at once. The checker knows the key before the first token is minted with it.
TEST(IdTokenIssuer, ANewKeyIsMadeWhileTheIssuerIsAlreadyInUse) {
    // Holds the key maker back until the constructor has returned. If the constructor waited for
    // the key, the test would hang before reaching `set_value`.
    std::promise<void> go;
    std::shared_future<void> mayMake = go.get_future().share();
    const RsaKey key = RsaKey::Generate(2048);
    ManualClock clock(1'700'000'000'000);
    // Declared before the issuer, whose callback refers to it; locals are destroyed in reverse, so
    // the issuer goes first.
    IdTokenVerifier verifier("client", clock.AsClock());
    DevIssuer issuer(
        [mayMake, key] {
            mayMake.wait(); // held until the issuer is already there
            return key;
        },
        clock.AsClock(), [&verifier](const std::string& kid, const RsaKey& made) { verifier.AddKey(kid, made, {DevIssuer::kIssuer}); });
    go.set_value();
    // Needs the key and so waits for the maker if it is not done. The test never adds the key to
    // the verifier itself: the check below passes only because the callback ran before the token
    // was handed out.
    const std::string token = issuer.Mint("hana@example.com", "Hana", "client", 600);
    EXPECT_EQ(issuer.Kid(), "dev-" + key.Fingerprint());
    EXPECT_EQ(verifier.Verify(token).subject, DevIssuer::SubjectFor("hana@example.com"));
}

TEST(IdTokenIssuer, AKeyThatCannotBeMadeIsToldWhenItIsUsed) {
    // The constructor returns normally although the maker throws. The error is kept and comes out
    // of Mint with its own type, so a failed key does not end the process or pass unnoticed.
    DevIssuer issuer([]() -> RsaKey { throw CryptoError("no room for the key file"); }, ManualClock(0).AsClock(), {});
    EXPECT_THROW(issuer.Mint("ivan@example.com", "Ivan", "client", 600), CryptoError);
}

} // namespace
} // namespace Tolvan::Cloud::Testing
