// The leaderboard lists: the row rule (rank text, shown name, score text, colours), which entries
// become rows and when the player gets the extra row; a list filled from the service; and the run's
// score sent only when it beats the player's entry.
#include "game/server/online_test_support.h"

#include "game/core/score_counter.h"
#include "game/server/leaderboard/leaderboard.h"
#include "game/server/leaderboard/leaderboard_rows.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "platform/ui/ui_factory.h"

namespace Tolvan::OnlineTesting {
namespace {

using namespace Tolvan::Server;
using Platform::GameObject;
using Platform::Services::LeaderboardPage;
namespace Colors = LeaderboardColors;
using ServiceEntry = Platform::Services::LeaderboardEntry;

// The cut comes at the first '#', so "a#b#c" gives "a" and not "a#b". Each '&' becomes one space
// with no trimming or merging: "&&" stays two spaces. A name that starts with '#' ends up empty
// rather than falling back to the stored text.
TEST(LeaderboardRowTest, ShownNameTurnsAmpersandsIntoSpacesAndDropsEverythingFromTheFirstHash) {
    struct Case {
        const char* stored;
        const char* shown;
    };
    const Case cases[] = {
        {"Jane&Q&Public", "Jane Q Public"},
        {"Jane&Q&Public#1234", "Jane Q Public"},
        {"SwiftRider#0042", "SwiftRider"},
        {"a#b#c", "a"},
        {"#hidden", ""},
        {"&&", "  "},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShownPlayerName(c.stored), c.shown) << c.stored;
}

// Ranks come in zero-based and are shown one higher, and the stripe follows the shown number: rank
// 0 is "1." and takes the odd colour. The player's colour wins over the stripe, whether the shown
// rank is even (4) or odd (51).
TEST(LeaderboardRowTest, RowTextsAndColoursFollowTheShownRank) {
    struct Case {
        int32_t rank;
        const char* name;
        double score;
        bool isPlayer;
        const char* rankText;
        const char* nameText;
        const char* scoreText;
        glm::vec4 background;
    };
    // Scores are rounded to whole numbers before the thousands are grouped: 1234567.4 goes down to
    // "1,234,567". The 120.5 case pins halves going up to "121"; rounding halves to the even
    // number would give "120".
    const Case cases[] = {
        {0, "Top#1", 1234567.4, false, "1.", "Top", "1,234,567", Colors::kOdd},
        {1, "Second", 1000, false, "2.", "Second", "1,000", Colors::kEven},
        {2, "Third", 999, false, "3.", "Third", "999", Colors::kOdd},
        {3, "Jane&Q&Public#7", 120.5, true, "4.", "Jane Q Public  (You)", "121", Colors::kPlayer},
        {50, "Late", 1, true, "51.", "Late  (You)", "1", Colors::kPlayer},
    };
    for (const Case& c : cases) {
        const LeaderboardRowContent row = MakeLeaderboardRow(c.rank, c.name, c.score, c.isPlayer);
        EXPECT_EQ(row.rank, c.rankText);
        EXPECT_EQ(row.name, c.nameText);
        EXPECT_EQ(row.score, c.scoreText);
        // The colour carries no text of its own in a failure, so the shown rank is added to tell
        // which case broke.
        EXPECT_EQ(row.background, c.background) << c.rankText;
    }
    // The suffix is joined after the name has been cleaned, with two spaces before "(You)". A list
    // that builds the player's row by itself can thus use the same text as a row made from a page.
    EXPECT_EQ(PlayerRowName("Jane&Q&Public#1"), "Jane Q Public  (You)");
}

// Builds a page in the service's order: first the scored entries, falling by one from 9000, then
// the zero scores. Ids are "p0", "p1" and so on, and an entry's rank equals its index. Page(9, 3)
// gives ranks 0 to 8 with scores 9000 to 8992, then ranks 9 to 11 with 0.
std::vector<ServiceEntry> Page(int withScore, int withZero, const std::string& tier = "gold") {
    std::vector<ServiceEntry> results;
    for (int i = 0; i < withScore + withZero; ++i)
        results.push_back(ServiceEntry{"p" + std::to_string(i), "Player" + std::to_string(i) + "#1", i,
                                       i < withScore ? 9000.0 - i : 0.0, tier, "", ""});
    return results;
}

TEST(LeaderboardRowTest, RowsStopAtTheFirstEntryWithoutAScore) {
    const auto results = Page(9, 3);
    const auto rows = RowsToShow(results, "p4");
    ASSERT_EQ(rows.size(), 9u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // A row refers to its entry by index into the page, so rows and entries must line up from
        // the start.
        EXPECT_EQ(rows[i].entry, i);
        EXPECT_EQ(rows[i].isPlayer, i == 4);
    }
    // The player gets no exception here: p0 is the player, but a zero score at the top still ends
    // the list before its first row.
    EXPECT_TRUE(RowsToShow(Page(0, 2), "p0").empty());
    // Nobody is the player when no one is signed in.
    for (const auto& r : RowsToShow(Page(3, 0), "")) EXPECT_FALSE(r.isPlayer);
}

// An extra row needs a known entry of the list's own tier that the normal rows leave out. That
// happens in two ways: the rank is at or past the limit, or the score is zero, since rows stop at
// the first zero.
TEST(LeaderboardRowTest, TheExtraPlayerRowIsForAPlayerOfThisTierNotAmongTheRowsShown) {
    using Entry = SaveLoad::LeaderboardEntry;
    struct Case {
        const char* name;
        std::optional<Entry> entry;
        bool extraRow;
    };
    // With a limit of 50, zero-based rank 49 is the fiftieth row and needs nothing extra, while
    // rank 50 is the first one left out. Rank 12 is well inside the limit but has score 0, so it
    // still needs the extra row.
    const Case cases[] = {
        {"no known entry", std::nullopt, false},
        {"another tier", Entry{"me", "Me", 60, 10, "silver", "", ""}, false},
        {"rank 50 shown as 51.", Entry{"me", "Me", 50, 8100, "gold", "", ""}, true},
        {"among the zero scores", Entry{"me", "Me", 12, 0, "gold", "", ""}, true},
        {"in the top rows", Entry{"me", "Me", 3, 8500, "gold", "", ""}, false},
        {"rank 49 is still shown", Entry{"me", "Me", 49, 8100, "gold", "", ""}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(NeedsExtraPlayerRow(c.entry, Tier::Gold, 50), c.extraRow) << c.name;
}

TEST(LeaderboardRowTest, TierNamesAreTheServiceIds) {
    const std::pair<Tier, const char*> names[] = {{Tier::Champion, "champion"},
                                                   {Tier::Diamond, "diamond"},
                                                   {Tier::Gold, "gold"},
                                                   {Tier::Silver, "silver"},
                                                   {Tier::Bronze, "bronze"}};
    // Both directions are checked, because a tier name that does not convert back to its tier
    // would make a player's entry look like one of another tier.
    for (const auto& [tier, name] : names) {
        EXPECT_EQ(TierName(tier), name);
        EXPECT_EQ(TierFromName(name), tier);
    }
    // The match is exact, including case, and an unknown name gives an empty optional instead of a
    // default tier.
    EXPECT_FALSE(TierFromName("Gold").has_value());
    EXPECT_FALSE(TierFromName("").has_value());
}

// A list under a canvas with an inactive template row, as the menu builds it.
struct ListScene {
    // The list object is switched off before the component is added, so its template, tier and
    // holder are in place before it is first enabled. Enabling is what starts the page request,
    // and tests that want one switch the object on themselves.
    ListScene(Platform::World& world, Tier tier) {
        Platform::UI::Canvas* canvas = Platform::UI::CreateCanvas("Menu", world);
        GameObject* templates = GameObject::Create("Templates", canvas->transform());
        templates->SetActive(false);
        Platform::UI::Image* bg = Platform::UI::CreateImage("Row", templates->transform());
        row = bg->gameObject().AddComponent<LeaderboardRecordUI>();
        row->background = bg;
        row->rank = Platform::UI::CreateText("Rank", bg->transform(), "");
        row->recordName = Platform::UI::CreateText("Name", bg->transform(), "");
        row->score = Platform::UI::CreateText("Score", bg->transform(), "");
        GameObject* listObject = GameObject::Create("List", canvas->transform());
        listObject->SetActive(false);
        list = listObject->AddComponent<Leaderboard>();
        list->leaderboardRecordUI = row;
        list->tierID = tier;
        list->playerDataSO = holder;
    }
    // Looks at the list's direct children only, so the template under "Templates" is not counted.
    // Child order is display order, which is why the tests can index the result by row.
    std::vector<LeaderboardRecordUI*> Rows() const {
        std::vector<LeaderboardRecordUI*> out;
        for (auto* child : list->transform().Children())
            if (auto* r = child->gameObject().GetComponent<LeaderboardRecordUI>()) out.push_back(r);
        return out;
    }
    // A default member initializer runs before the constructor body, so the holder exists when the
    // list receives it. Both share the one object: a PlayerScore set by a test after construction
    // is seen by the list.
    std::shared_ptr<PlayerDataSO> holder = std::make_shared<PlayerDataSO>();
    LeaderboardRecordUI* row = nullptr;
    Leaderboard* list = nullptr;
};

TEST(LeaderboardListTest, APageWithZeroScoresFromTheTenthOnShowsNineRowsAndThePlayerAtTheBottom) {
    Platform::World world;
    LogCapture log;
    ListScene scene(world, Tier::Gold);
    // This entry has to agree with the page entry changed below: index 11, rank 11, score 0. Rows
    // end after index 8, so the extra row is built from this entry, and rank 11 is shown as "12.".
    scene.holder->PlayerScore = SaveLoad::LeaderboardEntry{"me", "Me", 11, 0, "gold", "", ""};
    LeaderboardPage page;
    page.results = Page(9, 4);
    page.results[11].playerId = "me"; // the player is among the zero scores of this tier
    // Called directly while the list object is still inactive, so the rows come from this page and
    // no request is involved.
    scene.list->PopulateUI(page);

    const auto rows = scene.Rows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0]->rank->text, "1.");
    EXPECT_EQ(rows[0]->recordName->text, "Player0");
    EXPECT_EQ(rows[0]->score->text, "9,000");
    EXPECT_EQ(rows[0]->background->color, Colors::kOdd);
    EXPECT_EQ(rows[1]->background->color, Colors::kEven);
    EXPECT_EQ(rows[2]->background->color, Colors::kOdd);
    EXPECT_EQ(rows[8]->rank->text, "9.");
    // ActiveSelf reads the row's own flag, so it can be true although the list object above it is
    // inactive.
    for (auto* r : rows) EXPECT_TRUE(r->gameObject().ActiveSelf());
    // The extra row: the player's rank and score, the signed-in name (none here), highlighted.
    EXPECT_EQ(rows[9], scene.list->PlayerRecord());
    EXPECT_EQ(rows[9]->rank->text, "12.");
    EXPECT_EQ(rows[9]->recordName->text, "  (You)");
    EXPECT_EQ(rows[9]->background->color, Colors::kPlayer);
    // The same message covers a player left out for a zero score, as here with rank 11, and one
    // ranked past the limit.
    EXPECT_EQ(log.Count(LogLevel::Info, "Player not in top 50, spawned player record at bottom of leaderboard"), 1);
    EXPECT_EQ(log.Count(LogLevel::Info, "Populated UI"), 1);
}

TEST(LeaderboardListTest, APlayerOfAnotherTierGetsNoRowAndAFailedPageLeavesTheListEmpty) {
    Platform::World world;
    LogCapture log;
    ListScene scene(world, Tier::Gold);
    scene.holder->PlayerScore = SaveLoad::LeaderboardEntry{"me", "Me", 70, 600, "bronze", "", ""};
    LeaderboardPage page;
    page.results = Page(3, 0);
    scene.list->PopulateUI(page);
    EXPECT_EQ(scene.Rows().size(), 3u);
    EXPECT_EQ(scene.list->PlayerRecord(), nullptr);
    EXPECT_FALSE(log.Contains("spawned player record"));

    // Offline: the page request fails, the list stays empty and has no player row.
    ListScene offline(world, Tier::Bronze);
    // Rank 70 in bronze would earn the extra row in this bronze list if a page arrived. The empty
    // list below therefore shows that a failed request adds no player row either.
    offline.holder->PlayerScore = scene.holder->PlayerScore;
    // No client was attached, so the request made on enabling fails. The first list was never
    // enabled, which is why exactly one failure is expected in the shared log.
    offline.list->gameObject().SetActive(true);
    PumpFrames(world, 3);
    EXPECT_EQ(CountStartingWith(log, "Failed to get scores: request_failed (0)"), 1);
    EXPECT_TRUE(offline.Rows().empty());
}

#if TOLVAN_TEST_HAS_CLOUD
// Other players on the same service, each with a score.
void AddRival(const std::string& baseUrl, double score, OnlineRun& run) {
    using namespace Platform::Services;
    ServiceConnectionOptions o;
    o.baseUrl = baseUrl;
    // A connection and clients separate from the run's own make this sign-in a different player,
    // so the score does not land on the run's entry.
    auto connection = std::make_shared<ServiceConnection>(o);
    IdentityClient identity(connection);
    LeaderboardClient leaderboards(connection);
    bool initialized = false, signedIn = false, scored = false;
    // This flag is set whatever the result, while the two later flags follow theirs. Each step is
    // waited for before the next starts, since a score belongs to the player who is signed in.
    identity.Initialize([&](const auto&) { initialized = true; });
    ASSERT_TRUE(run.Pump([&] { return initialized; }));
    identity.SignInAnonymously([&](const auto& r) { signedIn = r.Ok(); });
    ASSERT_TRUE(run.Pump([&] { return signedIn; }));
    leaderboards.AddPlayerScore("high_score", score, [&](const auto& r) { scored = r.Ok(); });
    ASSERT_TRUE(run.Pump([&] { return scored; }));
}

TEST(LeaderboardListTest, AListFilledFromTheServiceMarksThePlayersRowAndRenamesItWhenEnabledAgain) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    AddRival(run.Services().BaseUrl(), 9500, run);
    AddRival(run.Services().BaseUrl(), 8100, run);
    bool scored = false;
    run.Services().Leaderboards()->AddPlayerScore("high_score", 8700, [&](const auto& r) { scored = r.Ok(); });
    ASSERT_TRUE(run.Pump([&] { return scored; }));
    bool named = false;
    run.Services().Identity()->UpdatePlayerName("Jane Q Public", [&](const auto& r) { named = r.Ok(); });
    ASSERT_TRUE(run.Pump([&] { return named; }));

    // The scores are now 9500, 8700 and 8100, so the run's player should come second, between the
    // two rivals.
    ListScene gold(*run.world, Tier::Gold);
    gold.holder->PlayerScore = run.holder->PlayerScore;
    // The client must be attached before the list is enabled: enabling sends the request at once,
    // and without a client it fails as in the offline case.
    OnlineServices::Attach(*gold.list);
    gold.list->gameObject().SetActive(true);
    ASSERT_TRUE(run.WaitForLog("Populated UI"));
    const auto rows = gold.Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]->score->text, "9,500");
    EXPECT_EQ(rows[1]->recordName->text, "Jane Q Public  (You)");
    EXPECT_EQ(rows[1]->rank->text, "2.");
    EXPECT_EQ(rows[1]->background->color, Colors::kPlayer);
    EXPECT_EQ(rows[2]->background->color, Colors::kOdd);
    // When the player is among the normal rows, PlayerRecord points at that row instead of a new
    // one, so the count stays at three.
    EXPECT_EQ(gold.list->PlayerRecord(), rows[1]);

    // A name changed meanwhile shows when the list is enabled again, without a new page.
    named = false;
    // The flag was cleared first because it is still true from the earlier rename, and Pump would
    // otherwise return before this one finished.
    run.Services().Identity()->UpdatePlayerName("Jane Doe", [&](const auto& r) { named = r.Ok(); });
    ASSERT_TRUE(run.Pump([&] { return named; }));
    gold.list->gameObject().SetActive(false);
    gold.list->gameObject().SetActive(true);
    // Read through the old row pointer with no frame in between: enabling updates the existing row
    // in place and does not rebuild the list.
    EXPECT_EQ(rows[1]->recordName->text, "Jane Doe  (You)");
    // These frames give an unwanted second request time to show up as another "Populated UI" or as
    // extra rows.
    PumpFrames(*run.world, 10);
    EXPECT_EQ(gold.Rows().size(), 3u);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Populated UI"), 1);
}

// One run's end after another: the score goes to the leaderboard only when it beats the entry.
TEST(PlayerLeaderboardScoreUpdaterTest, TheRunsScoreIsSentOnlyWhenItBeatsTheEntry) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(run.holder->PlayerScore.has_value());

    // The steps build on one another: each starts from the entry the previous one left in the
    // holder, so their order matters and entryAfter is a running value.
    struct Step {
        const char* name;
        double runScore;
        bool forgetEntry; // as when the entry could not be fetched at start-up
        bool sent;
        double entryAfter;
    };
    // The comparison is strict, so a second 120.5 is not sent. In the last step the missing entry
    // counts as 0, so 10 is sent; the holder then takes the service's answer, 300, and not the 10
    // just submitted.
    const Step steps[] = {
        {"a run of 0 against the new entry", 0, false, false, 0},
        {"a first score", 120.5, false, true, 120.5},
        {"an equal score", 120.5, false, false, 120.5},
        {"a lower score", 80, false, false, 120.5},
        {"a better score", 300, false, true, 300},
        {"no known entry counts as 0; the service keeps the better score", 10, true, true, 300},
    };
    // Counts submissions over all steps, because the log is shared by them: the wait below is for
    // the message's sent-th occurrence, not just for one that an earlier step already logged.
    int sent = 0;
    for (const Step& step : steps) {
        if (step.forgetEntry) run.holder->PlayerScore.reset();
        // A fresh gameplay scene: a rider that rides `runScore` forward.
        GameObject* rider = GameObject::Create("Rider", *run.world);
        GameObject* hud = GameObject::Create("Score", *run.world);
        auto* counter = hud->AddComponent<ScoreCounter>();
        counter->player = &rider->transform();
        counter->playerDataSO = run.holder;
        auto* updater = hud->AddComponent<PlayerLeaderboardScoreUpdater>();
        updater->playerDataSO = run.holder;
        updater->scoreCounter = counter;
        OnlineServices::Attach(*updater);
        // One frame runs with the rider at z = 0 and one after the move, so the counter sees the
        // distance as ridden.
        PumpFrames(*run.world, 1);
        // The scores in the table, 120.5 included, are exact in a float, so the cast does not
        // disturb the comparison that follows.
        rider->transform().SetPosition({0, 0, float(step.runScore)});
        PumpFrames(*run.world, 1);
        ASSERT_DOUBLE_EQ(counter->GetScore(), step.runScore) << step.name;

        updater->UpdatePlayerLeaderboardScore();
        if (step.sent) {
            ++sent;
            ASSERT_TRUE(run.WaitForLog("Updated player score: ", sent)) << step.name;
        } else {
            // There is no message to wait for when nothing should be sent, so a fixed number of
            // frames gives a wrong submission the chance to appear.
            PumpFrames(*run.world, 20);
        }
        EXPECT_EQ(CountStartingWith(run.log, "Updated player score: "), sent) << step.name;
        ASSERT_TRUE(run.holder->PlayerScore.has_value()) << step.name;
        EXPECT_EQ(run.holder->PlayerScore->score, step.entryAfter) << step.name;
        // Both objects go before the next step, which needs a new counter starting from zero and
        // no second updater in the world.
        Platform::Destroy(rider);
        Platform::Destroy(hud);
    }
}
#endif

TEST(PlayerLeaderboardScoreUpdaterTest, AFailedSubmissionKeepsTheKnownEntry) {
    Platform::World world;
    LogCapture log;
    auto holder = std::make_shared<PlayerDataSO>();
    holder->PlayerScore = SaveLoad::LeaderboardEntry{"me", "Me", 4, 50, "bronze", "", ""};
    GameObject* rider = GameObject::Create("Rider", world);
    GameObject* hud = GameObject::Create("Score", world);
    auto* counter = hud->AddComponent<ScoreCounter>();
    counter->player = &rider->transform();
    counter->playerDataSO = holder;
    auto* updater = hud->AddComponent<PlayerLeaderboardScoreUpdater>();
    updater->playerDataSO = holder;
    updater->scoreCounter = counter; // no client: offline
    PumpFrames(world, 1);
    // 75 beats the known 50, so a submission is really attempted; a lower score would be held back
    // and the failure path would not run.
    rider->transform().SetPosition({0, 0, 75});
    PumpFrames(world, 1);
    updater->UpdatePlayerLeaderboardScore();
    PumpFrames(world, 2);
    EXPECT_EQ(CountStartingWith(log, "Failed to update player score: request_failed (0)"), 1);
    // The holder changes on a successful reply, not when the score is sent. Since 50 stays, a
    // later run of 75 still counts as better and can be submitted again.
    EXPECT_EQ(holder->PlayerScore->score, 50);
}

} // namespace
} // namespace Tolvan::OnlineTesting
