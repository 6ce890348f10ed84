#pragma once
// One app run of the online side, headless: a real World, the online services (the embedded service
// on loopback with its files in a temporary data folder, or a service the test runs itself) and the
// persistent objects: Authentication, Loader and Saver wired as the app wires them. Frames are pumped
// until the callbacks have arrived, with a frame cap.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "game/server/authentication.h"
#include "game/server/save_load/loader.h"
#include "game/server/save_load/saver.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/prefs.h"
#include "platform/world.h"
#include "scenes/online_services.h"

#if __has_include("cloud/service.h")
#include "cloud/service.h"
#define TOLVAN_TEST_HAS_CLOUD 1
#else
#define TOLVAN_TEST_HAS_CLOUD 0
#endif

namespace Tolvan::OnlineTesting {

namespace fs = std::filesystem;
using Platform::LogCapture;
using Platform::LogLevel;
using Scenes::OnlineOptions;
using Scenes::OnlineServices;
using Server::Authentication;
using Server::SaveLoad::Loader;
using Server::SaveLoad::PlayerData;
using Server::SaveLoad::PlayerDataSO;
using Server::SaveLoad::Saver;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kFrameCap = 4000;

// A folder of its own for one test, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        std::random_device rd;
        _path = fs::temp_directory_path() /
                ("tolvan-online-" + std::to_string(::getpid()) + "-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(_path);
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(_path, ec);
    }
    const fs::path& Path() const { return _path; }

private:
    fs::path _path;
};

inline std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Lines of the capture that start with `prefix`.
inline std::vector<std::string> LinesStartingWith(const LogCapture& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& l : log.Lines())
        if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
    return out;
}

inline int CountStartingWith(const LogCapture& log, const std::string& prefix) {
    return static_cast<int>(LinesStartingWith(log, prefix).size());
}

// Runs frames until `done` holds or the frame cap is reached; each frame leaves the service's worker
// threads a moment to answer.
inline bool PumpUntil(Platform::World& world, const std::function<bool()>& done, int frameCap = kFrameCap) {
    for (int i = 0; i < frameCap; ++i) {
        if (done()) return true;
        world.Frame(kFrame);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return done();
}

inline void PumpFrames(Platform::World& world, int frames) {
    for (int i = 0; i < frames; ++i) {
        world.Frame(kFrame);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// One launch of the game on a device (its data folder).
class OnlineRun {
public:
    explicit OnlineRun(const fs::path& dataDir, OnlineOptions options = {}, bool boot = true, bool headless = true) {
        options.dataDir = dataDir;
        options.headless = headless;
        options.connectTimeout = std::chrono::milliseconds(1500);
        options.readTimeout = std::chrono::milliseconds(3000);
        // Settings the headless Google dialog could fall back to are the test's own.
        Platform::Prefs::Open(dataDir / "prefs.json");
        world = std::make_unique<Platform::World>();
        online = Services().Start(options);
        if (boot) Boot();
    }
    ~OnlineRun() { world.reset(); } // its online services stop with it
    OnlineRun(const OnlineRun&) = delete;
    OnlineRun& operator=(const OnlineRun&) = delete;

    // The persistent objects, as the app builds them: inactive while they are wired, then woken.
    void Boot(float signInRetrySeconds = 30, float loadRetrySeconds = 30) {
        object = Platform::GameObject::Create("Online", *world);
        object->SetActive(false);
        auth = object->AddComponent<Authentication>();
        loader = object->AddComponent<Loader>();
        saver = object->AddComponent<Saver>();
        auth->signInRetrySeconds = signInRetrySeconds;
        loader->retrySeconds = loadRetrySeconds;
        loader->playerDataSO = holder;
        saver->playerData = holder;
        OnlineServices::Attach(*auth);
        OnlineServices::Attach(*loader);
        OnlineServices::Attach(*saver);
        OnlineServices::WireSignIn(*auth, *loader, *saver);
        auth->onSignedSucceededAndFailed.AddListener([this] { ++signInResults; });
        auth->onLinkConflict.AddListener([this] { ++linkConflicts; });
        loader->onLoaded.AddListener([this] { ++loads; });
        loader->onOfflineProgressMerged.AddListener([this] { ++merges; });
        object->SetActive(true);
    }

    bool Pump(const std::function<bool()>& done, int frameCap = kFrameCap) { return PumpUntil(*world, done, frameCap); }
    // Until the start-up load has ended.
    bool WaitLoaded() {
        return Pump([this] { return loads > 0; });
    }
    // Until one more line with this prefix was logged.
    bool WaitForLog(const std::string& prefix, int atLeast = 1) {
        return Pump([&] { return CountStartingWith(log, prefix) >= atLeast; });
    }

    PlayerData& Record() { return holder->playerData; }
    // The record the service stores for the signed-in player (absent when there is none).
    std::optional<PlayerData> StoredRecord() {
        std::optional<Platform::Services::ServiceResult<std::map<std::string, nlohmann::ordered_json>>> answer;
        Services().CloudSave()->LoadAsync({"playerData"}, [&](const auto& r) { answer = r; });
        EXPECT_TRUE(Pump([&] { return answer.has_value(); }));
        if (!answer || !answer->Ok() || !answer->value->count("playerData")) return std::nullopt;
        return answer->value->at("playerData").get<PlayerData>();
    }
    std::string PlayerId() const { return Services().Identity() ? Services().Identity()->PlayerId() : ""; }
    // This launch's online services (its world's).
    OnlineServices& Services() const { return OnlineServices::Of(*world); }

    LogCapture log; // first, so that it sees everything
    std::unique_ptr<Platform::World> world;
    bool online = false;
    std::shared_ptr<PlayerDataSO> holder = std::make_shared<PlayerDataSO>();
    Platform::GameObject* object = nullptr;
    Authentication* auth = nullptr;
    Loader* loader = nullptr;
    Saver* saver = nullptr;
    int signInResults = 0, linkConflicts = 0, loads = 0, merges = 0;
};

#if TOLVAN_TEST_HAS_CLOUD
// A service the test starts, stops and starts again at the same address (a shared server that goes
// away and comes back).
class TestService {
public:
    explicit TestService(const fs::path& dir) {
        _config.database = "sqlite:" + (dir / "shared.db").string();
        _config.threads = 4;
        Start();
    }
    void Start() {
        _config.port = _port;
        _port = _service.Start(_config);
    }
    void Stop() { _service.Stop(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    int Port() const { return _port; }

private:
    Cloud::ServiceConfig _config;
    Cloud::Service _service;
    int _port = 0;
};
#endif

// Skips a test that needs the embedded service when this build has none.
#define TOLVAN_REQUIRE_CLOUD()                                                                      \
    do {                                                                                            \
        if (!::Tolvan::Scenes::OnlineServices::EmbeddedAvailable() || !TOLVAN_TEST_HAS_CLOUD)        \
            GTEST_SKIP() << "this build has no embedded cloud service (TOLVAN_CLOUD=OFF)";           \
    } while (0)

// A port on loopback where nothing listens (bound once by the system's choice, then released).
inline int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

} // namespace Tolvan::OnlineTesting
