#pragma once
// Stand-in for the Google sign-in plug-in: silent sign-in with the last account used on this install,
// sign-in with an account chosen in a dialog, sign-out. It answers with a user (ID token, display
// name), a failure (each error has a status name and a message) or a cancel. ID tokens come from the
// service's development issuer, which stands in for Google.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services/service_connection.h"

namespace Tolvan::Platform::Services {

struct GoogleSignInConfiguration {
    std::string webClientId;     // the audience of the ID tokens
    bool requestIdToken = true;
    bool useGameSignIn = false;  // Play Games sign-in; not available here
};

struct GoogleAccount {
    std::string account;     // e.g. "jane@example.com"
    std::string displayName; // e.g. "Jane Q Public"
};

struct GoogleUser {
    std::string account;
    std::string displayName;
    std::string idToken; // empty when no ID token was requested
};

struct GoogleSignInError {
    std::string statusName; // "SIGN_IN_REQUIRED", "NETWORK_ERROR", "DEVELOPER_ERROR", "INTERNAL_ERROR"
    std::string message;
};

struct GoogleSignInAnswer {
    enum class Kind { Success, Failure, Canceled };
    Kind kind = Kind::Failure;
    GoogleUser user;                       // when Success
    std::vector<GoogleSignInError> errors; // when Failure
};

class GoogleSignIn {
public:
    using Callback = std::function<void(const GoogleSignInAnswer&)>;
    // The dialog: answers the account the player picked, or nothing when the player cancelled.
    using AccountChooser = std::function<std::optional<GoogleAccount>()>;

    // `lastAccountFile` remembers the account last signed in on this install (empty: memory only).
    GoogleSignIn(std::shared_ptr<ServiceConnection> connection, std::string lastAccountFile);

    void SetConfiguration(const GoogleSignInConfiguration& configuration) { _configuration = configuration; }
    GoogleSignInConfiguration& Configuration() { return _configuration; }
    void SetAccountChooser(AccountChooser chooser) { _chooser = std::move(chooser); }

    // The last account used on this install; SIGN_IN_REQUIRED when there is none.
    void SignInSilently(Callback done);
    // Opens the dialog (the account chooser).
    void SignIn(Callback done);
    // Signs in with this account, as if chosen in the dialog.
    void SignInWithAccount(const GoogleAccount& account, Callback done);
    // Forgets the account on this install.
    void SignOut();

    std::optional<GoogleAccount> LastAccount() const;

private:
    void Complete(const GoogleAccount& account, Callback done);
    void RememberAccount(const GoogleAccount& account);

    std::shared_ptr<ServiceConnection> _connection;
    std::string _lastAccountFile;
    std::optional<GoogleAccount> _memoryAccount; // when there is no file
    GoogleSignInConfiguration _configuration;
    AccountChooser _chooser;
    Lifetime _lifetime;
};

} // namespace Tolvan::Platform::Services
