#pragma once
// The game's line to tolvan-cloud: requests run on a small pool of worker threads with connection and
// read time-outs, and their answers are handed to the main thread (MainThread::Post). It also holds
// the sign-in state the three clients share: the device's session token (kept in a local file) and
// the current access token, refreshed from the session when it runs out.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/service_result.h"

namespace Tolvan::Platform::Services {

// A session token is a short text of URL-safe characters; anything longer or of other characters is
// a damaged file, not a session.
inline constexpr size_t kMaxSessionTokenLength = 512;
inline constexpr size_t kMaxSessionFileBytes = 4096;
bool IsPlausibleSessionToken(std::string_view token);

struct ServiceConnectionOptions {
    std::string baseUrl;     // "http://127.0.0.1:8080"
    std::string sessionFile; // where the device keeps its session token; empty: memory only
    std::chrono::milliseconds connectTimeout{3000};
    std::chrono::milliseconds readTimeout{5000};
    int workers = 2;
};

// How deep an answer's JSON may nest; deeper objects and arrays are left out of the parsed body.
inline constexpr size_t kMaxAnswerDepth = 32;
// An answer's body: null when it is not JSON.
nlohmann::ordered_json ParseAnswerBody(std::string_view text, bool* trimmed = nullptr);

struct HttpAnswer {
    int status = 0;          // 0: no answer
    nlohmann::ordered_json body;     // null when the answer had no JSON body
    std::string failure;     // why there was no answer
    bool trimmed = false;    // the body held values nested deeper than kMaxAnswerDepth; they were left out
    bool Ok() const { return status >= 200 && status < 300; }
    ServiceError Error() const;
};

class ServiceConnection {
public:
    enum class Auth {
        None,
        Session, // "Authorization: Bearer <session token>"
        Access,  // "Authorization: Bearer <access token>", refreshed first when it ran out
    };

    explicit ServiceConnection(ServiceConnectionOptions options);
    // Waits for the requests in flight (each bounded by the time-outs); their answers are dropped.
    ~ServiceConnection();
    ServiceConnection(const ServiceConnection&) = delete;
    ServiceConnection& operator=(const ServiceConnection&) = delete;

    // Sends on a worker thread; `done` runs on the main thread with the answer.
    void Send(std::string method, std::string path, std::optional<nlohmann::ordered_json> body, Auth auth,
              std::function<void(HttpAnswer)> done);

    // Sends with this token as the bearer, whatever the sign-in state is by the time it goes.
    void SendWithToken(std::string method, std::string path, std::optional<nlohmann::ordered_json> body, std::string token,
                       std::function<void(HttpAnswer)> done);

    const ServiceConnectionOptions& Options() const { return _options; }

    // The session token the device keeps (read from the session file on first use). A damaged file
    // (empty, oversized, not a session) is moved aside to "<file>.damaged" and the backup
    // "<file>.bak" is used; the log says which.
    std::optional<std::string> SessionToken();
    // Keeps the token and writes it to the session file and its backup; false when neither could be
    // written: the token is then kept in memory for this run (SessionKept is false) until a
    // RetrySessionWrite lands.
    bool StoreSessionToken(const std::string& token);
    bool SessionKept() const;
    bool RetrySessionWrite();
    // Whether the session file could be written now (a new player is signed up only then);
    // SessionFolderUnwritable tells the last answer.
    bool CanKeepSession();
    bool SessionFolderUnwritable() const;
    void ClearSessionToken();

    void SetAccess(const std::string& playerId, const std::string& accessToken, int64_t expiresInSeconds);
    void ClearAccess();
    bool HasAccess() const;
    std::string PlayerId() const;
    std::string AccessToken() const;

    // Runs on the main thread when a refresh found the session ended.
    void SetSessionExpiredHandler(std::function<void()> handler);

private:
    HttpAnswer Perform(const std::string& method, const std::string& path, const std::optional<nlohmann::ordered_json>& body,
                       const std::string& bearer);
    HttpAnswer PerformAuthorized(const std::string& method, const std::string& path,
                                 const std::optional<nlohmann::ordered_json>& body);
    // Gets a new access token from the session unless another request already did; false when it failed.
    bool Refresh(const std::string& staleToken, HttpAnswer& failure);
    std::optional<std::string> ReadSessionFile();
    bool WriteSessionFile(); // with _stateMutex held
    void WorkerLoop();
    void Enqueue(std::function<void()> job);

    ServiceConnectionOptions _options;

    mutable std::mutex _stateMutex;
    bool _sessionLoaded = false;
    std::optional<std::string> _sessionToken;
    bool _sessionUnwritten = false;       // the token could not be written to the session file
    bool _sessionFolderUnwritable = false; // the last CanKeepSession found the file could not be written
    std::string _playerId;
    std::string _accessToken;
    std::chrono::steady_clock::time_point _accessExpiry{};
    std::function<void()> _sessionExpired;
    std::mutex _refreshMutex;

    std::mutex _queueMutex;
    std::condition_variable _queueReady;
    std::deque<std::function<void()>> _queue;
    bool _stopping = false;
    std::vector<std::thread> _workers;
};

// Members of a service's answer, read without trusting their types: a member that is missing or of
// another type gives the fallback.
std::string TextMember(const nlohmann::ordered_json& object, const char* name, std::string fallback = {});
int64_t IntegerMember(const nlohmann::ordered_json& object, const char* name, int64_t fallback = 0);

// Guards completions against running after their owner is gone: Wrap(fn) runs fn only while alive.
class Lifetime {
public:
    template <class F>
    auto Wrap(F fn) const {
        return [weak = std::weak_ptr<int>(_alive), fn = std::move(fn)](auto&&... args) {
            if (weak.lock()) fn(std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace Tolvan::Platform::Services
