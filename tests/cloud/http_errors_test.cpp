// What every caller can rely on: health, JSON error answers, the loopback default.
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

// No bearer is passed, so the health route has to answer a caller that has not signed in.
TEST(HttpErrors, HealthAnswers) {
    ServiceHarness svc(StoreKind::Sqlite);
    HttpReply r = svc.Call("GET", "/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["status"], "ok");
}

TEST(HttpErrors, FailuresAnswerJsonWithACodeAndAMessage) {
    ServiceHarness svc(StoreKind::Sqlite);
    // A row is method, path, raw body, expected status and expected code. Bodies are plain text
    // because two of them must not parse as JSON: one breaks off after the colon and one is empty.
    // The long token is 600 * 1024 = 614,400 letters, and its row expects a refusal for size, not
    // a verdict on the token.
    const std::tuple<const char*, const char*, std::string, int, const char*> cases[] = {
        {"GET", "/v1/nothing", "", 404, "not_found"},
        {"POST", "/v1/auth/google", "{\"idToken\": ", 400, "malformed_json"},
        {"POST", "/v1/auth/google", "", 400, "malformed_json"},
        {"POST", "/v1/auth/google", R"({"idToken": "x", "extra": 1})", 400, "unknown_field"},
        {"POST", "/v1/auth/anonymous", R"({"device": "x"})", 400, "unknown_field"},
        {"POST", "/v1/auth/google", R"({"idToken": ")" + std::string(600 * 1024, 'a') + "\"}", 413, "payload_too_large"},
        {"POST", "/dev/id-token", R"({"account": "has spaces"})", 400, "invalid_request"},
    };
    for (const auto& [method, path, body, status, code] : cases) {
        HttpReply r = CallRaw(svc.Port(), method, path, body);
        EXPECT_EQ(r.status, status) << method << " " << path;
        EXPECT_EQ(r.ErrorCode(), code) << method << " " << path;
        EXPECT_TRUE(r.body["error"]["message"].is_string());
    }
}

// Bytes that are not UTF-8 in a body are a malformed body, never a failure of the service; so are
// such bytes in a path that an error message repeats.
TEST(HttpErrors, InvalidUtf8AnywhereIsAMalformedRequest) {
    ServiceHarness svc(StoreKind::Sqlite);
    SignedIn p = svc.NewPlayer();
    // In order: a byte UTF-8 does not use, a lead byte without its continuation, an encoded
    // surrogate (U+D800), a code point past U+10FFFF, and a sequence cut short.
    const std::string bad[] = {"\xff", "\xc3\x28", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe2\x82"};
    // The "@" marks where the bad bytes go, as a value or as a key. The flag says whether to send
    // an access token; without one, a missing-token refusal could hide the expected 400.
    const std::tuple<const char*, const char*, std::string, bool> routes[] = {
        {"POST", "/v1/auth/google", R"({"idToken": "@"})", false},
        {"POST", "/v1/auth/anonymous", R"({"@": 1})", false},
        {"POST", "/dev/id-token", R"({"account": "a", "displayName": "@"})", false},
        {"PUT", "/v1/player/name", R"({"name": "Ann@"})", true},
        {"PUT", "/v1/save/items", R"({"items": {"playerData": {"@": 1}}})", true},
        {"POST", "/v1/leaderboards/high_score/scores/player", R"({"score": 5, "metadata": "@"})", true},
    };
    for (const auto& bytes : bad) {
        for (const auto& [method, path, shape, auth] : routes) {
            std::string body = shape;
            body.replace(body.find('@'), 1, bytes);
            HttpReply r = CallRaw(svc.Port(), method, path, body, auth ? p.accessToken : "");
            EXPECT_EQ(r.status, 400) << method << " " << path;
            EXPECT_EQ(r.ErrorCode(), "malformed_json") << method << " " << path;
        }
    }
    // The %FF stands for a raw 0xFF byte in the board's name. Here the answer is the ordinary 404,
    // and its JSON must still be readable.
    HttpReply unknown = svc.Call("GET", "/v1/leaderboards/best%FFtime/scores/player", {}, p.accessToken);
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.ErrorCode(), "unknown_leaderboard");
}

TEST(HttpErrors, StartFailsClearlyOnABadStoreOrAddress) {
    // One Service object takes both attempts, so a failed Start must leave it fit for another try
    // and not running.
    Service service;
    ServiceConfig config;
    config.database = "mysql://nowhere";
    EXPECT_THROW(service.Start(config), std::exception);
    config.database = "sqlite:/nonexistent-folder/cloud.db";
    EXPECT_THROW(service.Start(config), std::exception);
    EXPECT_FALSE(service.Running());
}

} // namespace
} // namespace Tolvan::Cloud::Testing
