#pragma once
// Signs the player in to the cloud identity service at start-up (silent Google sign-in, then the
// anonymous sign-in that resumes this device's session), and lets the player link or unlink a Google
// account or move to the player that a Google account already belongs to. Its one result for the
// rest of the game is `onSignedSucceededAndFailed`, raised when a sign-in has ended either way.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/services/google_sign_in.h"
#include "platform/services/identity_client.h"

namespace Tolvan::Server {

class Authentication : public Platform::Component {
public:
    // The OAuth web client id of the local development issuer; a shipped build sets its own.
    static constexpr const char* WEB_CLIENT_ID = "tolvan-rider-dev.apps.googleusercontent.com";

    // Raised after every sign-in result of the identity service, success or failure, and once when
    // the cloud services cannot be initialised (so that start-up goes on offline).
    Platform::Hook<> onSignedSucceededAndFailed;
    // The Google account chosen for linking already belongs to another player.
    Platform::Hook<> onLinkConflict;
    std::string webClientId = WEB_CLIENT_ID;
    // After a failed sign-in, the anonymous sign-in is tried again this often (unscaled seconds)
    // until one succeeds; 0 turns the retries off.
    float signInRetrySeconds = 30;

    void Fields(Platform::FieldList& f) override {
        f("onSignedSucceededAndFailed", onSignedSucceededAndFailed)("onLinkConflict", onLinkConflict)(
            "webClientId", webClientId)("signInRetrySeconds", signInRetrySeconds);
    }

    // Set in code by the app's online services before the component wakes; null runs offline.
    std::shared_ptr<Platform::Services::IdentityClient> identity;
    std::shared_ptr<Platform::Services::GoogleSignIn> google;
    // The in-game account dialog: answers the chosen account, or nothing when the player cancelled.
    // When not set, the plug-in's own chooser is used.
    using AccountChoice = std::function<void(std::optional<Platform::Services::GoogleAccount>)>;
    std::function<void(AccountChoice)> accountChooser;

    void Awake() override;

    // The main menu's Google button: links when no Google account is attached, unlinks otherwise.
    void LinkOrUnlinkGoogle();
    // The link-conflict popup's "log in instead": signs out and signs in as the Google account's player.
    void SwitchToNewCloudAccount();

    // The Google user of the last successful Google sign-in of this app run.
    const std::optional<Platform::Services::GoogleUser>& GoogleUserData() const { return _googleUserData; }
    bool HasGoogleToken() const { return _token.has_value(); }

private:
    using Continuation = std::function<void()>;

    Platform::Routine StartUp();
    void SetupEvents();
    void SignInAnonymouslyAsync();
    Platform::Routine SignInAnonymouslyRoutine(bool retry);
    void GoogleAuthSignInSilently(Continuation callback);
    void GoogleAuthSignIn(Continuation successCallback);
    void OnGoogleAuthenticationFinished(const Platform::Services::GoogleSignInAnswer& answer);
    Platform::Routine LinkOrUnlinkRoutine();
    void LinkWithGoogleAsync();
    Platform::Routine LinkWithGoogleRoutine();
    void UnlinkGoogleAsync();
    Platform::Routine UnlinkGoogleRoutine();
    void UpdatePlayerName();
    Platform::Routine UpdatePlayerNameRoutine();
    void SignOutCloudAccount();
    void SignInToCloudWithGoogle();
    Platform::Routine SignInToCloudWithGoogleRoutine();
    Platform::Routine RetrySignIn();
    void ScheduleSignInRetry();
    void ConfigureGoogle();
    // Writes a failure at error level, with any token of this app run blanked out.
    void LogException(std::string_view context, std::string_view text) const;
    void LogException(std::string_view context, const Platform::Services::ServiceError& error) const;

    Platform::Services::GoogleSignInConfiguration _configuration;
    std::optional<std::string> _token;
    std::optional<Platform::Services::GoogleUser> _googleUserData;
    bool _retrying = false; // a background sign-in retry is in flight
    Platform::RoutineHandle _retry;
};

} // namespace Tolvan::Server
