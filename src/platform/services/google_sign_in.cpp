/*
 * Signs in a Google account and remembers it for the next silent sign-in. SignInSilently, SignIn
 * and SignInWithAccount differ only in where the account comes from; all of them end in Complete,
 * which checks the configuration and, if an ID token is wanted, requests one from the service.
 * Outcomes decided locally are posted to the main thread, while those that need the service are
 * reported from its answer. The account is stored only on success, in a file or, without a file
 * name, in memory.
 */
#include "platform/services/google_sign_in.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cloud/wire/wire.h"
#include "platform/main_thread.h"

namespace Tolvan::Platform::Services {

using json = nlohmann::ordered_json;

namespace {

GoogleSignInAnswer Failure(const char* status, std::string message) {
    GoogleSignInAnswer a;
    a.kind = GoogleSignInAnswer::Kind::Failure;
    a.errors.push_back({status, std::move(message)});
    return a;
}

// The closure holds its own copies of the callback and the answer, since the caller's locals may
// be gone by the time it runs.
void PostAnswer(const GoogleSignIn::Callback& done, GoogleSignInAnswer answer) {
    MainThread::Post([done, answer = std::move(answer)] {
        if (done) done(answer);
    });
}

} // namespace

GoogleSignIn::GoogleSignIn(std::shared_ptr<ServiceConnection> connection, std::string lastAccountFile)
    : _connection(std::move(connection)), _lastAccountFile(std::move(lastAccountFile)) {}

std::optional<GoogleAccount> GoogleSignIn::LastAccount() const {
    if (_lastAccountFile.empty()) return _memoryAccount;
    std::ifstream in(_lastAccountFile);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    // A file of another shape (hand-edited, damaged) is no account; a display name that is not a
    // text is left out.
    json j = json::parse(text.str(), nullptr, false);
    // Parsing is told not to throw; text that is not JSON yields a discarded value, which fails
    // this test too.
    if (!j.is_object()) return std::nullopt;
    auto account = j.find("account");
    // The order matters: the string reference may be taken only once the member is known to exist
    // and to be a string.
    if (account == j.end() || !account->is_string() || account->get_ref<const std::string&>().empty())
        return std::nullopt;
    auto name = j.find("displayName");
    return GoogleAccount{account->get<std::string>(),
                         name != j.end() && name->is_string() ? name->get<std::string>() : std::string()};
}

void GoogleSignIn::RememberAccount(const GoogleAccount& account) {
    if (_lastAccountFile.empty()) {
        _memoryAccount = account;
        return;
    }
    // Written beside the real file and then renamed over it, so a reader does not meet a
    // half-written account. If the temporary file cannot be opened, the former one stays as it
    // was.
    const std::string temp = _lastAccountFile + ".tmp";
    {
        // The inner scope closes the stream, and so flushes its text, before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << json{{"account", account.account}, {"displayName", account.displayName}}.dump();
        if (!out) return;
    }
    std::rename(temp.c_str(), _lastAccountFile.c_str());
}

// Works on this install alone: nothing is sent to the service, and the next SignInSilently answers
// SIGN_IN_REQUIRED.
void GoogleSignIn::SignOut() {
    _memoryAccount.reset();
    if (!_lastAccountFile.empty()) std::remove(_lastAccountFile.c_str());
}

void GoogleSignIn::SignInSilently(Callback done) {
    auto account = LastAccount();
    if (!account) return PostAnswer(done, Failure("SIGN_IN_REQUIRED", "no Google account has signed in on this device"));
    Complete(*account, std::move(done));
}

void GoogleSignIn::SignIn(Callback done) {
    if (!_chooser) return PostAnswer(done, Failure("DEVELOPER_ERROR", "no account chooser is set up"));
    // Runs the dialog within this call, so SignIn does not return until the chooser has answered.
    auto account = _chooser();
    if (!account) {
        GoogleSignInAnswer canceled;
        canceled.kind = GoogleSignInAnswer::Kind::Canceled;
        return PostAnswer(done, canceled);
    }
    Complete(*account, std::move(done));
}

void GoogleSignIn::SignInWithAccount(const GoogleAccount& account, Callback done) {
    Complete(account, std::move(done));
}

// Configuration is checked before the account, so a missing client id is reported even for an
// empty account, and also when no ID token is requested.
void GoogleSignIn::Complete(const GoogleAccount& account, Callback done) {
    if (_configuration.useGameSignIn)
        return PostAnswer(done, Failure("DEVELOPER_ERROR", "game sign-in is not available"));
    if (_configuration.webClientId.empty())
        return PostAnswer(done, Failure("DEVELOPER_ERROR", "no web client id is configured"));
    if (account.account.empty()) return PostAnswer(done, Failure("INVALID_ACCOUNT", "the account has no name"));
    // Without a token there is nothing to ask the service: the account is accepted as given and
    // idToken stays empty.
    if (!_configuration.requestIdToken) {
        RememberAccount(account);
        GoogleSignInAnswer a;
        a.kind = GoogleSignInAnswer::Kind::Success;
        a.user = GoogleUser{account.account, account.displayName, {}};
        return PostAnswer(done, a);
    }
    json body = {{"account", account.account}, {"audience", _configuration.webClientId}};
    if (!account.displayName.empty()) body["displayName"] = account.displayName;
    // The account is captured by value because the caller's may be a local, as in SignInSilently,
    // that is gone when the answer comes.
    _connection->Send("POST", Cloud::Paths::kDevIdToken, std::move(body), ServiceConnection::Auth::None,
                      _lifetime.Wrap([this, account, done](HttpAnswer a) {
                          // Status 0 is handled first, as a failed connection rather than an
                          // answer from the service, and carries its own failure text.
                          if (a.status == 0) {
                              if (done) done(Failure("NETWORK_ERROR", a.failure));
                              return;
                          }
                          // A successful status alone is not enough; the token must be there as a
                          // string before it is read below.
                          if (!a.Ok() || !a.body.is_object() || !a.body.contains("idToken") ||
                              !a.body["idToken"].is_string()) {
                              if (done) done(Failure("INTERNAL_ERROR", a.Error().message));
                              return;
                          }
                          // Reached only with a token in hand, so a failed attempt leaves the
                          // earlier account in place for silent sign-in.
                          RememberAccount(account);
                          GoogleSignInAnswer answer;
                          answer.kind = GoogleSignInAnswer::Kind::Success;
                          answer.user = GoogleUser{account.account, TextMember(a.body, "displayName", account.displayName),
                                                   a.body["idToken"].get<std::string>()};
                          if (done) done(answer);
                      }));
}

} // namespace Tolvan::Platform::Services
