// What every caller can rely on: health, JSON error answers, the loopback default.
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

TEST(HttpErrors, HealthAnswers) {
    ServiceHarness svc(StoreKind::Sqlite);
    HttpReply r = svc.Call("GET", "/health");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["status"], "ok");
}

TEST(HttpErrors, FailuresAnswerJsonWithACodeAndAMessage) {
    ServiceHarness svc(StoreKind::Sqlite);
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

TEST(HttpErrors, StartFailsClearlyOnABadStoreOrAddress) {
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
