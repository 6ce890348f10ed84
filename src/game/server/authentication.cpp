/*
 * Drives the player's sign-in: Awake starts a routine that initialises the identity service,
 * registers handlers for its events, tries a silent Google sign-in and then signs in anonymously.
 * The event handlers raise onSignedSucceededAndFailed and start a background retry loop when a
 * failure leaves the player signed out. A successful Google answer leaves its user and token in
 * _googleUserData and _token, which the link, rename and Google sign-in steps read, so those steps
 * run from the callback of GoogleAuthSignIn.
 */
#include "game/server/authentication.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/world.h"

namespace Tolvan::Server {

using namespace Platform;
using namespace Platform::Services;
using json = nlohmann::ordered_json;

namespace {


// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again: a match at 5 replaced by 10 characters continues at 15. An empty search text
// would match everywhere and never end.
std::string ReplaceAll(std::string text, std::string_view what, std::string_view with) {
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

} // namespace

void Authentication::Awake() {
    StartRoutine(StartUp());
}

Routine Authentication::StartUp() {
    if (!identity) {
        // Let the rest of the scene wake and wire its hooks before the result goes out.
        co_await NextFrame{};
        LogException("Cloud services could not be initialised", kServicesOffError.message);
        onSignedSucceededAndFailed.Invoke();
        co_return;
    }
    if (!identity->IsInitialized()) {
        const ServiceResult<Nothing> result = co_await identity->Initialize();
        if (!result.Ok()) {
            LogException("Cloud services could not be initialised", result.error);
            // Start-up goes on offline: the loader makes a new record and the game stays playable.
            onSignedSucceededAndFailed.Invoke();
            co_return;
        }
    }
    _configuration = GoogleSignInConfiguration{webClientId, true, false};
    // The handlers must be in place before the first sign-in, since its outcome raises the hook
    // only through them.
    SetupEvents();
    GoogleAuthSignInSilently([this] { SignInAnonymouslyAsync(); });
}

// The service is shared and can outlive this component, so each handler checks the life token
// before it touches a member.
void Authentication::SetupEvents() {
    auto life = LifeToken();
    identity->OnSignedIn([this, life] {
        if (!Alive(life)) return;
        Log::Info("PlayerID: " + identity->PlayerId());
        onSignedSucceededAndFailed.Invoke();
    });
    identity->OnSignInFailed([this, life](const ServiceError& error) {
        if (!Alive(life)) return;
        // Set while a retry's request is in flight. Returning here leaves the hook alone, and the
        // next attempt is left to the loop in RetrySignIn that is already running.
        if (_retrying) {
            // A background attempt while offline: the game already went on without the cloud.
            Log::Warning("Sign-in retry failed: " + error.ToString());
            return;
        }
        LogException("Sign-in failed", error);
        onSignedSucceededAndFailed.Invoke();
        // Signed out for now: keep trying in the background, so that the offline progress reaches
        // the cloud once the service answers again.
        if (!identity->IsSignedIn()) ScheduleSignInRetry();
    });
    identity->OnSignedOut([life] {
        if (Alive(life)) Log::Info("Player signed out.");
    });
    identity->OnExpired([life] {
        if (Alive(life)) Log::Info("Player session could not be refreshed and expired.");
    });
}

// The two flags are written after the configuration has been handed over, so that handing it over
// cannot undo them. The id token is requested because linking and signing in with Google send it
// to the identity service.
void Authentication::ConfigureGoogle() {
    if (!google) return;
    google->SetConfiguration(_configuration);
    google->Configuration().useGameSignIn = false;
    google->Configuration().requestIdToken = true;
}

// The callback runs after an answer of any kind, and within this call when there is no plug-in.
// Start-up depends on that to reach the anonymous sign-in.
void Authentication::GoogleAuthSignInSilently(Continuation callback) {
    ConfigureGoogle();
    Log::Info("Calling Google Auth SignIn Silently");
    if (!google) {
        // The sign-in could not start: start-up goes on without Google.
        if (callback) callback();
        LogException("Google Auth SignIn Silently", "the Google sign-in plug-in is not available");
        return;
    }
    auto life = LifeToken();
    google->SignInSilently([this, life, callback](const GoogleSignInAnswer& answer) {
        if (!Alive(life)) return;
        OnGoogleAuthenticationFinished(answer);
        if (callback) callback();
    });
}

// successCallback runs after an answer of any kind, once the answer has been recorded; without the
// plug-in it is not run.
void Authentication::GoogleAuthSignIn(Continuation successCallback) {
    ConfigureGoogle();
    Log::Info("Calling Google Auth SignIn");
    if (!google) {
        LogException("Google Auth SignIn", "the Google sign-in plug-in is not available");
        return;
    }
    auto life = LifeToken();
    GoogleSignIn::Callback finished = [this, life, successCallback](const GoogleSignInAnswer& answer) {
        if (!Alive(life)) return;
        OnGoogleAuthenticationFinished(answer);
        if (successCallback) successCallback();
    };
    if (!accountChooser) {
        google->SignIn(finished);
        return;
    }
    accountChooser([this, life, finished](std::optional<GoogleAccount> account) {
        // The dialog may answer long after it was opened, so the component is checked here before
        // google is used, and again in finished when the plug-in answers.
        if (!Alive(life)) return;
        if (account) {
            google->SignInWithAccount(*account, finished);
            return;
        }
        GoogleSignInAnswer canceled;
        canceled.kind = GoogleSignInAnswer::Kind::Canceled;
        // Answers always arrive later, never inside the call that asked.
        MainThread::Post([finished, canceled] { finished(canceled); });
    });
}

// Only a success changes state. After a failure or a cancel, _googleUserData and _token keep what
// an earlier success stored, for example the silent sign-in at start-up.
void Authentication::OnGoogleAuthenticationFinished(const GoogleSignInAnswer& answer) {
    switch (answer.kind) {
    case GoogleSignInAnswer::Kind::Failure:
        if (!answer.errors.empty()) {
            const GoogleSignInError& e = answer.errors.front();
            Log::Info("Google Auth SignIn Got Error: " + e.statusName + " " + e.message);
        } else {
            Log::Info("Got Unexpected Exception?!?" + std::string("the sign-in failed without an error"));
        }
        break;
    case GoogleSignInAnswer::Kind::Canceled:
        Log::Info("Canceled");
        break;
    case GoogleSignInAnswer::Kind::Success:
        _googleUserData = answer.user;
        _token = answer.user.idToken;
        Log::Info("Google Auth SignIn successful. Display Name: " + answer.user.displayName);
        break;
    }
}

void Authentication::SignInAnonymouslyAsync() {
    StartRoutine(SignInAnonymouslyRoutine(false));
}

Routine Authentication::SignInAnonymouslyRoutine(bool retry) {
    // The failed event reads this flag during the request, so it is set before the call and
    // cleared as soon as the answer is back, ahead of the name request.
    _retrying = retry;
    const ServiceResult<std::string> result = co_await identity->SignInAnonymously();
    _retrying = false;
    if (!result.Ok()) {
        // The sign-in-failed event has raised the hook (or, for a retry, logged the warning).
        if (!retry) LogException("Sign in anonymously failed", result.error);
        co_return;
    }
    const ServiceResult<std::string> name = co_await identity->GetPlayerName(true);
    if (!name.Ok()) {
        LogException("Getting the player name failed", name.error);
        co_return;
    }
    Log::Info("Sign in anonymously succeeded!");
}

// Several failures in a row share one loop, because a running one is left alone. The negated
// comparison turns retries off for 0, negative values and NaN alike.
void Authentication::ScheduleSignInRetry() {
    if (!(signInRetrySeconds > 0) || !identity || GetWorld().Routines().IsRunning(_retry.Id())) return;
    _retry = StartRoutine(RetrySignIn());
}

// Each attempt is awaited to its end before the next wait begins, so with a wait of 30 seconds and
// attempts that take 5, they start 35 seconds apart.
Routine Authentication::RetrySignIn() {
    while (!identity->IsSignedIn()) {
        co_await WaitUnscaledSeconds{signInRetrySeconds};
        // Another path, such as the Google sign-in, may have signed the player in during the wait.
        if (identity->IsSignedIn()) break;
        Log::Info("Trying to sign in to the cloud services again");
        co_await SignInAnonymouslyRoutine(true);
    }
}

void Authentication::LinkOrUnlinkGoogle() {
    StartRoutine(LinkOrUnlinkRoutine());
}

// The service's own record decides the direction, not the local token: a non-empty googleId string
// means unlink, and a missing or non-string value counts as not linked.
Routine Authentication::LinkOrUnlinkRoutine() {
    if (!identity) {
        LogException("Link or unlink Google", kServicesOffError.message);
        co_return;
    }
    const ServiceResult<json> result = co_await identity->GetPlayerInfo();
    if (!result.Ok()) {
        LogException("Getting the player's info failed", result.error);
        co_return;
    }
    std::string googleId;
    if (auto it = result.value->find("googleId"); it != result.value->end() && it->is_string())
        googleId = it->get<std::string>();
    Log::Info("Google Play Games ID: " + googleId);
    if (!googleId.empty()) {
        UnlinkGoogleAsync();
        if (google) google->SignOut();
        co_return;
    }
    GoogleAuthSignIn([this] {
        LinkWithGoogleAsync();
        UpdatePlayerName(); // side by side with the link, not after it
    });
}

void Authentication::LinkWithGoogleAsync() {
    StartRoutine(LinkWithGoogleRoutine());
}

Routine Authentication::LinkWithGoogleRoutine() {
    const ServiceResult<json> result = co_await identity->LinkWithGoogle(_token.value_or(""));
    if (result.Ok()) {
        Log::Info("Link Google successfully.");
    } else if (result.error.code == ServiceErrorCodes::kAccountAlreadyLinked) {
        Log::Error("This google account is already linked with another account data. Log in instead.");
        onLinkConflict.Invoke();
    } else {
        LogException("Link Google failed", result.error);
    }
}

void Authentication::UnlinkGoogleAsync() {
    StartRoutine(UnlinkGoogleRoutine());
}

Routine Authentication::UnlinkGoogleRoutine() {
    const ServiceResult<json> result = co_await identity->UnlinkGoogle();
    if (result.Ok()) Log::Info("Unlink Google successfully.");
    else LogException("Unlink Google failed", result.error);
}

void Authentication::UpdatePlayerName() {
    if (!_googleUserData) return;
    StartRoutine(UpdatePlayerNameRoutine());
}

// Replaces the spaces in the stored user itself, so GoogleUserData() also returns the changed form
// afterwards: "Ann Lee" becomes "Ann&Lee", and a second run changes nothing.
Routine Authentication::UpdatePlayerNameRoutine() {
    // Player names never hold spaces: the leaderboard shows "&" as a space.
    std::replace(_googleUserData->displayName.begin(), _googleUserData->displayName.end(), ' ', '&');
    // A copy, because another Google sign-in may replace _googleUserData while the request is in
    // flight, and the log line needs the name that was sent.
    const std::string displayName = _googleUserData->displayName;
    const ServiceResult<std::string> result = co_await identity->UpdatePlayerName(displayName);
    if (result.Ok()) Log::Info("Player name updated: " + displayName + " " + *result.value);
    else LogException("Updating the player name failed", result.error);
}

void Authentication::SwitchToNewCloudAccount() {
    if (!identity) {
        LogException("Switch to the Google account's player", kServicesOffError.message);
        return;
    }
    SignOutCloudAccount();
    GoogleAuthSignIn([this] { SignInToCloudWithGoogle(); });
}

void Authentication::SignOutCloudAccount() {
    if (!identity) {
        LogException("Sign out", kServicesOffError.message);
        return;
    }
    identity->SignOut(false);
    Log::Info("Sign out succeeded!");
    // A session token can still be stored after the sign-out. It is removed so that a later
    // anonymous sign-in does not resume the old player.
    if (identity->SessionTokenExists()) {
        identity->ClearSessionToken();
        Log::Info("Session token cleared!");
    }
}

void Authentication::SignInToCloudWithGoogle() {
    StartRoutine(SignInToCloudWithGoogleRoutine());
}

Routine Authentication::SignInToCloudWithGoogleRoutine() {
    const ServiceResult<std::string> result = co_await identity->SignInWithGoogle(_token.value_or(""));
    // The signed-in event raises the hook, so the Google player's record is loaded.
    if (result.Ok()) Log::Info("SignIn with Google is successful.");
    else LogException("SignIn with Google failed", result.error);
}

// Both tokens are masked in the finished line, so it does not matter whether the context or the
// error text carried them.
void Authentication::LogException(std::string_view context, std::string_view text) const {
    std::string line = std::string(context) + ": " + std::string(text);
    // Tokens are credentials: whatever an error message carries, they never reach the log.
    if (_token && !_token->empty()) line = ReplaceAll(line, *_token, "<id token>");
    if (identity) {
        const std::string access = identity->AccessToken();
        if (!access.empty()) line = ReplaceAll(line, access, "<access token>");
    }
    Log::Error(line);
}

void Authentication::LogException(std::string_view context, const ServiceError& error) const {
    LogException(context, error.ToString());
}

} // namespace Tolvan::Server
