// The app's online services: the embedded service in-process on loopback with its files in the data
// folder, a shared service, none at all; where the data folder is; the headless Google account;
// and the end of a run wired to the best score, the leaderboard and the save.
#include <sys/stat.h>

#include <cstdlib>

#include "game/core/score_counter.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "game/server/online_test_support.h"
#include "platform/assets/asset_registry.h"
#include "platform/screen.h"
#include "platform/ui/event_system.h"
#include "platform/ui/ui_factory.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

// Starts the online services inside the test process on temporary folders and checks what they
// leave behind: files and their permissions, log lines, and the player's record. OnlineRun boots a
// whole session for the tests that need a player, while the others call OnlineServices::Start
// themselves to look at the offline paths and the settings. Replies come back while frames are
// pumped, so a test waits for the load or for a log line before it checks a result. The services
// are one static set, so two runs follow each other and do not overlap.
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(OnlineServicesTest, TheEmbeddedServiceRunsOnLoopbackWithItsFilesInTheDataFolder) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder home;
    const fs::path data = home.Path() / "data" / "tolvan-rider";
    OnlineOptions options;
    options.googleAccount = "jane@example.com";
    OnlineRun run(data, options);
    ASSERT_TRUE(run.online);
    EXPECT_TRUE(run.Services().Running());
    EXPECT_EQ(run.Services().DataDir(), data);
    EXPECT_EQ(run.Services().BaseUrl().rfind("http://127.0.0.1:", 0), 0u) << run.Services().BaseUrl();
    EXPECT_EQ(ModeOf(data), 0700u);
    EXPECT_TRUE(fs::exists(data / "tolvan-cloud.db"));
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(fs::exists(data / "session.json"));
    EXPECT_EQ(ModeOf(data / "session.json"), 0600u);

    run.auth->LinkOrUnlinkGoogle();
    ASSERT_TRUE(run.WaitForLog("Link Google successfully."));
    EXPECT_NE(ReadFile(data / "google-account.json").find("jane@example.com"), std::string::npos);
}

TEST(OnlineServicesTest, OfflineThereAreNoClientsAndTheComponentsReportFailedRequests) {
    TempFolder device;
    OnlineOptions options;
    options.offline = true;
    LogCapture log;
    Platform::World world;
    OnlineServices& online = OnlineServices::Of(world);
    EXPECT_FALSE(online.Start(options));
    EXPECT_FALSE(online.Running());
    EXPECT_EQ(online.Identity(), nullptr);
    EXPECT_EQ(online.CloudSave(), nullptr);
    EXPECT_EQ(online.Leaderboards(), nullptr);
    EXPECT_EQ(online.Google(), nullptr);
    EXPECT_EQ(online.BaseUrl(), "");
    EXPECT_EQ(log.Count(LogLevel::Info, "Online services are off: the game runs offline"), 1);
    online.Stop();
}

TEST(OnlineServicesTest, AnUnwritableDataFolderLeavesTheGameOffline) {
    ExpectLoggedErrors expect{"Online services are off: the game runs offline", "cannot create the data folder"};
    TempFolder device;
    std::ofstream(device.Path() / "file") << "not a folder";
    OnlineOptions options;
    options.dataDir = device.Path() / "file" / "tolvan-rider";
    LogCapture log;
    Platform::World world;
    OnlineServices& online = OnlineServices::Of(world);
    EXPECT_FALSE(online.Start(options));
    EXPECT_FALSE(online.Running());
    EXPECT_TRUE(log.Contains("cannot create the data folder"));
}

// A damaged store or development issuer key of the embedded service is moved aside (kept as it was)
// and made anew, so that the game goes online instead of staying offline at every start.
TEST(OnlineServicesTest, ADamagedEmbeddedDatabaseOrIssuerKeyIsMovedAsideAndMadeAnew) {
    TOLVAN_REQUIRE_CLOUD();
    const std::string garbage(20000, 'x');
    struct Case {
        const char* name;
        std::string database, key; // the files' damaged texts; empty: left as a working start made them
        std::vector<std::string> warned;
    };
    const Case cases[] = {
        {"a database of other bytes", garbage, "", {"The embedded service's database "}},
        {"a key of other text", "", "-----BEGIN PRIVATE KEY-----\nnot a key\n", {"The development issuer key "}},
        {"an emptied key file", "", " ", {"The development issuer key "}},
        {"both", garbage, "garbage", {"The embedded service's database ", "The development issuer key "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder device;
        const fs::path db = device.Path() / "tolvan-cloud.db";
        const fs::path key = device.Path() / "tolvan-cloud.db.dev-issuer.pem";
        {
            OnlineRun first(device.Path());
            ASSERT_TRUE(first.online);
        }
        ASSERT_TRUE(fs::exists(key));
        if (!c.database.empty()) {
            fs::remove(db.string() + "-wal");
            fs::remove(db.string() + "-shm");
            std::ofstream(db, std::ios::trunc) << c.database;
        }
        if (!c.key.empty()) std::ofstream(key, std::ios::trunc) << c.key;

        OnlineRun run(device.Path());
        EXPECT_TRUE(run.online);
        ASSERT_TRUE(run.WaitLoaded());
        EXPECT_FALSE(run.loader->HoldsOfflineStandIn()) << "the service answered the load";
        for (const std::string& warning : c.warned) EXPECT_EQ(CountStartingWith(run.log, warning), 1) << warning;
        if (!c.database.empty()) {
            EXPECT_EQ(ReadFile(db.string() + ".damaged"), c.database);
        }
        if (!c.key.empty()) {
            EXPECT_EQ(ReadFile(key.string() + ".damaged"), c.key);
        }
        EXPECT_EQ(fs::exists(db.string() + ".damaged"), !c.database.empty());
        EXPECT_EQ(fs::exists(key.string() + ".damaged"), !c.key.empty());
    }
}

#if TOLVAN_TEST_HAS_CLOUD
// A shared service and the embedded one each keep their own session on the device: using one never
// ends the player of the other.
TEST(OnlineServicesTest, ASharedServiceKeepsASessionOfItsOwn) {
    TempFolder service, device;
    TestService shared(service.Path());
    OnlineOptions sharedOptions;
    sharedOptions.cloudUrl = shared.Url();

    std::string sharedPlayer, embeddedPlayer;
    {
        OnlineRun run(device.Path(), sharedOptions);
        ASSERT_TRUE(run.WaitLoaded());
        EXPECT_EQ(run.Services().BaseUrl(), shared.Url());
        sharedPlayer = run.PlayerId();
        EXPECT_TRUE(fs::exists(device.Path() / ("session-127.0.0.1_" + std::to_string(shared.Port()) + ".json")));
        EXPECT_FALSE(fs::exists(device.Path() / "session.json"));
    }
    {
        OnlineRun run(device.Path());
        ASSERT_TRUE(run.WaitLoaded());
        embeddedPlayer = run.PlayerId();
        EXPECT_NE(embeddedPlayer, sharedPlayer);
    }
    OnlineRun shared2(device.Path(), sharedOptions);
    ASSERT_TRUE(shared2.WaitLoaded());
    EXPECT_EQ(shared2.PlayerId(), sharedPlayer);
    EXPECT_FALSE(shared2.log.Contains("expired"));
}
#endif

// Sets an environment variable for the length of a scope and then puts back what was there before;
// a null value removes the variable instead. The environment belongs to the whole process, so a
// change left behind would reach later tests.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name) {
        // The old value is copied, because the pointer from getenv may no longer be valid once
        // setenv changes the variable.
        if (const char* old = std::getenv(name)) _old = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (_old) ::setenv(_name, _old->c_str(), 1);
        else ::unsetenv(_name);
    }

private:
    // Only the pointer is kept, so the name has to outlive the object. The string literals used
    // here do.
    const char* _name;
    // Empty means that the variable did not exist, which is different from existing with an empty
    // value; the destructor then removes it again.
    std::optional<std::string> _old;
};

TEST(OnlineServicesTest, TheDataFolderFollowsXdgDataHomeThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/x/data", "/home/jane", "/x/data/tolvan-rider"},
        {nullptr, "/home/jane", "/home/jane/.local/share/tolvan-rider"},
        {"", "/home/jane", "/home/jane/.local/share/tolvan-rider"},
        {"relative/data", "/home/jane", "/home/jane/.local/share/tolvan-rider"}, // not absolute: ignored
    };
    for (const Case& c : cases) {
        // Both objects end with each pass, so no case sees the variables of the one before.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(OnlineServices::DefaultDataDir(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(OnlineServicesTest, TheHeadlessGoogleAccountComesFromTheOptionsThenThePreferences) {
    TempFolder device;
    Platform::Prefs::Open(device.Path() / "prefs.json");
    OnlineOptions options;
    options.offline = true;
    Platform::World world;
    OnlineServices& online = OnlineServices::Of(world);

    online.Start(options);
    EXPECT_FALSE(online.HeadlessGoogleAccount().has_value());

    Platform::Prefs::SetString("GoogleAccount", "sam@example.com");
    online.Start(options);
    auto fromPrefs = online.HeadlessGoogleAccount();
    ASSERT_TRUE(fromPrefs.has_value());
    EXPECT_EQ(fromPrefs->account, "sam@example.com");
    EXPECT_EQ(fromPrefs->displayName, "sam");
    Platform::Prefs::SetString("GoogleDisplayName", "Sam Rider");
    EXPECT_EQ(online.HeadlessGoogleAccount()->displayName, "Sam Rider");

    options.googleAccount = "jane@example.com";
    options.googleDisplayName = "Jane Q Public";
    online.Start(options);
    auto fromOptions = online.HeadlessGoogleAccount();
    ASSERT_TRUE(fromOptions.has_value());
    EXPECT_EQ(fromOptions->account, "jane@example.com");
    EXPECT_EQ(fromOptions->displayName, "Jane Q Public");
    online.Stop();
}

TEST(OnlineServicesTest, TheEndOfARunStoresTheBestScoreSendsItToTheLeaderboardAndSaves) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    OnlineRun run(device.Path());
    ASSERT_TRUE(run.WaitLoaded());

    Platform::Hook<> runEnded;
    Platform::GameObject* rider = Platform::GameObject::Create("Rider", *run.world);
    Platform::GameObject* hud = Platform::GameObject::Create("HUD", *run.world);
    auto* counter = hud->AddComponent<ScoreCounter>();
    counter->player = &rider->transform();
    counter->playerDataSO = run.holder;
    auto* updater = hud->AddComponent<Server::PlayerLeaderboardScoreUpdater>();
    updater->playerDataSO = run.holder;
    updater->scoreCounter = counter;
    OnlineServices::Attach(*updater);
    // The run's coins reach the record first, as the coin counter's listener does.
    runEnded.AddListener([&] { run.Record().coinCount += 12; });
    OnlineServices::WireEndOfRun(runEnded, *counter, *updater, *run.saver);

    PumpFrames(*run.world, 1);
    rider->transform().SetPosition({0, 0, 640});
    PumpFrames(*run.world, 1);
    runEnded.Invoke();
    ASSERT_TRUE(run.WaitForLog("Saved player data: "));
    ASSERT_TRUE(run.WaitForLog("Updated player score: "));
    EXPECT_EQ(run.Record().highScore, 640);
    EXPECT_EQ(run.holder->PlayerScore->score, 640);
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Saved player data: " + ToJsonText(run.Record())), 1);
    EXPECT_NE(ToJsonText(run.Record()).find("\"highScore\":640.0,\"coinCount\":12.0"), std::string::npos);
}

} // namespace
} // namespace Tolvan::OnlineTesting

namespace Tolvan::OnlineTesting {
namespace {

// The button under `dialog` whose label reads `label`, or null.
Platform::UI::Button* ButtonLabelled(Platform::GameObject* dialog, const std::string& label) {
    std::vector<Platform::UI::Button*> buttons;
    dialog->GetComponentsInChildren(buttons);
    // Buttons without a text below them are passed over, and the first match wins. The label must
    // match in full, including the address in brackets.
    for (auto* b : buttons) {
        auto* text = b->gameObject().GetComponentInChildren<Platform::UI::Text>();
        if (text && text->text == label) return b;
    }
    return nullptr;
}

TEST(OnlineServicesTest, WithAWindowTheGoogleDialogListsTheKnownAccountsAndAnswersTheChoice) {
    TOLVAN_REQUIRE_CLOUD();
    TempFolder device;
    // Jane signed in on this install before; Sam is the account in the settings.
    std::ofstream(device.Path() / "google-account.json")
        << R"({"account":"jane@example.com","displayName":"Jane Q Public"})";
    OnlineOptions options;
    options.googleAccount = "sam@example.com";
    options.googleDisplayName = "Sam";
    OnlineRun run(device.Path(), options, false, /*headless=*/false);
    Platform::Screen::SetSize(1920, 1080);
    Platform::UI::EventSystem events(*run.world);
    // The dialog is a screen layout: the content catalogue and the UI's element kinds.
    if (Platform::AssetRegistry::Get().Count() == 0) Platform::AssetRegistry::Get().ScanDefault();
    Platform::UI::RegisterUIComponents();
    // Booting waits until the screen size, the event system and the UI's element kinds are in
    // place, because the dialog is built and clicked through them.
    run.Boot();
    ASSERT_TRUE(run.WaitLoaded());
    ASSERT_TRUE(run.WaitForLog("Google Auth SignIn successful. Display Name: Jane Q Public"));

    auto openDialog = [&]() -> Platform::GameObject* {
        run.auth->LinkOrUnlinkGoogle();
        Platform::GameObject* dialog = nullptr;
        // The condition stores what it finds, so the pointer is set as soon as the dialog appears.
        // If it never does, the failure is recorded and null is returned for the caller's own
        // check.
        EXPECT_TRUE(run.Pump([&] { return (dialog = run.world->FindObjectByName("GoogleAccountDialog")) != nullptr; }));
        return dialog;
    };
    auto click = [&](Platform::UI::Button* b) {
        // An ASSERT inside a lambda leaves only the lambda. A missing button therefore marks the
        // test as failed, but the lines after the click still run.
        ASSERT_NE(b, nullptr);
        const glm::vec2 at = b->gameObject().GetComponent<Platform::UI::RectTransform>()->ScreenRect().Center();
        events.PointerDown(at);
        events.PointerUp(at);
    };

    // Cancelled: the link still goes ahead with the token of this run's silent sign-in (Jane's).
    Platform::GameObject* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(ButtonLabelled(dialog, "Jane Q Public (jane@example.com)"), nullptr);
    EXPECT_NE(ButtonLabelled(dialog, "Sam (sam@example.com)"), nullptr);
    click(ButtonLabelled(dialog, "CANCEL"));
    ASSERT_TRUE(run.WaitForLog("Link Google successfully."));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Canceled"), 1);
    EXPECT_EQ(run.world->FindObjectByName("GoogleAccountDialog"), nullptr);
    ASSERT_TRUE(run.WaitForLog("Player name updated: Jane&Q&Public "));

    run.auth->LinkOrUnlinkGoogle(); // linked: this unlinks, no dialog
    ASSERT_TRUE(run.WaitForLog("Unlink Google successfully."));

    // Sam picked in the dialog: Sam's account is linked and names the player.
    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ButtonLabelled(dialog, "Jane Q Public (jane@example.com)"), nullptr); // signed out of Google
    click(ButtonLabelled(dialog, "Sam (sam@example.com)"));
    // The first link has already logged this same line, so the wait asks for the second one.
    // Without the count it would be satisfied at once by the old entry.
    ASSERT_TRUE(run.WaitForLog("Link Google successfully.", 2));
    ASSERT_TRUE(run.WaitForLog("Player name updated: Sam Sam"));
    EXPECT_EQ(run.log.Count(LogLevel::Info, "Google Auth SignIn successful. Display Name: Sam"), 1);
    Platform::Screen::SetSize(1280, 720);
}

} // namespace
} // namespace Tolvan::OnlineTesting
