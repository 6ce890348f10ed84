// The per-player save over HTTP on both stores.
#include "cloud_test_support.h"

namespace Tolvan::Cloud::Testing {
namespace {

// The store kind is the test parameter, so each test below runs once on SQLite and once on
// PostgreSQL.
class CloudSaveApiTest : public StoreTest {
protected:
    // GoogleTest makes a new fixture for each test, so each starts its own service on an empty
    // database.
    ServiceHarness svc{GetParam()};

    // The path names no player: the access token alone decides whose items are written.
    HttpReply Save(const SignedIn& p, const json& items) {
        return svc.Call("PUT", "/v1/save/items", json{{"items", items}}, p.accessToken);
    }
    // `keys` goes into the query as it is, comma-separated, so pass only names that need no URL
    // escaping.
    HttpReply Load(const SignedIn& p, const std::string& keys) {
        return svc.Call("GET", "/v1/save/items?keys=" + keys, {}, p.accessToken);
    }
};

// The game's new player record, character for character.
const char* kNewRecord =
    R"({"age":50,"highScore":0.0,"coinCount":0.0,"gemCount":0.0,"plateNumberLine1":"14-AB","plateNumberLine2":"749.53",)"
    R"("bikes":{},"powerUps":{},"nonConsumableItems":{},"consumableItems":{}})";

TEST_P(CloudSaveApiTest, SavedValuesComeBackAndMissingKeysAreAbsent) {
    SignedIn p = svc.NewPlayer();
    // A key that was never saved is no error: the answer is an empty object.
    EXPECT_EQ(Load(p, "playerData").body["items"], json::object());

    // The members are not in alphabetical order and the zeros are written 0.0, so the text
    // comparison below fails if a store sorts members or turns 0.0 into 0.
    const json record = json::parse(kNewRecord);
    ASSERT_EQ(Save(p, {{"playerData", record}, {"settings", {{"volume", 0.25}}}}).status, 200);
    HttpReply loaded = Load(p, "playerData,settings,nothing");
    ASSERT_EQ(loaded.status, 200) << loaded.body.dump();
    // Three keys were asked for; "nothing" is left out, not returned as null.
    EXPECT_EQ(loaded.body["items"].size(), 2u);
    EXPECT_EQ(loaded.body["items"]["playerData"]["value"].dump(), kNewRecord) << "the stored form is kept exactly";
    EXPECT_EQ(loaded.body["items"]["settings"]["value"]["volume"], 0.25);
    EXPECT_TRUE(loaded.body["items"]["playerData"]["modifiedAt"].is_string());

    json changed = record;
    changed["coinCount"] = 1250.0;
    // Sends one key only, to show that a save merges by key and does not replace the player's
    // whole set.
    ASSERT_EQ(Save(p, {{"playerData", changed}}).status, 200);
    EXPECT_EQ(Load(p, "playerData").body["items"]["playerData"]["value"]["coinCount"], 1250.0);
    EXPECT_EQ(Load(p, "settings").body["items"]["settings"]["value"]["volume"], 0.25) << "other keys untouched";
}

TEST_P(CloudSaveApiTest, APlayerReachesOnlyItsOwnItems) {
    SignedIn a = svc.NewPlayer();
    SignedIn b = svc.NewPlayer();
    ASSERT_EQ(Save(a, {{"playerData", {{"coinCount", 999.0}}}}).status, 200);
    // Asked before b has saved anything, so a leak of a's 999 would show here. Afterwards both
    // hold the same key with different values.
    EXPECT_EQ(Load(b, "playerData").body["items"], json::object());
    ASSERT_EQ(Save(b, {{"playerData", {{"coinCount", 1.0}}}}).status, 200);
    EXPECT_EQ(Load(a, "playerData").body["items"]["playerData"]["value"]["coinCount"], 999.0);
    EXPECT_EQ(Load(b, "playerData").body["items"]["playerData"]["value"]["coinCount"], 1.0);
    EXPECT_EQ(svc.Call("GET", "/v1/save/items?keys=playerData").status, 401) << "no token, no items";
}

TEST_P(CloudSaveApiTest, BadRequestsAreRefusedAndChangeNothing) {
    SignedIn p = svc.NewPlayer();
    ASSERT_EQ(Save(p, {{"playerData", {{"coinCount", 5.0}}}}).status, 200);
    json many = json::object();
    // The values are harmless by themselves, so only the count of 21 can get this request refused.
    for (int i = 0; i < 21; ++i) many["k" + std::to_string(i)] = i;
    // The two oversized bodies expect 413, the rest 400. `what` names the failing case in the
    // output.
    struct Case {
        const char* what;
        std::string body;
        int status;
    } cases[] = {
        {"malformed JSON", R"({"items": {"playerData": )", 400},
        {"not an object", R"([1, 2])", 400},
        {"items not an object", R"({"items": [1]})", 400},
        {"no items", R"({"items": {}})", 400},
        {"unknown member", R"({"items": {"playerData": 1}, "force": true})", 400},
        {"bad key", R"({"items": {"player data": 1}})", 400},
        {"too many items", json{{"items", many}}.dump(), 400},
        {"value too large", json{{"items", {{"playerData", std::string(300 * 1024, 'x')}}}}.dump(), 413},
        {"body too large", json{{"items", {{"playerData", std::string(600 * 1024, 'x')}}}}.dump(), 413},
        {"nested too deep", R"({"items": {"playerData": )" + std::string(100, '[') + std::string(100, ']') + "}}", 400},
    };
    for (const auto& c : cases) {
        // CallRaw, because a json value could not carry the malformed body.
        HttpReply r = CallRaw(svc.Port(), "PUT", "/v1/save/items", c.body, p.accessToken);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_FALSE(r.ErrorCode().empty()) << c.what;
    }
    // In turn: no key list, an empty list, an empty name between commas, a key with an escaped
    // space, and an unknown parameter.
    const char* badLoads[] = {"/v1/save/items", "/v1/save/items?keys=", "/v1/save/items?keys=a,,b",
                              "/v1/save/items?keys=bad%20key", "/v1/save/items?keys=a&other=1"};
    for (const char* path : badLoads) EXPECT_EQ(svc.Call("GET", path, {}, p.accessToken).status, 400) << path;
    // The value saved at the start must have survived every refused request.
    EXPECT_EQ(Load(p, "playerData").body["items"]["playerData"]["value"], json({{"coinCount", 5.0}}));
}

// One player cannot make the store grow without end: a few keys and a megabyte of values at most.
TEST_P(CloudSaveApiTest, APlayerKeepsAtMostItsQuotaOfKeysAndBytes) {
    SignedIn p = svc.NewPlayer();
    const size_t keys = svc.Config().maxSaveKeysPerPlayer;
    // Fills the quota exactly, so the next new key is the first one over it.
    for (size_t i = 0; i < keys; ++i) ASSERT_EQ(Save(p, {{"k" + std::to_string(i), int(i)}}).status, 200) << i;
    HttpReply over = Save(p, {{"one_more", 1}});
    EXPECT_EQ(over.status, 413);
    EXPECT_EQ(over.ErrorCode(), "save_quota_exceeded");
    EXPECT_EQ(Save(p, {{"k0", "replaced"}}).status, 200) << "replacing a key adds none";
    EXPECT_EQ(Load(p, "one_more").body["items"], json::object());

    // A second player, since the first has used up its keys and would be refused for that instead.
    SignedIn q = svc.NewPlayer();
    const std::string big(250 * 1000, 'x');
    // A string stored as JSON has two quotes around it, so each value takes 250,002 bytes. A quota
    // of 1,000,000 would give 3: 750,006 fit, and a fourth would make 1,000,008.
    const size_t fit = svc.Config().maxSaveBytesPerPlayer / (big.size() + 2);
    for (size_t i = 0; i < fit; ++i) ASSERT_EQ(Save(q, {{"b" + std::to_string(i), big}}).status, 200) << i;
    HttpReply tooMuch = Save(q, {{"b_last", big}});
    EXPECT_EQ(tooMuch.status, 413);
    EXPECT_EQ(tooMuch.ErrorCode(), "save_quota_exceeded");
    EXPECT_EQ(Save(q, {{"b0", "small"}}).status, 200);
    // "small" takes 7 bytes with its quotes, so the values now come to fit * 250,002 + 7. The
    // quota must leave at least those 7 bytes spare for this to pass.
    EXPECT_EQ(Save(q, {{"b_last", big}}).status, 200) << "room again once a value shrank";
}

// StoreKindName puts the store into the test's name, so a failure tells which one it came from.
INSTANTIATE_TEST_SUITE_P(Stores, CloudSaveApiTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         StoreKindName);

} // namespace
} // namespace Tolvan::Cloud::Testing
