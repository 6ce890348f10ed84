#pragma once
// What a call to the online service answers: a value, or an error with the service's code.
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "cloud/wire/wire.h"
#include "platform/routine.h"

namespace Tolvan::Platform::Services {

struct ServiceError {
    int status = 0;       // HTTP status; 0 when no answer came (no connection, time-out)
    std::string code;     // the service's error code, or one of ServiceErrorCodes below
    std::string message;  // for the log
    // "code (status): message"
    std::string ToString() const;
};

namespace ServiceErrorCodes {
inline constexpr const char* kRequestFailed = "request_failed"; // no answer from the service
inline constexpr const char* kBadAnswer = "bad_answer";         // an answer that is not what was asked for
inline constexpr const char* kNotSignedIn = "not_signed_in";
inline constexpr const char* kNotInitialized = "not_initialized";
// The service's own codes, as the wire format spells them.
inline constexpr const char* kTokenExpired = Cloud::ErrorCodes::kTokenExpired;
inline constexpr const char* kSessionInvalid = Cloud::ErrorCodes::kSessionInvalid;
inline constexpr const char* kInvalidToken = Cloud::ErrorCodes::kInvalidToken;
inline constexpr const char* kInvalidIdToken = Cloud::ErrorCodes::kInvalidIdToken;
// Linking: the Google account already belongs to another player.
inline constexpr const char* kAccountAlreadyLinked = Cloud::ErrorCodes::kAccountAlreadyLinked;
inline constexpr const char* kPlayerAlreadyLinked = Cloud::ErrorCodes::kPlayerAlreadyLinked;
inline constexpr const char* kNotLinked = Cloud::ErrorCodes::kNotLinked;
inline constexpr const char* kEntryNotFound = Cloud::ErrorCodes::kEntryNotFound;
} // namespace ServiceErrorCodes

// What a call answers when the game runs without online services (no client was given).
inline const ServiceError kServicesOffError{0, ServiceErrorCodes::kRequestFailed, "the online services are off"};

using Nothing = std::monostate;

template <class T>
struct ServiceResult {
    std::optional<T> value;
    ServiceError error; // meaningful when there is no value

    bool Ok() const { return value.has_value(); }
    static ServiceResult Success(T v) { return ServiceResult{std::move(v), {}}; }
    static ServiceResult Failure(ServiceError e) { return ServiceResult{std::nullopt, std::move(e)}; }
};

// A call's answer as a value to `co_await` in a routine: `co_await identity.SignInAnonymously()`.
template <class T>
using Answer = Future<ServiceResult<T>>;

// The awaitable form of a call that takes a completion: `call` is handed the completion that fills
// the answer.
template <class T, class Call>
Answer<T> AnswerOf(Call&& call) {
    Answer<T> answer;
    std::forward<Call>(call)(std::function<void(const ServiceResult<T>&)>(
        [answer](const ServiceResult<T>& r) mutable { answer.Set(r); }));
    return answer;
}

} // namespace Tolvan::Platform::Services
