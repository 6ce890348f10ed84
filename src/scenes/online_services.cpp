#include "scenes/online_services.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

#include "game/core/score_counter.h"
#include "game/server/authentication.h"
#include "game/server/leaderboard/leaderboard.h"
#include "game/server/leaderboard/leaderboard_record_ui.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "game/server/save_load/loader.h"
#include "game/server/save_load/local_record.h"
#include "game/server/save_load/saver.h"
#include "platform/durable_writer.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/ui/ui_factory.h"
#include "platform/ui/ui_layout.h"
#include "platform/ui/ui_tree.h"
#include "platform/world.h"

#if __has_include("cloud/service.h")
#include "cloud/service.h"
#define TOLVAN_EMBEDDED_CLOUD 1
#else
#define TOLVAN_EMBEDDED_CLOUD 0
#endif

namespace Tolvan::Scenes {

using namespace Platform;
using namespace Platform::Services;
namespace fs = std::filesystem;

namespace {

struct ActiveServices {
    OnlineOptions options;
    fs::path dataDir;
    std::string baseUrl;
#if TOLVAN_EMBEDDED_CLOUD
    std::unique_ptr<Cloud::Service> service;
#endif
    std::shared_ptr<ServiceConnection> connection;
    std::shared_ptr<IdentityClient> identity;
    std::shared_ptr<CloudSaveClient> cloudSave;
    std::shared_ptr<LeaderboardClient> leaderboards;
    std::shared_ptr<GoogleSignIn> google;
};

// The app's one set of online services, from Start to Stop.
std::unique_ptr<ActiveServices>& Current() {
    static std::unique_ptr<ActiveServices> current;
    return current;
}

// The options of the last Start, also while offline (the headless account choice needs them).
OnlineOptions& LastOptions() {
    static OnlineOptions options;
    return options;
}

// The device's copy of the player record, also while offline; null when the data folder is unusable.
std::shared_ptr<Server::SaveLoad::LocalRecord>& LocalCopy() {
    static std::shared_ptr<Server::SaveLoad::LocalRecord> copy;
    return copy;
}

// A file name part from a service address: "http://10.0.0.5:8080" -> "10.0.0.5_8080".
std::string FileNamePart(const std::string& url) {
    std::string s = url;
    if (auto p = s.find("://"); p != std::string::npos) s = s.substr(p + 3);
    std::string out;
    for (char c : s) out.push_back((std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') ? c : '_');
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? "shared" : out;
}

bool EnsurePrivateFolder(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        Log::Errorf("Online services: cannot create the data folder {}: {}", dir.string(), ec.message());
        return false;
    }
    // It holds the device's session token and the service's store: the owner's only.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    return true;
}

// The in-game stand-in for Google's account dialog: the accounts known on this install, a field
// for another account, and Cancel. Closing it any other way (its scene unloads) counts as a cancel.
class GoogleAccountDialog : public Component {
public:
    Server::Authentication::AccountChoice answer;

    void Choose(std::optional<GoogleAccount> account) {
        if (_answered) return;
        _answered = true;
        auto done = std::move(answer);
        Destroy(&gameObject());
        if (done) done(std::move(account));
    }
    void OnDestroy() override {
        if (_answered) return;
        _answered = true;
        if (answer) answer(std::nullopt);
    }

    UI::InputField* otherAccount = nullptr;
    void UseTypedAccount() {
        if (!otherAccount) return;
        const std::string typed = otherAccount->GetText();
        if (typed.empty()) return;
        Choose(GoogleAccount{typed, typed.substr(0, typed.find('@'))});
    }
    void Cancel() { Choose(std::nullopt); }

private:
    bool _answered = false;
};

void ShowAccountDialog(std::vector<GoogleAccount> accounts, Server::Authentication::AccountChoice answer) {
    World* world = World::TryGet();
    Scene* scene = world ? world->ActiveScene() : nullptr;
    GameObject* root = scene ? UI::LoadLayout("ui/google_account_dialog", *scene) : nullptr;
    if (!root) {
        answer(std::nullopt);
        return;
    }
    UI::LayoutRef layout(*root, "ui/google_account_dialog");
    auto* dialog = root->AddComponent<GoogleAccountDialog>();
    dialog->answer = std::move(answer);
    GameObject* row = layout.Find("Panel/Accounts/Account");
    for (const GoogleAccount& account : accounts) {
        if (!row) break;
        GameObject* copy = Instantiate(*row, row->transform().Parent());
        copy->SetActive(true);
        const std::string label =
            account.displayName.empty() ? account.account : account.displayName + " (" + account.account + ")";
        if (auto* text = copy->GetComponentInChildren<UI::Text>()) text->text = label;
        copy->GetComponent<UI::Button>()->onClick.AddListener([dialog, account] { dialog->Choose(account); });
    }
    dialog->otherAccount = layout.Get<UI::InputField>("Panel/Other/OtherAccount");
    if (auto* use = layout.Get<UI::Button>("Panel/Other/Use"))
        use->onClick.AddListener(dialog, &GoogleAccountDialog::UseTypedAccount);
    if (auto* cancel = layout.Get<UI::Button>("Panel/Cancel")) cancel->onClick.AddListener(dialog, &GoogleAccountDialog::Cancel);
    UI::UITree::LayoutAll(); // the rows are placed before anything asks where they are
}

} // namespace

fs::path OnlineServices::DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "tolvan-rider";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/tolvan-rider";
    return fs::temp_directory_path() / "tolvan-rider";
}

bool OnlineServices::EmbeddedAvailable() {
    return TOLVAN_EMBEDDED_CLOUD != 0;
}

bool OnlineServices::Start(const OnlineOptions& options) {
    Stop();
    LastOptions() = options;
    const fs::path dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    const bool folder = EnsurePrivateFolder(dataDir);
    // A given player record is played with and never stored, so the device keeps no copy of it.
    if (folder && !options.playerRecord)
        LocalCopy() = std::make_shared<Server::SaveLoad::LocalRecord>(dataDir / kLocalRecordFile,
                                                                       Server::SaveLoad::LocalRecord::Writes::InBackground);
    if (options.offline || options.playerRecord) {
        Log::Info(options.playerRecord ? "Online services are off: the game runs offline with the given player record"
                                       : "Online services are off: the game runs offline");
        return false;
    }
    auto r = std::make_unique<ActiveServices>();
    r->options = options;
    r->dataDir = dataDir;
    if (!folder) {
        Log::Error("Online services are off: the game runs offline");
        return false;
    }

    std::string sessionFile = (r->dataDir / "session.json").string();
    if (!options.cloudUrl.empty()) {
        r->baseUrl = options.cloudUrl;
        // Each service knows only its own sessions: keeping them apart means that trying a shared
        // service never ends the embedded player's session, nor the other way round.
        sessionFile = (r->dataDir / ("session-" + FileNamePart(options.cloudUrl) + ".json")).string();
    } else {
#if TOLVAN_EMBEDDED_CLOUD
        Cloud::ServiceConfig config;
        config.database = "sqlite:" + (r->dataDir / "tolvan-cloud.db").string();
        config.host = "127.0.0.1";
        config.port = 0;
        config.threads = 4;
        config.devIssuer = true;
        config.webClientId = options.webClientId;
        r->service = std::make_unique<Cloud::Service>();
        try {
            r->service->Start(config);
        } catch (const std::exception& e) {
            Log::Errorf("The embedded cloud service could not start: {}; the game runs offline", e.what());
            return false;
        }
        r->baseUrl = r->service->BaseUrl();
#else
        Log::Error("This build has no embedded cloud service; give --cloud-url or --offline. The game runs offline");
        return false;
#endif
    }

    ServiceConnectionOptions connection;
    connection.baseUrl = r->baseUrl;
    connection.sessionFile = sessionFile;
    connection.connectTimeout = options.connectTimeout;
    connection.readTimeout = options.readTimeout;
    r->connection = std::make_shared<ServiceConnection>(connection);
    r->identity = std::make_shared<IdentityClient>(r->connection);
    r->cloudSave = std::make_shared<CloudSaveClient>(r->connection);
    r->leaderboards = std::make_shared<LeaderboardClient>(r->connection);
    r->google = std::make_shared<GoogleSignIn>(r->connection, (r->dataDir / "google-account.json").string());
    r->google->SetConfiguration({options.webClientId, true, false});
    // The plug-in's own chooser answers without a window; the game's dialog is given to sign-in.
    r->google->SetAccountChooser([] { return HeadlessGoogleAccount(); });
    Log::Infof("Online services: {} at {}", options.cloudUrl.empty() ? "embedded service" : "shared service",
               r->baseUrl);
    Current() = std::move(r);
    return true;
}

void OnlineServices::Stop() {
    // The copy's last change (and every other file handed to the background writer) is on disk
    // before the services, and maybe the process, go.
    DurableWriter::Shared().Flush();
    LocalCopy().reset();
    // What a later start does not set is not taken from this one (a fixed record, an account).
    LastOptions() = {};
    std::unique_ptr<ActiveServices> r = std::move(Current());
    if (!r) return;
    // Clients first (components may still hold them; their requests then fail), then the service.
    r->google.reset();
    r->leaderboards.reset();
    r->cloudSave.reset();
    r->identity.reset();
    r->connection.reset();
#if TOLVAN_EMBEDDED_CLOUD
    if (r->service) r->service->Stop();
#endif
}

bool OnlineServices::Running() {
    return Current() != nullptr;
}

std::string OnlineServices::BaseUrl() {
    return Current() ? Current()->baseUrl : std::string();
}

std::string OnlineServices::ConnectivityProbeUrl() {
    if (!LastOptions().probeUrl.empty()) return LastOptions().probeUrl;
    return Current() ? Current()->baseUrl + "/health" : std::string();
}

fs::path OnlineServices::DataDir() {
    return Current() ? Current()->dataDir : fs::path();
}

std::shared_ptr<IdentityClient> OnlineServices::Identity() {
    return Current() ? Current()->identity : nullptr;
}
std::shared_ptr<CloudSaveClient> OnlineServices::CloudSave() {
    return Current() ? Current()->cloudSave : nullptr;
}
std::shared_ptr<LeaderboardClient> OnlineServices::Leaderboards() {
    return Current() ? Current()->leaderboards : nullptr;
}
std::shared_ptr<GoogleSignIn> OnlineServices::Google() {
    return Current() ? Current()->google : nullptr;
}

std::optional<GoogleAccount> OnlineServices::HeadlessGoogleAccount() {
    const OnlineOptions& o = LastOptions();
    std::string account = o.googleAccount.empty() ? Prefs::GetString("GoogleAccount") : o.googleAccount;
    if (account.empty()) return std::nullopt;
    std::string name = o.googleDisplayName.empty() ? Prefs::GetString("GoogleDisplayName") : o.googleDisplayName;
    if (name.empty()) name = account.substr(0, account.find('@'));
    return GoogleAccount{account, name};
}

void OnlineServices::Attach(Server::Authentication& authentication) {
    authentication.identity = Identity();
    authentication.google = Google();
    authentication.webClientId = LastOptions().webClientId;
    if (LastOptions().headless) {
        authentication.accountChooser = [](Server::Authentication::AccountChoice answer) {
            answer(HeadlessGoogleAccount());
        };
        return;
    }
    std::weak_ptr<GoogleSignIn> google = Google();
    authentication.accountChooser = [google](Server::Authentication::AccountChoice answer) {
        std::vector<GoogleAccount> accounts;
        auto add = [&](const std::optional<GoogleAccount>& a) {
            if (!a || a->account.empty()) return;
            for (const auto& known : accounts)
                if (known.account == a->account) return;
            accounts.push_back(*a);
        };
        if (auto g = google.lock()) add(g->LastAccount());
        add(HeadlessGoogleAccount());
        ShowAccountDialog(std::move(accounts), std::move(answer));
    };
}

void OnlineServices::Attach(Server::SaveLoad::Loader& loader) {
    loader.cloudSave = CloudSave();
    loader.leaderboards = Leaderboards();
    loader.localRecord = LocalCopy();
    // Before anyone else hears of the load: what they read is the given record.
    if (const auto& record = LastOptions().playerRecord) {
        Server::SaveLoad::Loader* l = &loader;
        loader.onLoaded.AddListener([l, fixed = *record] {
            if (l->playerDataSO) l->playerDataSO->playerData = fixed;
        });
    }
}

void OnlineServices::Attach(Server::SaveLoad::Saver& saver) {
    saver.cloudSave = CloudSave();
    saver.localRecord = LocalCopy();
}

std::shared_ptr<Server::SaveLoad::LocalRecord> OnlineServices::LocalRecord() {
    return LocalCopy();
}

void OnlineServices::Attach(Server::Leaderboard& list) {
    list.leaderboards = Leaderboards();
    list.identity = Identity();
}

void OnlineServices::Attach(Server::PlayerLeaderboardScoreUpdater& updater) {
    updater.leaderboards = Leaderboards();
}

void OnlineServices::WireSignIn(Server::Authentication& authentication, Server::SaveLoad::Loader& loader,
                                Server::SaveLoad::Saver& saver) {
    using Server::SaveLoad::Loader;
    using Server::SaveLoad::Saver;
    authentication.onSignedSucceededAndFailed.AddListener(&loader, &Loader::LoadAll);
    loader.onLoaded.AddListener(&saver, &Saver::UpdatePreviousData);
    loader.onOfflineProgressMerged.AddListener(&saver, &Saver::Save);
    saver.loader = &loader;
}

void OnlineServices::WireEndOfRun(Hook<>& runEnded, ScoreCounter& scoreCounter,
                                  Server::PlayerLeaderboardScoreUpdater& updater) {
    runEnded.AddListener(&scoreCounter, &ScoreCounter::CacheHighScore);
    runEnded.AddListener(&updater, &Server::PlayerLeaderboardScoreUpdater::UpdatePlayerLeaderboardScore);
}

void OnlineServices::WireEndOfRun(Hook<>& runEnded, ScoreCounter& scoreCounter,
                                  Server::PlayerLeaderboardScoreUpdater& updater, Server::SaveLoad::Saver& saver) {
    WireEndOfRun(runEnded, scoreCounter, updater);
    runEnded.AddListener(&saver, &Server::SaveLoad::Saver::Save);
}

void OnlineServices::RegisterTypes() {
    Component::Register<Server::Authentication>("Authentication");
    Component::Register<Server::SaveLoad::Loader>("Loader");
    Component::Register<Server::SaveLoad::Saver>("Saver");
    Component::Register<Server::Leaderboard>("Leaderboard");
    Component::Register<Server::LeaderboardRecordUI>("LeaderboardRecordUI");
    Component::Register<Server::PlayerLeaderboardScoreUpdater>("PlayerLeaderboardScoreUpdater");
}

} // namespace Tolvan::Scenes
