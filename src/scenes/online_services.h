#pragma once
// The app's line to tolvan-cloud: starts the embedded service in-process on a free loopback port
// (its SQLite file in the user's data folder), or uses a shared service, or none at all; creates the
// identity, cloud-save and leaderboard clients and the Google sign-in stand-in; hands them to the
// online components and wires sign-in to loading and the end of a run to the leaderboard and the save.
//     OnlineServices::Of(world).Start(options); // once, before the persistent scene is built
//     OnlineServices::Attach(*authentication);  // and the loader, saver, lists, score updater
//     OnlineServices::WireSignIn(*authentication, *loader, *saver);
//     ...                                       // stopped with the world, after its scenes
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/server/authentication.h"
#include "game/progress/player_data.h"
#include "platform/hook.h"
#include "platform/ui/ui_layout.h"
#include "platform/services/cloud_save_client.h"
#include "platform/services/google_sign_in.h"
#include "platform/services/identity_client.h"
#include "platform/services/leaderboard_client.h"
#include "platform/world.h"

namespace Tolvan {
class ScoreCounter;
}
namespace Tolvan::Server {
class Leaderboard;
class PendingScore;
class PlayerLeaderboardScoreUpdater;
} // namespace Tolvan::Server
namespace Tolvan::Server::SaveLoad {
class LocalRecord;
class Loader;
class Saver;
} // namespace Tolvan::Server::SaveLoad

namespace Tolvan::Scenes {

struct OnlineOptions {
    bool offline = false;  // no online services at all
    std::string cloudUrl;  // a shared service ("http://host:port"); empty: the embedded one
    // The page whose answer tells the main menu that the game is online; empty: the service's
    // health page (so a machine that reaches its service but not the internet counts as online).
    std::string probeUrl;
    std::filesystem::path dataDir; // empty: OnlineServices::DefaultDataDir()
    // The OAuth web client id: the audience of Google ID tokens (the embedded service checks it too).
    std::string webClientId = Server::Authentication::WEB_CLIENT_ID;
    // Without a window the Google account dialog cannot be shown: the account below answers it.
    bool headless = false;
    // The account the Google dialog picks when headless (e.g. "jane@example.com"); empty: the
    // preference "GoogleAccount"; neither: the dialog is cancelled.
    std::string googleAccount;
    // Its display name; empty: the preference "GoogleDisplayName", else the account's local part.
    std::string googleDisplayName;
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds readTimeout{5000};
    // A fixed player record to play with (trying content): the game runs offline, every load
    // yields this record, and nothing is ever stored.
    std::optional<Server::SaveLoad::PlayerData> playerRecord;
};

// One world's online services, reached as `world.Get<OnlineServices>()` (or `OnlineServices::Of`):
// made on first use, stopped when the world goes, so that two worlds in one process share nothing.
class OnlineServices {
public:
    OnlineServices();
    ~OnlineServices(); // stops what is running
    OnlineServices(const OnlineServices&) = delete;
    OnlineServices& operator=(const OnlineServices&) = delete;

    static OnlineServices& Of(Platform::World& world);

    // Starts what the options ask for; false (with the reason in the log) when the game runs
    // offline. Stops a previous start first.
    bool Start(const OnlineOptions& options);
    // Drops the clients (waiting for requests in flight, each bounded by the time-outs) and stops the
    // embedded service. Safe to call twice.
    void Stop();

    // True while the clients exist.
    bool Running() const;
    // Whether this build carries the embedded service.
    static bool EmbeddedAvailable();
    // Every element of "ui/google_account_dialog" that the account dialog binds.
    static const Platform::UI::LayoutPaths& AccountDialogLayoutPaths();
    // The address the clients talk to; empty when offline.
    std::string BaseUrl() const;
    // The connectivity probe's page: the options' probe address, else BaseUrl() + "/health"; empty
    // when the game runs offline without a probe address.
    std::string ConnectivityProbeUrl() const;
    std::filesystem::path DataDir() const;
    // $XDG_DATA_HOME/tolvan-rider, else ~/.local/share/tolvan-rider.
    static std::filesystem::path DefaultDataDir();

    // The clients; null when offline.
    std::shared_ptr<Platform::Services::IdentityClient> Identity() const;
    std::shared_ptr<Platform::Services::CloudSaveClient> CloudSave() const;
    std::shared_ptr<Platform::Services::LeaderboardClient> Leaderboards() const;
    std::shared_ptr<Platform::Services::GoogleSignIn> Google() const;
    // The device's copy of the player record in the data folder (also offline); null when the
    // folder cannot be used.
    std::shared_ptr<Server::SaveLoad::LocalRecord> LocalRecord() const;
    static constexpr const char* kLocalRecordFile = "player-data.json";
    // Held (flock) by the game that uses the data folder, from Start to Stop.
    static constexpr const char* kLockFile = "tolvan-rider.lock";
    // True when the last Start found another game holding the data folder: nothing was started and
    // nothing is written there (the app says so and ends).
    bool DataFolderInUse() const;
    // What the player must be told because progress cannot be kept (the device's copy or the
    // session could not be written); empty when everything is kept.
    std::string ProgressProblem() const;
    // Writes again what could not be written (the device's copy, the session).
    void RetryKeepingProgress();
    // The best score waiting on this device to reach the leaderboard (also offline); null when the
    // folder cannot be used or a given player record is played.
    std::shared_ptr<Server::PendingScore> PendingScore() const;
    static constexpr const char* kPendingScoreFile = "pending-score.json";

    // Hands the clients of the component's world (and for sign-in the account dialog and web client
    // id) to a component. Call before the component wakes; offline it is given none and reports
    // failed requests.
    static void Attach(Server::Authentication& authentication);
    static void Attach(Server::SaveLoad::Loader& loader);
    static void Attach(Server::SaveLoad::Saver& saver);
    static void Attach(Server::Leaderboard& list);
    static void Attach(Server::PlayerLeaderboardScoreUpdater& updater);

    // Sign-in ends -> Loader.LoadAll -> onLoaded (the record is there; the snapshot is taken so that
    // an unchanged record is not written back). A load that merges offline progress saves it. The
    // saver refuses to send the loader's offline stand-in.
    static void WireSignIn(Server::Authentication& authentication, Server::SaveLoad::Loader& loader,
                           Server::SaveLoad::Saver& saver);
    // The end of a run -> best score into the record, the score to the leaderboard when it beats
    // the entry, then the save. Add the listeners that change the record at the end of a run (the
    // coin and gem counters) to `runEnded` before this call, so that the save sends them.
    static void WireEndOfRun(Platform::Hook<>& runEnded, ScoreCounter& scoreCounter,
                             Server::PlayerLeaderboardScoreUpdater& updater, Server::SaveLoad::Saver& saver);
    // The same without the save, for a scene that reaches the saver on a channel instead.
    static void WireEndOfRun(Platform::Hook<>& runEnded, ScoreCounter& scoreCounter,
                             Server::PlayerLeaderboardScoreUpdater& updater);

    // Registers the online components for content files.
    static void RegisterTypes();

    // The account the Google dialog answers without a window (options, then preferences).
    std::optional<Platform::Services::GoogleAccount> HeadlessGoogleAccount() const;

private:
    struct Active;
    // The lock on the data folder held from Start to Stop (-1: none), and whether another game held it.
    struct FolderLock {
        int fd = -1;
        bool inUse = false;
        bool unusable = false; // the folder could not be made: nothing is kept on the device
    };
    bool LockDataFolder(const std::filesystem::path& dir);
    void UnlockDataFolder();
    bool StartService(Active& active, const OnlineOptions& options, std::string& sessionFile);
    void StartClients(Active& active, const OnlineOptions& options, const std::string& sessionFile);

    std::unique_ptr<Active> current_; // from Start to Stop
    // The options of the last Start, also while offline (the headless account choice needs them).
    OnlineOptions lastOptions_;
    // The device's copy of the player record, also while offline; null when the data folder is unusable.
    std::shared_ptr<Server::SaveLoad::LocalRecord> localCopy_;
    // The best score waiting to reach the leaderboard, kept beside the device's record.
    std::shared_ptr<Server::PendingScore> pendingScore_;
    FolderLock lock_;
};

} // namespace Tolvan::Scenes
