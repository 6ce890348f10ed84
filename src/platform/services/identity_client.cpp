/*
 * Turns sign-in, player and sign-out calls into requests on a shared ServiceConnection and hands
 * each outcome to a callback. Both ways to sign in meet in SignIn and end in SignedIn or
 * SignInFailed, which run the listeners before the callback. The tokens and the player id live in
 * the connection; this client keeps the player's name and the listeners. Initialize has to succeed
 * before a sign-in, and the player calls need the access token that a sign-in brings.
 */
#include "platform/services/identity_client.h"

#include "cloud/wire/wire.h"
#include "platform/main_thread.h"

namespace Tolvan::Platform::Services {

using json = nlohmann::ordered_json;
using Auth = ServiceConnection::Auth;

namespace {

// Posts a local answer so that a callback never runs inside the call that started it.
template <class T>
void PostResult(std::function<void(const ServiceResult<T>&)> done, ServiceResult<T> result) {
    MainThread::Post([done = std::move(done), result = std::move(result)] {
        if (done) done(result);
    });
}

// A success whose body is not an object becomes a failure as well. Unreadable text arrives here as
// null from ParseAnswerBody, so a 200 with an HTML page gives kBadAnswer with status 200.
ServiceResult<json> JsonResult(const HttpAnswer& a) {
    if (!a.Ok()) return ServiceResult<json>::Failure(a.Error());
    if (!a.body.is_object()) return ServiceResult<json>::Failure({a.status, ServiceErrorCodes::kBadAnswer, "not JSON"});
    return ServiceResult<json>::Success(a.body);
}

} // namespace

IdentityClient::IdentityClient(std::shared_ptr<ServiceConnection> connection) : _connection(std::move(connection)) {
    // The connection holds a single handler, so a later SetSessionExpiredHandler call replaces
    // this one.
    _connection->SetSessionExpiredHandler(_lifetime.Wrap([this] {
        for (auto& l : _expired) l();
    }));
}

IdentityClient::~IdentityClient() {
    // The connection is shared and may outlive this client, so the handler that captures this is
    // taken out.
    _connection->SetSessionExpiredHandler(nullptr);
}

void IdentityClient::OnSignedIn(std::function<void()> listener) {
    _signedIn.push_back(std::move(listener));
}
void IdentityClient::OnSignInFailed(std::function<void(const ServiceError&)> listener) {
    _signInFailed.push_back(std::move(listener));
}
void IdentityClient::OnSignedOut(std::function<void()> listener) {
    _signedOut.push_back(std::move(listener));
}
void IdentityClient::OnExpired(std::function<void()> listener) {
    _expired.push_back(std::move(listener));
}

// On false the failure is already posted to done, so the caller just returns; calling done as well
// would answer twice. On true done is untouched and may still be moved.
template <class T>
bool IdentityClient::RequireInitialized(const Callback<T>& done) {
    if (_initialized) return true;
    PostResult<T>(done, ServiceResult<T>::Failure(
                            {0, ServiceErrorCodes::kNotInitialized, "initialize the cloud services first"}));
    return false;
}

void IdentityClient::Initialize(Callback<Nothing> done) {
    if (_connection->Options().baseUrl.rfind("http://", 0) != 0 && _connection->Options().baseUrl.rfind("https://", 0) != 0) {
        PostResult<Nothing>(done, ServiceResult<Nothing>::Failure(
                                      {0, ServiceErrorCodes::kNotInitialized, "the service address is not an http(s) URL"}));
        return;
    }
    _connection->SessionToken(); // reads the session file now rather than on a worker later
    _initialized = true;
    PostResult<Nothing>(done, ServiceResult<Nothing>::Success({}));
}

void IdentityClient::SignInAnonymously(Callback<std::string> done) {
    if (!RequireInitialized(done)) return;
    // With a held session the request carries it, and retryFresh lets a refused one lead to a new
    // player. With none there is nothing to fall back from.
    const bool resume = _connection->SessionToken().has_value();
    SignIn(Cloud::Paths::kAuthAnonymous, std::nullopt, resume ? Auth::Session : Auth::None, resume, std::move(done));
}

void IdentityClient::SignInWithGoogle(const std::string& idToken, Callback<std::string> done) {
    if (!RequireInitialized(done)) return;
    // retryFresh is false: a refused ID token is reported and leaves the device's stored session
    // alone.
    SignIn(Cloud::Paths::kAuthGoogle, json{{"idToken", idToken}}, Auth::None, false, std::move(done));
}

void IdentityClient::SignIn(const std::string& path, std::optional<json> body, Auth auth, bool retryFresh,
                            Callback<std::string> done) {
    // A new player whose session this device could not keep would be out of reach at the next
    // start, with whatever it earned: none is signed up until the session file can be written.
    if (path == Cloud::Paths::kAuthAnonymous && auth == Auth::None && !_connection->CanKeepSession()) {
        const ServiceError error{0, ServiceErrorCodes::kRequestFailed,
                                 "this device cannot keep a session (" + _connection->Options().sessionFile +
                                     " cannot be written), so no new player is signed up"};
        MainThread::Post(_lifetime.Wrap([this, error, done] { SignInFailed(error, done); }));
        return;
    }
    _connection->Send("POST", path, std::move(body), auth, _lifetime.Wrap([this, retryFresh, done](HttpAnswer a) {
        if (a.Ok()) return SignedIn(a, done);
        const ServiceError error = a.Error();
        // A session the service refuses as malformed cannot be resumed either: like an ended one.
        const bool sessionRefused = error.code == ServiceErrorCodes::kSessionInvalid ||
                                    error.code == ServiceErrorCodes::kInvalidToken || error.status == 400;
        // Only a refusal ends the session. With no answer the status is 0 and the code
        // kRequestFailed, so an offline start falls through to SignInFailed and the stored session
        // stays for the next try.
        if (retryFresh && sessionRefused) {
            // The device's session has ended on the service: it cannot be resumed, so this device
            // starts over as a new player rather than staying signed out for good.
            _connection->ClearSessionToken();
            for (auto& l : _expired) l();
            // retryFresh is now false, so there is one retry at most. With auth None the call also
            // has to pass the session file check at the top.
            SignIn(Cloud::Paths::kAuthAnonymous, std::nullopt, Auth::None, false, done);
            return;
        }
        SignInFailed(error, done);
    }));
}

// The answer is checked in full before the connection changes: a missing id or token, or a
// malformed session, leaves the earlier session and access as they were.
void IdentityClient::SignedIn(const HttpAnswer& a, Callback<std::string> done) {
    const std::string playerId = TextMember(a.body, "playerId");
    const std::string access = TextMember(a.body, "accessToken");
    if (playerId.empty() || access.empty())
        return SignInFailed({a.status, ServiceErrorCodes::kBadAnswer, "the sign-in answer has no player or token"}, done);
    // An answer without a session token is accepted and keeps the session already held.
    if (const std::string session = TextMember(a.body, "sessionToken"); !session.empty()) {
        if (!IsPlausibleSessionToken(session))
            return SignInFailed({a.status, ServiceErrorCodes::kBadAnswer, "the sign-in answer's session is not well formed"},
                                done);
        _connection->StoreSessionToken(session);
    }
    // Set before the listeners run, so that they already see IsSignedIn and can make player calls.
    _connection->SetAccess(playerId, access, IntegerMember(a.body, "expiresIn"));
    for (auto& l : _signedIn) l();
    if (done) done(ServiceResult<std::string>::Success(playerId));
}

void IdentityClient::SignInFailed(const ServiceError& error, Callback<std::string> done) {
    for (auto& l : _signInFailed) l(error);
    if (done) done(ServiceResult<std::string>::Failure(error));
}

void IdentityClient::LinkWithGoogle(const std::string& idToken, Callback<json> done) {
    // There is no initialized check here: without an access token the connection itself answers
    // 401 with kNotSignedIn.
    _connection->Send("POST", Cloud::Paths::kPlayerGoogleLink, json{{"idToken", idToken}}, Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) {
                          if (done) done(JsonResult(a));
                      }));
}

void IdentityClient::UnlinkGoogle(Callback<json> done) {
    _connection->Send("POST", Cloud::Paths::kPlayerGoogleUnlink, std::nullopt, Auth::Access,
                      _lifetime.Wrap([done](HttpAnswer a) {
                          if (done) done(JsonResult(a));
                      }));
}

void IdentityClient::GetPlayerInfo(Callback<json> done) {
    _connection->Send("GET", Cloud::Paths::kPlayer, std::nullopt, Auth::Access,
                      _lifetime.Wrap([this, done](HttpAnswer a) {
                          auto result = JsonResult(a);
                          // Only a name that is a string replaces the kept one; a null or missing
                          // name leaves _playerName alone, and the call still succeeds.
                          if (result.Ok() && (*result.value)["name"].is_string())
                              _playerName = (*result.value)["name"].get<std::string>();
                          if (done) done(result);
                      }));
}

void IdentityClient::GetPlayerName(bool generateWhenMissing, Callback<std::string> done) {
    const std::string path =
        std::string(Cloud::Paths::kPlayerName) + "?autoGenerate=" + (generateWhenMissing ? "true" : "false");
    _connection->Send("GET", path, std::nullopt, Auth::Access, _lifetime.Wrap([this, done](HttpAnswer a) {
        auto result = JsonResult(a);
        if (!result.Ok()) {
            if (done) done(ServiceResult<std::string>::Failure(result.error));
            return;
        }
        const json& name = (*result.value)["name"];
        // Unlike in GetPlayerInfo, an answer without a name clears the kept one, and the call
        // succeeds with an empty string.
        _playerName = name.is_string() ? name.get<std::string>() : std::string();
        if (done) done(ServiceResult<std::string>::Success(_playerName));
    }));
}

void IdentityClient::UpdatePlayerName(const std::string& name, Callback<std::string> done) {
    _connection->Send("PUT", Cloud::Paths::kPlayerName, json{{"name", name}}, Auth::Access,
                      _lifetime.Wrap([this, done](HttpAnswer a) {
                          auto result = JsonResult(a);
                          if (!result.Ok() || !(*result.value)["name"].is_string()) {
                              if (done)
                                  done(ServiceResult<std::string>::Failure(
                                      result.Ok() ? ServiceError{a.status, ServiceErrorCodes::kBadAnswer, "no name"}
                                                  : result.error));
                              return;
                          }
                          _playerName = (*result.value)["name"].get<std::string>();
                          if (done) done(ServiceResult<std::string>::Success(_playerName));
                      }));
}

void IdentityClient::SignOut(bool clearCredentials) {
    // Asked before ClearAccess, after which it would be false.
    const bool wasSignedIn = _connection->HasAccess();
    _connection->ClearAccess();
    _playerName.clear();
    if (clearCredentials) ClearSessionToken();
    if (wasSignedIn)
        MainThread::Post(_lifetime.Wrap([this] {
            for (auto& l : _signedOut) l();
        }));
}

bool IdentityClient::SessionTokenExists() {
    return _connection->SessionToken().has_value();
}

void IdentityClient::ClearSessionToken() {
    auto token = _connection->SessionToken();
    // Without a session there is nothing to end, so a second call sends nothing.
    if (!token) return;
    // Forgotten here at once; the service is told to end the session too, best effort.
    _connection->SendWithToken("POST", Cloud::Paths::kAuthSignOut, std::nullopt, *token, [](HttpAnswer) {});
    _connection->ClearSessionToken();
}

bool IdentityClient::IsSignedIn() const {
    // Tells that an access token is held, not that it is still valid: PerformAuthorized renews an
    // expired one when a request needs it.
    return _connection->HasAccess();
}

std::string IdentityClient::PlayerId() const {
    return _connection->PlayerId();
}

std::string IdentityClient::AccessToken() const {
    return _connection->AccessToken();
}

} // namespace Tolvan::Platform::Services
