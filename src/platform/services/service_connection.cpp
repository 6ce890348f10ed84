/*
 * Runs HTTP requests on worker threads, posts their answers to the main thread and keeps the
 * session and access tokens. Send and SendWithToken queue jobs, which WorkerLoop runs through
 * Perform or PerformAuthorized; the latter renews the access token through Refresh. The session
 * token is kept in a file with a backup, the access token in memory only. _queueMutex guards the
 * queue, _stateMutex the tokens, and _refreshMutex lets one refresh run at a time. Where both are
 * needed, _refreshMutex is taken before _stateMutex.
 */
#include "platform/services/service_connection.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <fmt/format.h>
#ifndef __EMSCRIPTEN__
#include <httplib.h>
#endif

#include "cloud/wire/wire.h"
#include "platform/bounded_json.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/main_thread.h"

namespace Tolvan::Platform::Services {

using json = nlohmann::ordered_json;

std::string ServiceError::ToString() const {
    return fmt::format("{} ({}): {}", code, status, message);
}

// Gives the fallback for a missing member, another type and a value that is not an object, so it
// can be used on the null body of an unreadable answer.
std::string TextMember(const json& object, const char* name, std::string fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(name);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

int64_t IntegerMember(const json& object, const char* name, int64_t fallback) {
    if (!object.is_object()) return fallback;
    auto it = object.find(name);
    if (it == object.end() || !it->is_number_integer()) return fallback;
    // Above INT64_MAX the conversion would wrap: 18446744073709551615 would come out as -1.
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX)) return fallback;
    return it->get<int64_t>();
}

json ParseAnswerBody(std::string_view text, bool* trimmed) {
    BoundedJsonResult parsed = ParseBoundedJson(text, kMaxAnswerDepth);
    if (trimmed) *trimmed = parsed.trimmed;
    // Null stands for unreadable text, so callers need only ask is_object.
    if (parsed.value.is_discarded()) return nullptr;
    return std::move(parsed.value);
}

#ifndef __EMSCRIPTEN__
namespace {

// Why a request got no answer, in words an operator can act on, with the service's address.
std::string NoAnswer(httplib::Error error, const ServiceConnectionOptions& options) {
    const std::string& at = options.baseUrl;
    switch (error) {
    case httplib::Error::Connection:
        return fmt::format("the service at {} could not be reached (nothing accepts connections there)", at);
    case httplib::Error::ConnectionTimeout:
        return fmt::format("the service at {} did not accept the connection within {} ms", at,
                           options.connectTimeout.count());
    case httplib::Error::Read:
        return fmt::format("the service at {} sent no answer (the connection closed, or nothing came within {} ms)", at,
                           options.readTimeout.count());
    case httplib::Error::Write:
        return fmt::format("the request could not be sent to the service at {} (the connection closed)", at);
    default: return fmt::format("the request to the service at {} failed ({})", at, httplib::to_string(error));
    }
}

} // namespace
#endif

// Builds code and message from the status first, then replaces each on its own where the body's
// error object has a string for it. A 503 with an HTML body gives http_503 and "the service
// answered 503".
ServiceError HttpAnswer::Error() const {
    if (status == 0) return ServiceError{0, ServiceErrorCodes::kRequestFailed, failure};
    ServiceError e{status, fmt::format("http_{}", status), fmt::format("the service answered {}", status)};
    namespace Answer = Cloud::ErrorAnswer;
    if (body.is_object() && body.contains(Answer::kError) && body[Answer::kError].is_object()) {
        const json& err = body[Answer::kError];
        if (err.contains(Answer::kCode) && err[Answer::kCode].is_string()) e.code = err[Answer::kCode].get<std::string>();
        if (err.contains(Answer::kMessage) && err[Answer::kMessage].is_string())
            e.message = err[Answer::kMessage].get<std::string>();
    }
    return e;
}

ServiceConnection::ServiceConnection(ServiceConnectionOptions options) : _options(std::move(options)) {
#ifdef __EMSCRIPTEN__
    // A page has no threads to send on; requests are refused at once (see Perform).
    const int workers = 0;
#else
    // At least one worker, even for 0 or less: with none, Enqueue would run each blocking request
    // on the calling thread.
    const int workers = std::max(1, _options.workers);
#endif
    for (int i = 0; i < workers; ++i) _workers.emplace_back([this] { WorkerLoop(); });
}

// Queued jobs are dropped without an answer, and a job already running is waited for, which can
// take as long as its timeouts.
ServiceConnection::~ServiceConnection() {
    {
        std::lock_guard lock(_queueMutex);
        // Set under the mutex so that a worker between its check and its wait cannot miss the
        // wake-up.
        _stopping = true;
        _queue.clear();
    }
    _queueReady.notify_all();
    // The jobs use this, so the threads must end before the members go.
    for (auto& t : _workers) t.join();
}

void ServiceConnection::WorkerLoop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_queueMutex);
            _queueReady.wait(lock, [&] { return _stopping || !_queue.empty(); });
            if (_stopping) return;
            job = std::move(_queue.front());
            _queue.pop_front();
        }
        // Run without the lock, so a slow request holds up neither Enqueue nor the other workers.
        job();
    }
}

// done must not be empty, since it is called unchecked on the main thread. The tokens are looked
// up when the job runs, not when it is queued.
void ServiceConnection::Send(std::string method, std::string path, std::optional<json> body, Auth auth,
                             std::function<void(HttpAnswer)> done) {
    auto job = [this, method = std::move(method), path = std::move(path), body = std::move(body), auth,
                done = std::move(done)]() mutable {
        HttpAnswer answer;
        if (auth == Auth::Access) {
            answer = PerformAuthorized(method, path, body);
        } else if (auth == Auth::Session) {
            auto token = SessionToken();
            // With no session the answer is made here in the service's own error form, so that
            // HttpAnswer::Error reads it like a real 401.
            answer = token ? Perform(method, path, body, *token)
                           : HttpAnswer{401, json{{"error", {{"code", ServiceErrorCodes::kNotSignedIn},
                                                             {"message", "this device has no session"}}}},
                                        {}};
        } else {
            answer = Perform(method, path, body, {});
        }
        MainThread::Post([done = std::move(done), answer = std::move(answer)]() { done(answer); });
    };
    Enqueue(std::move(job));
}

// Uses the token as given and never refreshes it, so it works after the stored session is gone.
void ServiceConnection::SendWithToken(std::string method, std::string path, std::optional<json> body,
                                      std::string token, std::function<void(HttpAnswer)> done) {
    Enqueue([this, method = std::move(method), path = std::move(path), body = std::move(body),
             token = std::move(token), done = std::move(done)]() mutable {
        HttpAnswer answer = Perform(method, path, body, token);
        MainThread::Post([done = std::move(done), answer = std::move(answer)]() { done(answer); });
    });
}

void ServiceConnection::Enqueue(std::function<void()> job) {
    // Without workers the job runs inside this call, yet done is still posted.
    if (_workers.empty()) {
        job();
        return;
    }
    {
        std::lock_guard lock(_queueMutex);
        // During shutdown the job is dropped and its done never runs.
        if (_stopping) return;
        _queue.push_back(std::move(job));
    }
    _queueReady.notify_one();
}

// Blocks until an answer or a timeout, so it belongs on a worker. No answer leaves status 0 and a
// reason in failure; any HTTP status, 500 included, counts as an answer. Each call has its own
// client, so workers share none.
HttpAnswer ServiceConnection::Perform(const std::string& method, const std::string& path,
                                      const std::optional<json>& body, const std::string& bearer) {
    HttpAnswer answer;
#ifdef __EMSCRIPTEN__
    (void)method, (void)path, (void)body, (void)bearer;
    answer.failure = fmt::format("the service at {} cannot be reached from this page", _options.baseUrl);
    return answer;
#else
    httplib::Client client(_options.baseUrl);
    if (!client.is_valid()) {
        answer.failure = "the service address is not valid";
        return answer;
    }
    client.set_connection_timeout(_options.connectTimeout);
    client.set_read_timeout(_options.readTimeout);
    client.set_write_timeout(_options.readTimeout);
    client.set_tcp_nodelay(true);
    httplib::Headers headers;
    if (!bearer.empty()) headers.emplace("Authorization", "Bearer " + bearer);
    const std::string payload = body ? body->dump() : std::string();
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") {
        answer.failure = "unsupported method " + method;
        return answer;
    }
    httplib::Result result = method == "GET"    ? client.Get(path.c_str(), headers)
                             : method == "POST" ? client.Post(path.c_str(), headers, payload, "application/json")
                             : method == "PUT"  ? client.Put(path.c_str(), headers, payload, "application/json")
                                                : client.Delete(path.c_str(), headers, payload, "application/json");
    if (!result) {
        answer.failure = NoAnswer(result.error(), _options);
        return answer;
    }
    answer.status = result->status;
    answer.body = ParseAnswerBody(result->body, &answer.trimmed);
    return answer;
#endif
}

// Sends the request at most twice: a second time only when the first was refused with
// kTokenExpired. Any other 401 goes back to the caller as it is.
HttpAnswer ServiceConnection::PerformAuthorized(const std::string& method, const std::string& path,
                                                const std::optional<json>& body) {
    std::string token;
    bool stale;
    {
        std::lock_guard lock(_stateMutex);
        token = _accessToken;
        // Refresh a little early so that a token does not run out on its way.
        stale = std::chrono::steady_clock::now() + std::chrono::seconds(30) >= _accessExpiry;
    }
    if (token.empty())
        return HttpAnswer{401, json{{"error", {{"code", ServiceErrorCodes::kNotSignedIn}, {"message", "sign in first"}}}},
                          {}};
    if (stale) {
        HttpAnswer failure;
        if (!Refresh(token, failure)) return failure;
        token = AccessToken();
    }
    HttpAnswer answer = Perform(method, path, body, token);
    if (answer.status == 401 && answer.Error().code == ServiceErrorCodes::kTokenExpired) {
        HttpAnswer failure;
        // The refused token is passed on, so that Refresh can tell whether another worker has
        // replaced it by now.
        if (!Refresh(token, failure)) return failure;
        answer = Perform(method, path, body, AccessToken());
    }
    return answer;
}

// Gets a new access token for the session token. _refreshMutex is held across the request, so
// other callers wait and then find the new token; _stateMutex is not, so token reads stay quick.
bool ServiceConnection::Refresh(const std::string& staleToken, HttpAnswer& failure) {
    std::lock_guard refreshLock(_refreshMutex);
    {
        std::lock_guard lock(_stateMutex);
        // Say two workers hold T1 and both call here: the first stores T2, the second sees T2 in
        // place of its T1 with over 30 seconds left and returns without a request.
        if (!_accessToken.empty() && _accessToken != staleToken &&
            std::chrono::steady_clock::now() + std::chrono::seconds(30) < _accessExpiry)
            return true; // another request refreshed meanwhile
    }
    auto session = SessionToken();
    if (!session) {
        failure = HttpAnswer{
            401, json{{"error", {{"code", ServiceErrorCodes::kNotSignedIn}, {"message", "this device has no session"}}}},
            {}};
        return false;
    }
    HttpAnswer answer = Perform("POST", Cloud::Paths::kAuthRefresh, std::nullopt, *session);
    if (answer.Ok() && TextMember(answer.body, "accessToken") != "") {
        SetAccess(TextMember(answer.body, "playerId"), TextMember(answer.body, "accessToken"),
                  IntegerMember(answer.body, "expiresIn"));
        return true;
    }
    // Only a 401 ends the sign-in. A timeout or a 500 keeps the access token, so that a later call
    // can try the refresh again.
    if (answer.status == 401) {
        ClearAccess();
        std::function<void()> handler;
        {
            std::lock_guard lock(_stateMutex);
            // Copied under the lock, as another thread may replace it, and posted after the lock
            // is released.
            handler = _sessionExpired;
        }
        if (handler) MainThread::Post(handler);
    }
    failure = answer;
    return false;
}

namespace {

// Why a session file's text cannot be used, or empty when it holds a usable token.
std::string SessionTextProblem(const std::string& text, std::string& token) {
    if (text.empty()) return "it is empty";
    if (text.size() > kMaxSessionFileBytes) return "it is larger than a session file can be";
    json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) return "it is not JSON";
    if (!j.is_object()) return "it is not a JSON object";
    auto it = j.find("sessionToken");
    if (it == j.end() || !it->is_string()) return "it holds no session token";
    const std::string& t = it->get_ref<const std::string&>();
    if (!IsPlausibleSessionToken(t)) return "its session token is not well formed";
    // Written only when each check has passed, so a damaged file leaves the caller's token alone.
    token = t;
    return {};
}

} // namespace

// Accepts 1 to kMaxSessionTokenLength characters from a fixed ASCII set. The token goes into the
// Authorization header, where a space or line break would spoil it.
bool IsPlausibleSessionToken(std::string_view token) {
    if (token.empty() || token.size() > kMaxSessionTokenLength) return false;
    for (char c : token)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == '~' || c == '+' || c == '/' || c == '='))
            return false;
    return true;
}

// Tries the file, then the backup, also when the file is simply missing. SessionToken calls it
// with _stateMutex held, so it must not call methods that lock it.
std::optional<std::string> ServiceConnection::ReadSessionFile() {
    const std::string& file = _options.sessionFile;
    const std::string backup = file + ".bak";
    std::string text, token;
    if (ReadSmallFile(file, kMaxSessionFileBytes, text)) {
        const std::string problem = SessionTextProblem(text, token);
        if (problem.empty()) return token;
        // Kept for a look by hand, out of the way of the next write.
        const std::string aside = file + ".damaged";
        std::rename(file.c_str(), aside.c_str());
        Log::Warningf("The session file {} is damaged ({}); it was moved to {}", file, problem, aside);
    }
    if (ReadSmallFile(backup, kMaxSessionFileBytes, text)) {
        const std::string problem = SessionTextProblem(text, token);
        if (problem.empty()) {
            Log::Warningf("The session was restored from its backup {}", backup);
            WriteFileAtomically(file, text);
            return token;
        }
        Log::Warningf("The session backup {} is damaged too ({}); this device starts without a session", backup,
                      problem);
    }
    return std::nullopt;
}

std::optional<std::string> ServiceConnection::SessionToken() {
    std::lock_guard lock(_stateMutex);
    if (!_sessionLoaded) {
        // Set before the read, so that the file is tried once per run even when it yields nothing.
        _sessionLoaded = true;
        if (!_options.sessionFile.empty()) _sessionToken = ReadSessionFile();
    }
    return _sessionToken;
}

bool ServiceConnection::StoreSessionToken(const std::string& token) {
    std::lock_guard lock(_stateMutex);
    _sessionLoaded = true;
    _sessionToken = token;
    // A new token starts afresh, so that a failed write is logged again for it.
    _sessionUnwritten = false;
    if (_options.sessionFile.empty()) return true;
    return WriteSessionFile();
}

// Needs _stateMutex held and _sessionToken set. It succeeds when at least one of the two writes
// does.
bool ServiceConnection::WriteSessionFile() {
    // The file and its backup both hold the session: either one alone brings the player back.
    const std::string text = json{{"sessionToken", *_sessionToken}}.dump();
    const bool written = WriteFileAtomically(_options.sessionFile, text);
    const bool backedUp = WriteFileAtomically(_options.sessionFile + ".bak", text);
    if (!written && !backedUp) {
        // Kept in memory for this run; written again by RetrySessionWrite.
        if (!_sessionUnwritten)
            Log::Errorf("The session could not be written to {}; it is kept for this run only until it can be",
                        _options.sessionFile);
        // Also keeps the error above from being logged again when the same token is retried.
        _sessionUnwritten = true;
        return false;
    }
    if (!written) Log::Errorf("The session could not be written to {}", _options.sessionFile);
    if (!backedUp) Log::Warningf("The session backup could not be written beside {}", _options.sessionFile);
    if (_sessionUnwritten) Log::Infof("The session is now kept in {}", written ? _options.sessionFile : _options.sessionFile + ".bak");
    _sessionUnwritten = false;
    return true;
}

bool ServiceConnection::SessionKept() const {
    std::lock_guard lock(_stateMutex);
    return !_sessionUnwritten;
}

bool ServiceConnection::RetrySessionWrite() {
    std::lock_guard lock(_stateMutex);
    if (!_sessionUnwritten || !_sessionToken || _options.sessionFile.empty()) return !_sessionUnwritten;
    return WriteSessionFile();
}

bool ServiceConnection::CanKeepSession() {
    if (_options.sessionFile.empty()) return true;
    // The disk is asked before the lock is taken, so token reads do not wait for it.
    const bool can = CanWriteFile(_options.sessionFile);
    std::lock_guard lock(_stateMutex);
    _sessionFolderUnwritable = !can;
    return can;
}

bool ServiceConnection::SessionFolderUnwritable() const {
    std::lock_guard lock(_stateMutex);
    return _sessionFolderUnwritable;
}

void ServiceConnection::ClearSessionToken() {
    std::lock_guard lock(_stateMutex);
    _sessionLoaded = true;
    _sessionToken.reset();
    if (_options.sessionFile.empty()) return;
    std::remove(_options.sessionFile.c_str());
    // The backup has to go too, or the next start would restore the cleared session from it.
    std::remove((_options.sessionFile + ".bak").c_str());
}

// All three values change under one lock, so no worker pairs a token with another's expiry. With
// 3600 seconds, PerformAuthorized refreshes from second 3570 on. steady_clock keeps changes of the
// wall clock out of it.
void ServiceConnection::SetAccess(const std::string& playerId, const std::string& accessToken,
                                  int64_t expiresInSeconds) {
    std::lock_guard lock(_stateMutex);
    _playerId = playerId;
    _accessToken = accessToken;
    _accessExpiry = std::chrono::steady_clock::now() + std::chrono::seconds(expiresInSeconds);
}

void ServiceConnection::ClearAccess() {
    std::lock_guard lock(_stateMutex);
    _playerId.clear();
    _accessToken.clear();
    _accessExpiry = {};
}

bool ServiceConnection::HasAccess() const {
    std::lock_guard lock(_stateMutex);
    return !_accessToken.empty();
}

// Returns a copy, as a worker's refresh may replace the value right after.
std::string ServiceConnection::PlayerId() const {
    std::lock_guard lock(_stateMutex);
    return _playerId;
}

std::string ServiceConnection::AccessToken() const {
    std::lock_guard lock(_stateMutex);
    return _accessToken;
}

void ServiceConnection::SetSessionExpiredHandler(std::function<void()> handler) {
    std::lock_guard lock(_stateMutex);
    _sessionExpired = std::move(handler);
}

} // namespace Tolvan::Platform::Services
