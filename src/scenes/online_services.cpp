#include "scenes/online_services.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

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
#include "cloud/crypto/crypto.h"
#include "cloud/service.h"
#include "cloud/store/store.h"
// Defined as 1 or 0 in both branches, so it can be used in an #if as well as in an ordinary
// expression such as the one in EmbeddedAvailable.
#define TOLVAN_EMBEDDED_CLOUD 1
#else
#define TOLVAN_EMBEDDED_CLOUD 0
#endif

namespace Tolvan::Scenes {

using namespace Platform;
using namespace Platform::Services;
namespace fs = std::filesystem;

namespace {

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

#if TOLVAN_EMBEDDED_CLOUD
// Moves a damaged file out of the way, keeping it: to "<file>.damaged", or "<file>.damaged-2" and on
// when an older one is there. SQLite's companion files ("-wal", "-shm") go with it. The new name, or
// empty when the file could not be moved.
fs::path MoveAside(const fs::path& file) {
    fs::path aside = file;
    aside += ".damaged";
    for (int n = 2; fs::exists(aside) && n < 1000; ++n) {
        aside = file;
        aside += ".damaged-" + std::to_string(n);
    }
    std::error_code ec;
    fs::rename(file, aside, ec);
    if (ec) return {};
    for (const char* companion : {"-wal", "-shm"}) {
        fs::path from = file, to = aside;
        from += companion;
        to += companion;
        if (fs::exists(from, ec)) fs::rename(from, to, ec);
    }
    return aside;
}

// Starts the embedded service on the data folder's files. A database or a development issuer key
// that cannot be read would keep the game offline at every start: each is moved aside (kept for a
// person to look at) with a warning, and made anew. A store that is only unavailable (locked, not
// permitted) is left as it is.
void StartEmbedded(Cloud::Service& service, const Cloud::ServiceConfig& config, const fs::path& database) {
    const fs::path key = database.string() + ".dev-issuer.pem";
    for (int attempt = 0;; ++attempt) {
        try {
            service.Start(config);
            return;
        } catch (const Cloud::StoreUnavailableError&) {
            throw;
        } catch (const Cloud::StoreConstraintError&) {
            throw;
        } catch (const std::exception& e) {
            const bool store = dynamic_cast<const Cloud::StoreError*>(&e) != nullptr;
            const bool crypto = dynamic_cast<const Cloud::CryptoError*>(&e) != nullptr;
            const fs::path& file = store ? database : key;
            std::error_code ec;
            if (attempt >= 2 || (!store && !crypto) || !fs::is_regular_file(file, ec)) throw;
            const fs::path aside = MoveAside(file);
            if (aside.empty()) throw;
            if (store)
                Log::Warningf("The embedded service's database {} cannot be read ({}); it was moved to {} and a new one "
                              "is made",
                              file.string(), e.what(), aside.string());
            else
                Log::Warningf("The development issuer key {} cannot be read ({}); it was moved to {} and a new key is made",
                              file.string(), e.what(), aside.string());
        }
    }
}
#endif

// The in-game stand-in for Google's account dialog: the accounts known on this install, a field
// for another account, and Cancel. Closing it any other way (its scene unloads) counts as a cancel.
class GoogleAccountDialog : public Component {
public:
    // Called once at most: Choose and OnDestroy both test and set _answered before they use it.
    Server::Authentication::AccountChoice answer;

    void Choose(std::optional<GoogleAccount> account) {
        if (_answered) return;
        // Set before Destroy, so that the OnDestroy it leads to does not send a second answer.
        _answered = true;
        // Moved into a local, so that the call below no longer depends on this component, which is
        // on its way out by then.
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
        // An empty field leaves the dialog open and unanswered, so the player can still type or
        // pick an account.
        if (typed.empty()) return;
        // The display name is the part before the '@': "rider@mail" gives "rider". Without an '@',
        // find returns npos and substr keeps the whole text.
        Choose(GoogleAccount{typed, typed.substr(0, typed.find('@'))});
    }
    void Cancel() { Choose(std::nullopt); }

private:
    bool _answered = false;
};

// The headless answer of the Google dialog: the options' account, else the preferences'.
std::optional<GoogleAccount> HeadlessAccount(const std::string& optionsAccount, const std::string& optionsName) {
    std::string account = optionsAccount.empty() ? Prefs::GetString("GoogleAccount") : optionsAccount;
    if (account.empty()) return std::nullopt;
    std::string name = optionsName.empty() ? Prefs::GetString("GoogleDisplayName") : optionsName;
    if (name.empty()) name = account.substr(0, account.find('@'));
    return GoogleAccount{account, name};
}

// The dialog in the world's active scene; without one the choice is cancelled.
void ShowAccountDialog(World& world, std::vector<GoogleAccount> accounts, Server::Authentication::AccountChoice answer) {
    Scene* scene = world.ActiveScene();
    const UI::LayoutPaths& paths = OnlineServices::AccountDialogLayoutPaths();
    GameObject* root = scene ? UI::LoadLayout(paths.layout, *scene) : nullptr;
    if (!root) {
        answer(std::nullopt);
        return;
    }
    UI::LayoutRef layout(*root, paths);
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
        if (auto* button = copy->GetComponent<UI::Button>())
            button->onClick.AddListener([dialog, account] { dialog->Choose(account); });
        else
            Log::Errorf("Layout '{}': the element 'Panel/Accounts/Account' has no Button", paths.layout);
    }
    dialog->otherAccount = layout.Get<UI::InputField>("Panel/Other/OtherAccount");
    if (auto* use = layout.Get<UI::Button>("Panel/Other/Use"))
        use->onClick.AddListener(dialog, &GoogleAccountDialog::UseTypedAccount);
    if (auto* cancel = layout.Get<UI::Button>("Panel/Cancel")) cancel->onClick.AddListener(dialog, &GoogleAccountDialog::Cancel);
    UI::UITree::LayoutAll(); // the rows are placed before anything asks where they are
}

} // namespace

struct OnlineServices::Active {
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

OnlineServices::OnlineServices() = default;

OnlineServices::~OnlineServices() { Stop(); }

OnlineServices& OnlineServices::Of(World& world) { return world.Get<OnlineServices>(); }

// One game at a time keeps progress in a data folder: a second one would overwrite the first's
// record and session with its own. False when another process (or another world) holds the
// folder's lock.
bool OnlineServices::LockDataFolder(const fs::path& dir) {
    const fs::path file = dir / kLockFile;
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A folder where not even the lock can be made keeps nothing either; that is told as such.
        Log::Warningf("The data folder's lock {} cannot be made: {}", file.string(), std::strerror(errno));
        return true;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        lock_.inUse = true;
        return false;
    }
    lock_.fd = fd;
    return true;
}

void OnlineServices::UnlockDataFolder() {
    if (lock_.fd >= 0) ::close(lock_.fd);
    lock_ = {};
}

fs::path OnlineServices::DefaultDataDir() {
    // An empty or relative value is passed over, as the XDG base directory rules ask, and the home
    // folder is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        return fs::path(xdg) / "tolvan-rider";
    if (const char* home = std::getenv("HOME"); home && *home) return fs::path(home) / ".local/share/tolvan-rider";
    // Last resort when neither variable is usable; the system may clear this folder, and the
    // record with it.
    return fs::temp_directory_path() / "tolvan-rider";
}

const UI::LayoutPaths& OnlineServices::AccountDialogLayoutPaths() {
    static const UI::LayoutPaths table{
        "ui/google_account_dialog",
        {"Panel/Accounts/Account", "Panel/Other/OtherAccount", "Panel/Other/Use", "Panel/Cancel"}};
    return table;
}

bool OnlineServices::EmbeddedAvailable() {
    return TOLVAN_EMBEDDED_CLOUD != 0;
}

bool OnlineServices::Start(const OnlineOptions& options) {
    Stop();
    lastOptions_ = options;
    const fs::path dataDir = options.dataDir.empty() ? DefaultDataDir() : options.dataDir;
    const bool folder = EnsurePrivateFolder(dataDir);
    lock_.unusable = !folder && !options.playerRecord;
    // A given player record writes nothing in the folder, so it needs no lock.
    if (folder && !options.playerRecord && !LockDataFolder(dataDir)) {
        Log::Errorf("Another Tolvan Rider is running with the data folder {}; only one game at a time can keep "
                    "progress there. Close the other one first.",
                    dataDir.string());
        return false;
    }
    // A given player record is played with and never stored, so the device keeps no copy of it.
    if (folder && !options.playerRecord) {
        localCopy_ = std::make_shared<Server::SaveLoad::LocalRecord>(dataDir / kLocalRecordFile,
                                                                      Server::SaveLoad::LocalRecord::Writes::InBackground);
        pendingScore_ = std::make_shared<Server::PendingScore>(dataDir / kPendingScoreFile);
    }
    if (options.offline || options.playerRecord) {
        Log::Info(options.playerRecord ? "Online services are off: the game runs offline with the given player record"
                                       : "Online services are off: the game runs offline");
        return false;
    }
    auto r = std::make_unique<Active>();
    r->dataDir = dataDir;
    if (!folder) {
        Log::Error("Online services are off: the game runs offline");
        return false;
    }
    std::string sessionFile = (r->dataDir / "session.json").string();
    if (!StartService(*r, options, sessionFile)) return false;
    StartClients(*r, options, sessionFile);
    Log::Infof("Online services: {} at {}", options.cloudUrl.empty() ? "embedded service" : "shared service",
               r->baseUrl);
    current_ = std::move(r);
    return true;
}

// The service the clients talk to: a shared one, or the embedded one started here. False (with the
// reason in the log) when there is none.
bool OnlineServices::StartService(Active& r, const OnlineOptions& options, std::string& sessionFile) {
    if (!options.cloudUrl.empty()) {
        r.baseUrl = options.cloudUrl;
        // Each service knows only its own sessions: keeping them apart means that trying a shared
        // service never ends the embedded player's session, nor the other way round.
        sessionFile = (r.dataDir / ("session-" + FileNamePart(options.cloudUrl) + ".json")).string();
        return true;
    }
#if TOLVAN_EMBEDDED_CLOUD
    Cloud::ServiceConfig config;
    config.database = "sqlite:" + (r.dataDir / "tolvan-cloud.db").string();
    config.host = "127.0.0.1";
    config.port = 0;
    config.threads = 4;
    config.devIssuer = true;
    config.devIssuerKeyInBackground = true; // a first start does not wait for a new key pair
    config.webClientId = options.webClientId;
    // The service logs through the game's log, on stderr.
    Log::ShareWithLibraries();
    r.service = std::make_unique<Cloud::Service>();
    try {
        StartEmbedded(*r.service, config, r.dataDir / "tolvan-cloud.db");
    } catch (const std::exception& e) {
        Log::Errorf("The embedded cloud service could not start: {}; the game runs offline", e.what());
        return false;
    }
    r.baseUrl = r.service->BaseUrl();
    return true;
#else
    (void)sessionFile;
    Log::Error("This build has no embedded cloud service; give --cloud-url or --offline. The game runs offline");
    return false;
#endif
}

void OnlineServices::StartClients(Active& r, const OnlineOptions& options, const std::string& sessionFile) {
    ServiceConnectionOptions connection;
    connection.baseUrl = r.baseUrl;
    connection.sessionFile = sessionFile;
    connection.connectTimeout = options.connectTimeout;
    connection.readTimeout = options.readTimeout;
    r.connection = std::make_shared<ServiceConnection>(connection);
    r.identity = std::make_shared<IdentityClient>(r.connection);
    r.cloudSave = std::make_shared<CloudSaveClient>(r.connection);
    r.leaderboards = std::make_shared<LeaderboardClient>(r.connection);
    r.google = std::make_shared<GoogleSignIn>(r.connection, (r.dataDir / "google-account.json").string());
    r.google->SetConfiguration({options.webClientId, true, false});
    // The plug-in's own chooser answers without a window; the game's dialog is given to sign-in.
    r.google->SetAccountChooser([account = options.googleAccount, name = options.googleDisplayName] {
        return HeadlessAccount(account, name);
    });
}

void OnlineServices::Stop() {
    // The copy's last change (and every other file handed to the background writer) is on disk
    // before the services, and maybe the process, go.
    DurableWriter::Shared().Flush();
    localCopy_.reset();
    pendingScore_.reset();
    // What a later start does not set is not taken from this one (a fixed record, an account).
    lastOptions_ = {};
    std::unique_ptr<Active> r = std::move(current_);
    struct Unlock {
        OnlineServices& self;
        ~Unlock() { self.UnlockDataFolder(); } // after the embedded service has closed its store
    } unlock{*this};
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

bool OnlineServices::DataFolderInUse() const { return lock_.inUse; }

std::string OnlineServices::ProgressProblem() const {
    if (lock_.inUse) return "Tolvan Rider is already open: progress made here is not kept.";
    const bool copyFails = lock_.unusable || (localCopy_ && localCopy_->Landed() == false);
    const ServiceConnection* connection = current_ ? current_->connection.get() : nullptr;
    const bool sessionFails = connection && (!connection->SessionKept() || connection->SessionFolderUnwritable());
    if (copyFails || sessionFails)
        return "Progress cannot be kept on this device: its storage is full or cannot be written. "
               "Free some space; the game keeps trying.";
    return {};
}

void OnlineServices::RetryKeepingProgress() {
    if (localCopy_ && localCopy_->Landed() == false) localCopy_->Rewrite();
    if (current_ && current_->connection) current_->connection->RetrySessionWrite();
}

bool OnlineServices::Running() const { return current_ != nullptr; }

std::string OnlineServices::BaseUrl() const { return current_ ? current_->baseUrl : std::string(); }

std::string OnlineServices::ConnectivityProbeUrl() const {
    if (!lastOptions_.probeUrl.empty()) return lastOptions_.probeUrl;
    return current_ ? current_->baseUrl + "/health" : std::string();
}

fs::path OnlineServices::DataDir() const { return current_ ? current_->dataDir : fs::path(); }

std::shared_ptr<IdentityClient> OnlineServices::Identity() const { return current_ ? current_->identity : nullptr; }
std::shared_ptr<CloudSaveClient> OnlineServices::CloudSave() const { return current_ ? current_->cloudSave : nullptr; }
std::shared_ptr<LeaderboardClient> OnlineServices::Leaderboards() const {
    return current_ ? current_->leaderboards : nullptr;
}
std::shared_ptr<GoogleSignIn> OnlineServices::Google() const { return current_ ? current_->google : nullptr; }

std::shared_ptr<Server::SaveLoad::LocalRecord> OnlineServices::LocalRecord() const { return localCopy_; }

std::shared_ptr<Server::PendingScore> OnlineServices::PendingScore() const { return pendingScore_; }

std::optional<GoogleAccount> OnlineServices::HeadlessGoogleAccount() const {
    return HeadlessAccount(lastOptions_.googleAccount, lastOptions_.googleDisplayName);
}

void OnlineServices::Attach(Server::Authentication& authentication) {
    World& world = authentication.GetWorld();
    const OnlineServices& self = Of(world);
    authentication.identity = self.Identity();
    authentication.google = self.Google();
    authentication.webClientId = self.lastOptions_.webClientId;
    const std::string account = self.lastOptions_.googleAccount, name = self.lastOptions_.googleDisplayName;
    if (self.lastOptions_.headless) {
        authentication.accountChooser = [account, name](Server::Authentication::AccountChoice answer) {
            answer(HeadlessAccount(account, name));
        };
        return;
    }
    std::weak_ptr<GoogleSignIn> google = self.Google();
    authentication.accountChooser = [&world, google, account, name](Server::Authentication::AccountChoice answer) {
        std::vector<GoogleAccount> accounts;
        auto add = [&](const std::optional<GoogleAccount>& a) {
            if (!a || a->account.empty()) return;
            for (const auto& known : accounts)
                if (known.account == a->account) return;
            accounts.push_back(*a);
        };
        if (auto g = google.lock()) add(g->LastAccount());
        add(HeadlessAccount(account, name));
        ShowAccountDialog(world, std::move(accounts), std::move(answer));
    };
}

void OnlineServices::Attach(Server::SaveLoad::Loader& loader) {
    const OnlineServices& self = Of(loader.GetWorld());
    loader.cloudSave = self.CloudSave();
    loader.leaderboards = self.Leaderboards();
    loader.localRecord = self.LocalRecord();
    loader.identity = self.Identity();
    // Before anyone else hears of the load: what they read is the given record.
    if (const auto& record = self.lastOptions_.playerRecord) {
        Server::SaveLoad::Loader* l = &loader;
        loader.onLoaded.AddListener([l, fixed = *record] {
            if (l->playerDataSO) l->playerDataSO->playerData = fixed;
        });
    }
}

void OnlineServices::Attach(Server::SaveLoad::Saver& saver) {
    const OnlineServices& self = Of(saver.GetWorld());
    saver.cloudSave = self.CloudSave();
    saver.localRecord = self.LocalRecord();
}

void OnlineServices::Attach(Server::Leaderboard& list) {
    const OnlineServices& self = Of(list.GetWorld());
    list.leaderboards = self.Leaderboards();
    list.identity = self.Identity();
}

void OnlineServices::Attach(Server::PlayerLeaderboardScoreUpdater& updater) {
    const OnlineServices& self = Of(updater.GetWorld());
    updater.leaderboards = self.Leaderboards();
    updater.pendingScore = self.PendingScore();
}

void OnlineServices::WireSignIn(Server::Authentication& authentication, Server::SaveLoad::Loader& loader,
                                Server::SaveLoad::Saver& saver) {
    using Server::SaveLoad::Loader;
    using Server::SaveLoad::Saver;
    // The hooks and the saver keep plain pointers to one another's components, so all three have
    // to live as long as any of them can raise an event.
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
    // Goes first so that Save ends up behind the other two listeners. Added earlier, it would
    // store the record before CacheHighScore has put the best score in.
    WireEndOfRun(runEnded, scoreCounter, updater);
    runEnded.AddListener(&saver, &Server::SaveLoad::Saver::Save);
}

// Content files refer to the components by these strings, so changing one means changing the
// content that uses it.
void OnlineServices::RegisterTypes() {
    Component::Register<Server::Authentication>("Authentication");
    Component::Register<Server::SaveLoad::Loader>("Loader");
    Component::Register<Server::SaveLoad::Saver>("Saver");
    Component::Register<Server::Leaderboard>("Leaderboard");
    Component::Register<Server::LeaderboardRecordUI>("LeaderboardRecordUI");
    Component::Register<Server::PlayerLeaderboardScoreUpdater>("PlayerLeaderboardScoreUpdater");
}

} // namespace Tolvan::Scenes
