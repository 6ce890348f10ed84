// The player record: new-record values, the stored JSON form, reading it back, the deep copy and
// the holder's leaderboard entry.
#include <gtest/gtest.h>

#include "game/progress/player_data.h"
#include "game/progress/player_data_leaderboard_entry.h"
#include "game/progress/player_data_so.h"
#include "platform/log.h"
#include "platform/services/service_connection.h"

using namespace Tolvan::Server::SaveLoad;
using Tolvan::PowerUps::PowerUpType;
using Tolvan::Platform::LogCapture;
using Tolvan::Platform::LogLevel;

namespace Tolvan::Server::SaveLoad {
// GoogleTest finds this by argument-dependent lookup, so it has to stand in PlayerData's own
// namespace. A failed comparison then shows both records as stored text rather than raw bytes.
void PrintTo(const PlayerData& d, std::ostream* os) { *os << ToJsonText(d); }
} // namespace Tolvan::Server::SaveLoad

namespace {

// Counts log lines of any level by their beginning. Searching backwards from position 0 can match
// nowhere but at the start, so a prefix that turns up later in a line is not counted.
int StartingWith(const LogCapture& log, const std::string& prefix) {
    int n = 0;
    for (const auto& l : log.Lines()) n += l.text.rfind(prefix, 0) == 0;
    return n;
}
// The exact text of an untouched record, shared by the record and holder tests. Balances are
// written as doubles and keep their ".0", while age is an integer and has none.
constexpr const char* kNewRecordJson =
    R"({"age":50,"highScore":0.0,"coinCount":0.0,"gemCount":0.0,"plateNumberLine1":"14-AB","plateNumberLine2":"749.53",)"
    R"("bikes":{},"powerUps":{},"nonConsumableItems":{},"consumableItems":{}})";

// Every member differs from its new-record value, so a member that is lost or reset shows up in a
// comparison. The entries are deliberately not in alphabetical order, which would expose sorting,
// and the zero levels and the false flag prove that such entries are stored rather than dropped.
PlayerData FilledRecord() {
    PlayerData d;
    d.age = 12;
    d.highScore = 1234.5;
    d.coinCount = 1250;
    d.gemCount = 0.1;
    d.plateNumberLine1 = "TR-01";
    d.plateNumberLine2 = "\"QT\" \\ L";
    d.bikes["sport_red"] = 2;
    d.bikes["lead_normal"] = 0;
    d.powerUps[PowerUpType::Shield] = 1;
    d.powerUps[PowerUpType::CoinMagnet] = 0;
    d.nonConsumableItems["ninja_lead"] = true;
    d.nonConsumableItems["nitro_red"] = false;
    d.consumableItems["head_start"] = 3;
    return d;
}
} // namespace

TEST(PlayerData, NewRecordHasTheStartingValuesAndItsExactStoredText) {
    PlayerData d;
    EXPECT_EQ(d.age, 50);
    EXPECT_EQ(d.highScore, 0);
    EXPECT_EQ(d.coinCount, 0);
    EXPECT_EQ(d.gemCount, 0);
    EXPECT_EQ(d.plateNumberLine1, "14-AB");
    EXPECT_EQ(d.plateNumberLine2, "749.53");
    EXPECT_TRUE(d.bikes.empty() && d.powerUps.empty() && d.nonConsumableItems.empty() && d.consumableItems.empty());
    EXPECT_EQ(ToJsonText(d), kNewRecordJson);
}

TEST(PlayerData, StoredTextKeepsMemberAndEntryOrderNumberFormsAndKindNames) {
    PlayerData d = FilledRecord();
    // Compared as whole text, because order and number form are part of what is promised: 1250
    // becomes 1250.0, 0.1 stays short, and power-ups are keyed by name in the order they were
    // inserted, Shield before CoinMagnet.
    EXPECT_EQ(ToJsonText(d),
              R"({"age":12,"highScore":1234.5,"coinCount":1250.0,"gemCount":0.1,"plateNumberLine1":"TR-01",)"
              R"("plateNumberLine2":"\"QT\" \\ L","bikes":{"sport_red":2,"lead_normal":0},)"
              R"("powerUps":{"Shield":1,"CoinMagnet":0},"nonConsumableItems":{"ninja_lead":true,"nitro_red":false},)"
              R"("consumableItems":{"head_start":3}})");
}

TEST(PlayerData, RoundTripGivesTheSameRecordAndText) {
    PlayerData d = FilledRecord();
    d.highScore = 0.1 + 0.2; // needs all 17 digits to read back exactly
    const std::string text = ToJsonText(d);
    PlayerData back;
    ASSERT_TRUE(FromJsonText(text, back));
    EXPECT_EQ(back, d);
    EXPECT_EQ(back.highScore, 0.1 + 0.2);
    // Writing what was read must give identical text, which also catches a change of order or
    // number form that comparing values might miss.
    EXPECT_EQ(ToJsonText(back), text);
    // Entry order survives the trip too.
    EXPECT_EQ(back.bikes.begin()->first, "sport_red");
    EXPECT_EQ(back.powerUps.begin()->first, PowerUpType::Shield);
}

TEST(PlayerData, NlohmannConversionsUseTheStoredForm) {
    PlayerData d = FilledRecord();
    // The implicit conversion goes through the library's own hooks. The ordered json type is
    // needed for the dump to keep member order and match ToJsonText.
    nlohmann::ordered_json j = d;
    EXPECT_EQ(j.dump(), ToJsonText(d));
    auto parsed = nlohmann::ordered_json::parse(ToJsonText(d));
    EXPECT_EQ(parsed.get<PlayerData>(), d);
    // A plain json value sorts object members, so only the entry order differs.
    auto plain = nlohmann::json::parse(ToJsonText(d)).get<PlayerData>();
    EXPECT_EQ(plain.bikes.begin()->first, "lead_normal");
    // RecordMap equality also looks at entry order, so the sorted copy is checked key by key
    // instead of being compared with the original.
    EXPECT_EQ(plain.bikes.at("sport_red"), 2);
    EXPECT_EQ(plain.coinCount, d.coinCount);
}

TEST(PlayerData, MissingMembersKeepTheirNewRecordValues) {
    PlayerData d;
    ASSERT_TRUE(FromJsonText(R"({"coinCount":75.0,"bikes":{"lead_normal":1}})", d));
    EXPECT_EQ(d.coinCount, 75);
    EXPECT_EQ(d.bikes.at("lead_normal"), 1);
    EXPECT_EQ(d.age, 50);
    EXPECT_EQ(d.plateNumberLine1, "14-AB");
    EXPECT_EQ(d.plateNumberLine2, "749.53");
    EXPECT_TRUE(d.consumableItems.empty());
    EXPECT_TRUE(d.powerUps.empty());

    // Every member of a full record, taken away one at a time, comes back as in a new record.
    const auto full = ToJson(FilledRecord());
    const auto fresh = ToJson(PlayerData());
    // One member is removed from a copy in each pass, so the full record stays intact for the
    // next. As the filled record differs from a new one in each member, a value that slipped
    // through would not equal the fresh one.
    for (const auto& [member, value] : full.items()) {
        auto without = full;
        without.erase(member);
        PlayerData r = FromJson(without);
        EXPECT_EQ(ToJson(r)[member], fresh[member]) << member;
    }
}

TEST(PlayerData, UnknownMembersAndUnknownKindsAreIgnored) {
    LogCapture log;
    PlayerData d;
    ASSERT_TRUE(FromJsonText(
        R"({"age":20,"favouriteColour":"red","extra":{"a":[1,2]},"powerUps":{"Shield":2,"Laser":4,"1":3}})", d));
    // The known member is still read although an unknown one with nested content sits next to it.
    EXPECT_EQ(d.age, 20);
    // "Laser" is no known kind, and the key "1" is refused as well: kinds are recognised by name
    // and not by number.
    ASSERT_EQ(d.powerUps.size(), 1u);
    EXPECT_EQ(d.powerUps.at(PowerUpType::Shield), 2);
    EXPECT_TRUE(log.Contains("Laser"));
}

TEST(PlayerData, WrongTypedMembersAndEntriesAreSkippedWithAWarning) {
    LogCapture log;
    PlayerData d;
    // Each bad value stands for one kind of mismatch: text for a number, null, a number for text,
    // an array for a map. The good entries among them show that a fault costs its own member or
    // entry and not the whole record.
    ASSERT_TRUE(FromJsonText(R"({"age":"old","highScore":"12","coinCount":null,"gemCount":7,)"
                             R"("plateNumberLine1":5,"bikes":[1],"consumableItems":{"ok":2,"bad":"x","big":4294967296,)"
                             R"("whole":3.0,"half":2.5},"nonConsumableItems":{"a":1,"b":true}})",
                             d));
    EXPECT_EQ(d.age, 50);
    EXPECT_EQ(d.highScore, 0);
    EXPECT_EQ(d.coinCount, 0);
    // An integer is accepted where a double is expected, so 7 is no type error.
    EXPECT_EQ(d.gemCount, 7);
    EXPECT_EQ(d.plateNumberLine1, "14-AB");
    EXPECT_TRUE(d.bikes.empty());
    // "ok" and "whole" remain. 3.0 has no fraction and is read as 3, 2.5 is refused, and
    // 4294967296 is 2 to the power of 32, beyond what an int32_t can hold.
    EXPECT_EQ(d.consumableItems.size(), 2u);
    EXPECT_EQ(d.consumableItems.at("ok"), 2);
    EXPECT_EQ(d.consumableItems.at("whole"), 3);
    // The number 1 does not pass for true, so "a" is dropped and "b" stays.
    EXPECT_EQ(d.nonConsumableItems.size(), 1u);
    EXPECT_TRUE(d.nonConsumableItems.at("b"));
    EXPECT_EQ(log.Count(LogLevel::Warning, "PlayerData: ignored 'age': wrong type"), 1);
    // The warning gives the path of an entry inside a map, "consumableItems.big", so the faulty
    // one can be found in a long record.
    EXPECT_EQ(log.Count(LogLevel::Warning, "PlayerData: ignored 'consumableItems.big': wrong type"), 1);
}

TEST(PlayerData, MalformedTextReportsAndLeavesANewRecord) {
    // Besides broken text the list has well-formed JSON whose top level is not an object, such as
    // 42 or null, and an object with a byte that is not valid UTF-8. All of them count as failure.
    const char* cases[] = {"", "{", "not json", R"({"age":51,)", "[1,2,3]", "42", "null", R"("text")",
                           "{\"age\":\xff}"};
    for (const char* text : cases) {
        LogCapture log;
        // Starting from a filled record proves that a failed read resets the target instead of
        // leaving its old contents in place.
        PlayerData d = FilledRecord();
        EXPECT_FALSE(FromJsonText(text, d)) << text;
        EXPECT_EQ(d, PlayerData()) << text;
        EXPECT_EQ(log.Lines().size(), 1u) << text;
    }
}

TEST(PlayerData, InvalidUtf8IsWrittenReplacedInsteadOfThrowing) {
    PlayerData d;
    // The byte 0xFF occurs nowhere in valid UTF-8, and the JSON library's default when writing is
    // to throw on it.
    d.plateNumberLine1 = "AB\xff";
    std::string text;
    EXPECT_NO_THROW(text = ToJsonText(d));
    PlayerData back;
    EXPECT_TRUE(FromJsonText(text, back));
    // The bad byte comes back as the three bytes of U+FFFD, the replacement character; the letters
    // before it are untouched.
    EXPECT_EQ(back.plateNumberLine1, "AB\xEF\xBF\xBD");
}

TEST(PlayerData, CopyIsDeep) {
    PlayerData source = FilledRecord();
    PlayerData copy(source);
    EXPECT_EQ(copy, source);

    // Each kind of change is tried on the copy: a new value, an added entry and a removed one. The
    // source must show none of them.
    copy.bikes["sport_red"] = 9;
    copy.powerUps[PowerUpType::Missile] = 0;
    copy.nonConsumableItems["nitro_red"] = true;
    copy.consumableItems.erase("head_start");
    copy.plateNumberLine1 = "NEW";
    EXPECT_EQ(source.bikes.at("sport_red"), 2);
    EXPECT_EQ(source.powerUps.count(PowerUpType::Missile), 0u);
    EXPECT_FALSE(source.nonConsumableItems.at("nitro_red"));
    EXPECT_EQ(source.consumableItems.at("head_start"), 3);
    EXPECT_EQ(source.plateNumberLine1, "TR-01");

    // The other direction: a later change to the source must not appear in the copy.
    source.bikes["another"] = 1;
    EXPECT_EQ(copy.bikes.count("another"), 0u);
    EXPECT_EQ(ToJsonText(PlayerData(FilledRecord())), ToJsonText(FilledRecord()));
}

TEST(PlayerData, CopyAssignmentReplacesEverythingAndStaysDeep) {
    PlayerData target;
    // Entries that the source lacks. If assignment merged instead of replacing, they would survive
    // and the comparison below would fail.
    target.bikes["old_bike"] = 4;
    target.consumableItems["shield_start"] = 1;
    const PlayerData source = FilledRecord();
    target = source;
    EXPECT_EQ(target, source);
    EXPECT_EQ(target.bikes.count("old_bike"), 0u);
    target.bikes["sport_red"] = 7;
    EXPECT_EQ(source.bikes.at("sport_red"), 2);
    // Assigning a map on its own, as merges and resets do.
    target.powerUps = PlayerData().powerUps;
    EXPECT_TRUE(target.powerUps.empty());
    target.nonConsumableItems = source.nonConsumableItems;
    EXPECT_EQ(target.nonConsumableItems, source.nonConsumableItems);
}

TEST(RecordMap, KeepsFirstInsertionOrderThroughChanges) {
    RecordMap<std::string, int32_t> m;
    m["c"] = 1;
    m["a"] = 2;
    m.emplace("b", 3);
    EXPECT_FALSE(m.emplace("a", 9).second); // an existing entry is not replaced
    m["c"] = 4;                              // nor moved by a change of value
    m.insert_or_assign("a", 5);
    // Captures the map by reference, so each call renders its state at that moment and the same
    // helper serves before and after the removals.
    auto order = [&] {
        std::string keys;
        for (const auto& [k, v] : m) keys += k + "=" + std::to_string(v) + " ";
        return keys;
    };
    // "c" and "a" got new values yet keep the places of their first insertion; "b" was added last.
    EXPECT_EQ(order(), "c=4 a=5 b=3 ");
    EXPECT_EQ(m.erase("a"), 1u);
    EXPECT_EQ(m.erase("zz"), 0u);
    m["a"] = 6; // a removed key comes back at the end
    EXPECT_EQ(order(), "c=4 b=3 a=6 ");
    EXPECT_TRUE(m.contains("b"));
    EXPECT_EQ(m.count("zz"), 0u);
    // Looking up an absent key with at throws and adds nothing, unlike the index operator used
    // above to create entries.
    EXPECT_THROW(m.at("zz"), std::out_of_range);
    // The same three keys and values as in the map, in another order. Equality therefore means
    // equal entries in equal order.
    RecordMap<std::string, int32_t> reordered{{"b", 3}, {"c", 4}, {"a", 6}};
    EXPECT_FALSE(m == reordered); // the stored text would differ
}

TEST(PlayerDataSO, HoldsANewRecordAndNoEntryUntilLoaded) {
    PlayerDataSO so;
    EXPECT_EQ(ToJsonText(so.playerData), kNewRecordJson);
    // The score is optional so that "not loaded yet" stays distinct from a loaded score of 0.
    EXPECT_FALSE(so.PlayerScore.has_value());
}

TEST(LeaderboardEntry, ReadsTheServiceAnswerAndWritesItBack) {
    // The answer has an extra member, "more", which is ignored on reading and is absent from the
    // text written back.
    auto j = nlohmann::json::parse(R"({"playerId":"p1","playerName":"Ann&Lee","rank":3,"score":1500.0,)"
                                   R"("tierId":"gold","updatedTime":"2024-05-06T07:08:09Z","metadata":"{}","more":1})");
    auto e = LeaderboardEntryFromJson(j);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->playerId, "p1");
    EXPECT_EQ(e->playerName, "Ann&Lee");
    EXPECT_EQ(e->rank, 3);
    EXPECT_EQ(e->score, 1500);
    EXPECT_EQ(e->tierId, "gold");
    EXPECT_EQ(e->updatedTime, "2024-05-06T07:08:09Z");
    EXPECT_EQ(e->metadata, "{}");
    EXPECT_EQ(ToJsonText(*e), R"({"playerId":"p1","playerName":"Ann&Lee","rank":3,"score":1500.0,"tierId":"gold",)"
                              R"("updatedTime":"2024-05-06T07:08:09Z","metadata":"{}"})");
    // Reading the written text again gives an equal entry, so no field that the entry keeps is
    // lost on the way.
    EXPECT_EQ(LeaderboardEntryFromJson(nlohmann::json::parse(ToJsonText(*e))), e);
}

TEST(LeaderboardEntry, AnswersWithoutIdOrScoreGiveNothing) {
    LogCapture log;
    // A missing id, a score given as text, and two values that are not objects. Id and numeric
    // score are the parts an entry cannot do without.
    for (const char* text : {R"({"score":1})", R"({"playerId":"p","score":"1"})", "[]", "null"})
        EXPECT_FALSE(LeaderboardEntryFromJson(nlohmann::json::parse(text))) << text;
    auto e = LeaderboardEntryFromJson(nlohmann::json::parse(R"({"playerId":"p","score":0,"rank":99999999999})"));
    ASSERT_TRUE(e);
    // The rank 99999999999 is above 2147483647, the largest int32_t, and is held at that limit
    // instead of wrapping or costing the whole entry.
    EXPECT_EQ(e->rank, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(e->tierId, "");
}

// Stored records that no game wrote: the reader keeps what lies within sane ranges.
TEST(PlayerData, OutOfRangeBalancesLevelsAndCountsAreKeptWithinRange) {
    LogCapture log;
    PlayerData d;
    ASSERT_TRUE(FromJsonText(R"({"highScore":-5,"coinCount":-120.5,"gemCount":1e300,)"
                             R"("bikes":{"a":-1,"b":2},"consumableItems":{"c":-4,"d":1},"powerUps":{"Shield":-2}})",
                             d));
    // Balances outside the range move to its nearer end: -5 and -120.5 become 0, and 1e300 becomes
    // kMaxBalance.
    EXPECT_EQ(d.highScore, 0);
    EXPECT_EQ(d.coinCount, 0);
    EXPECT_EQ(d.gemCount, Tolvan::Server::SaveLoad::kMaxBalance);
    // A negative level or count drops its entry instead of becoming 0. The difference matters
    // because an entry at level 0 is still an entry.
    EXPECT_EQ(d.bikes.size(), 1u);
    EXPECT_EQ(d.bikes.at("b"), 2);
    EXPECT_EQ(d.consumableItems.size(), 1u);
    EXPECT_TRUE(d.powerUps.empty());
    EXPECT_EQ(log.Count(LogLevel::Warning, "PlayerData: 'coinCount' was -120.5; it is read as 0"), 1);
    // A negative level is reported with the same wording as a value of the wrong type.
    EXPECT_EQ(log.Count(LogLevel::Warning, "PlayerData: ignored 'bikes.a': wrong type"), 1);
}

TEST(PlayerData, AHugeMapIsReadInLinearTimeAndCappedWithOneLineForTheRest) {
    LogCapture log;
    std::string text = R"({"coinCount":3.0,"nonConsumableItems":{)";
    // The expected counts are unsigned differences, so n has to stay above faulty + kMaxMapEntries
    // and faulty above kNamedFaultsPerMap; otherwise they would wrap round to huge numbers.
    const size_t n = 29000, faulty = 15;
    // Items 0 to 14 get the number 1, which is no flag, and from item 15 on the value is true.
    for (size_t i = 0; i < n; ++i) text += (i ? "," : "") + fmt::format("\"item{}\":{}", i, i < faulty ? "1" : "true");
    text += "}}";
    PlayerData d;
    ASSERT_TRUE(FromJsonText(text, d));
    EXPECT_EQ(d.coinCount, 3);
    ASSERT_EQ(d.nonConsumableItems.size(), kMaxMapEntries);
    // Faulty entries take no room under the cap. The kept ones run from item15 through the next
    // kMaxMapEntries items, so this is the last to fit and the one after it is the first left out.
    EXPECT_TRUE(d.nonConsumableItems.contains(fmt::format("item{}", faulty + kMaxMapEntries - 1)));
    EXPECT_FALSE(d.nonConsumableItems.contains(fmt::format("item{}", faulty + kMaxMapEntries)));
    // The faulty entries: the first few by name, the rest in one line; then what lies beyond the cap.
    EXPECT_EQ(StartingWith(log, "PlayerData: ignored 'nonConsumableItems.item"), static_cast<int>(kNamedFaultsPerMap));
    EXPECT_EQ(log.Count(LogLevel::Warning, fmt::format("PlayerData: ignored {} more entries of 'nonConsumableItems'",
                                                       faulty - kNamedFaultsPerMap)),
              1);
    EXPECT_EQ(log.Count(LogLevel::Warning,
                        fmt::format("PlayerData: 'nonConsumableItems' holds more than {} entries; the other {} were left out",
                                    kMaxMapEntries, n - faulty - kMaxMapEntries)),
              1);
}

TEST(PlayerData, AStoredValueNestedVeryDeepIsReadWithoutItsDeepParts) {
    // As the cloud save answers it: the record under items.playerData.value.
    const size_t depth = 200000;
    // 200000 arrays, one inside the other. Code that descends one call per level could run out of
    // stack on such a value.
    std::string junk(depth, '[');
    junk += std::string(depth, ']');
    const std::string body = R"({"items":{"playerData":{"value":{"coinCount":78.0,"deep":)" + junk +
                             R"(,"bikes":{"x":)" + junk + R"(,"y":1}}}}})";
    bool trimmed = false;
    const auto parsed = Tolvan::Platform::Services::ParseAnswerBody(body, &trimmed);
    // The parser reports that it cut something away, yet the rest of the answer remains usable.
    EXPECT_TRUE(trimmed);
    const PlayerData d = parsed["items"]["playerData"]["value"].get<PlayerData>();
    EXPECT_EQ(d.coinCount, 78);
    // The entry "x" held the deep value and yields no level, while its neighbour "y" is read as
    // usual.
    EXPECT_EQ(d.bikes.size(), 1u);
    EXPECT_EQ(d.bikes.at("y"), 1);
}

TEST(StartingPowerUps, AreAddedToARecordThatLacksThemAndNeverLowerAnOwnedLevel) {
    // New kinds are appended in this order, behind those the record already has. The expected maps
    // below depend on it, since their equality is sensitive to order.
    const std::vector<StartingPowerUp> starting = {
        {PowerUpType::CoinMagnet, 1}, {PowerUpType::Shield, 1}, {PowerUpType::Missile, 1}};
    struct Case {
        const char* name;
        RecordMap<PowerUpType, int32_t> before;
        RecordMap<PowerUpType, int32_t> after;
        bool added;
    };
    // Owning a kind means having an entry for it, whatever its level: Missile at 0 stays at 0 and
    // is not raised to 1, and Shield at 3 is not lowered. The flag tells whether at least one
    // entry was added.
    const Case cases[] = {
        {"a new record", {}, {{PowerUpType::CoinMagnet, 1}, {PowerUpType::Shield, 1}, {PowerUpType::Missile, 1}}, true},
        {"a record owning one kind at a higher level",
         {{PowerUpType::Shield, 3}},
         {{PowerUpType::Shield, 3}, {PowerUpType::CoinMagnet, 1}, {PowerUpType::Missile, 1}},
         true},
        {"a record owning one kind at its first level",
         {{PowerUpType::Missile, 0}},
         {{PowerUpType::Missile, 0}, {PowerUpType::CoinMagnet, 1}, {PowerUpType::Shield, 1}},
         true},
        {"a record owning every kind",
         {{PowerUpType::CoinMagnet, 4}, {PowerUpType::Shield, 2}, {PowerUpType::Missile, 0}},
         {{PowerUpType::CoinMagnet, 4}, {PowerUpType::Shield, 2}, {PowerUpType::Missile, 0}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerData record = FilledRecord();
        record.powerUps = c.before;
        // Copied before the grant, with nothing but the power-ups replaced, so the comparison also
        // catches a change to a balance, a plate or another map.
        PlayerData expected = record;
        expected.powerUps = c.after;
        EXPECT_EQ(GrantStartingPowerUps(record, starting), c.added);
        EXPECT_EQ(record, expected) << "nothing else in the record changes";
        // The first call has filled the gaps, so repeating the grant must report that nothing was
        // added.
        EXPECT_FALSE(GrantStartingPowerUps(record, starting)) << "a second grant adds nothing";
    }
}
