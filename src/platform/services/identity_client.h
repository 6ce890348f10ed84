#pragma once
// Client of tolvan-cloud's identity service: anonymous sign-in that resumes this device's session,
// Google link, unlink and sign-in by ID token, the player's name and info, sign-out. Every call is
// asynchronous; callbacks and events run on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/services/service_connection.h"

namespace Tolvan::Platform::Services {

class IdentityClient {
public:
    template <class T>
    using Callback = std::function<void(const ServiceResult<T>&)>;

    explicit IdentityClient(std::shared_ptr<ServiceConnection> connection);
    ~IdentityClient();

    // Events, raised on the main thread.
    void OnSignedIn(std::function<void()> listener);
    void OnSignInFailed(std::function<void(const ServiceError&)> listener);
    void OnSignedOut(std::function<void()> listener);
    void OnExpired(std::function<void()> listener); // the session could not be refreshed and ended

    // Prepares the client (reads the device's session); needs no connection. Call once, first.
    void Initialize(Callback<Nothing> done);
    bool IsInitialized() const { return _initialized; }

    // Resumes the device's session, or creates a player when the device has none (or its session
    // ended). Answers the player id; raises signed-in or sign-in-failed.
    void SignInAnonymously(Callback<std::string> done);
    // Signs in as the player linked to the Google account (a new player when none is); the device's
    // session becomes that player's.
    void SignInWithGoogle(const std::string& idToken, Callback<std::string> done);
    // Fails with ServiceErrorCodes::kAccountAlreadyLinked when the account belongs to another player.
    void LinkWithGoogle(const std::string& idToken, Callback<nlohmann::ordered_json> done);
    void UnlinkGoogle(Callback<nlohmann::ordered_json> done);
    // The player's info: {"playerId", "name", "googleId" (null when none), "createdAt"}.
    void GetPlayerInfo(Callback<nlohmann::ordered_json> done);
    void GetPlayerName(bool generateWhenMissing, Callback<std::string> done);
    // Answers the name as stored (spaces become "&").
    void UpdatePlayerName(const std::string& name, Callback<std::string> done);

    // The same calls as answers to await in a routine.
    Answer<Nothing> Initialize() {
        return AnswerOf<Nothing>([this](Callback<Nothing> done) { Initialize(std::move(done)); });
    }
    Answer<std::string> SignInAnonymously() {
        return AnswerOf<std::string>([this](Callback<std::string> done) { SignInAnonymously(std::move(done)); });
    }
    Answer<std::string> SignInWithGoogle(const std::string& idToken) {
        return AnswerOf<std::string>(
            [&](Callback<std::string> done) { SignInWithGoogle(idToken, std::move(done)); });
    }
    Answer<nlohmann::ordered_json> LinkWithGoogle(const std::string& idToken) {
        return AnswerOf<nlohmann::ordered_json>(
            [&](Callback<nlohmann::ordered_json> done) { LinkWithGoogle(idToken, std::move(done)); });
    }
    Answer<nlohmann::ordered_json> UnlinkGoogle() {
        return AnswerOf<nlohmann::ordered_json>(
            [this](Callback<nlohmann::ordered_json> done) { UnlinkGoogle(std::move(done)); });
    }
    Answer<nlohmann::ordered_json> GetPlayerInfo() {
        return AnswerOf<nlohmann::ordered_json>(
            [this](Callback<nlohmann::ordered_json> done) { GetPlayerInfo(std::move(done)); });
    }
    Answer<std::string> GetPlayerName(bool generateWhenMissing) {
        return AnswerOf<std::string>(
            [&](Callback<std::string> done) { GetPlayerName(generateWhenMissing, std::move(done)); });
    }
    Answer<std::string> UpdatePlayerName(const std::string& name) {
        return AnswerOf<std::string>([&](Callback<std::string> done) { UpdatePlayerName(name, std::move(done)); });
    }

    // Forgets the access token; with `clearCredentials` also the device's session.
    void SignOut(bool clearCredentials = false);
    bool SessionTokenExists();
    // Deletes the device's session token (and ends the session on the service, best effort).
    void ClearSessionToken();

    bool IsSignedIn() const;
    std::string PlayerId() const;
    std::string PlayerName() const { return _playerName; }
    std::string AccessToken() const;

private:
    void SignIn(const std::string& path, std::optional<nlohmann::ordered_json> body, ServiceConnection::Auth auth,
                bool retryFresh, Callback<std::string> done);
    void SignedIn(const HttpAnswer& answer, Callback<std::string> done);
    void SignInFailed(const ServiceError& error, Callback<std::string> done);
    template <class T>
    bool RequireInitialized(const Callback<T>& done);

    std::shared_ptr<ServiceConnection> _connection;
    bool _initialized = false;
    std::string _playerName;
    std::vector<std::function<void()>> _signedIn, _signedOut, _expired;
    std::vector<std::function<void(const ServiceError&)>> _signInFailed;
    Lifetime _lifetime;
};

} // namespace Tolvan::Platform::Services
