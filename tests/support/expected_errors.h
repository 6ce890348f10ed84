#pragma once
// Every test fails when an error is logged during it that it did not declare: a test that provokes
// an error on purpose says which, by a fragment of its text (or of "context: text"), with one of
// these for the rest of the test:
//     ExpectLoggedErrors expect{"has no element"};
#include <initializer_list>
#include <string>
#include <vector>

namespace Tolvan::Testing {

class ExpectLoggedErrors {
public:
    ExpectLoggedErrors(std::initializer_list<std::string> fragments);
    explicit ExpectLoggedErrors(const std::string& fragment) : ExpectLoggedErrors({fragment}) {}
    ExpectLoggedErrors(const ExpectLoggedErrors&) = delete;
    ExpectLoggedErrors& operator=(const ExpectLoggedErrors&) = delete;
};

// The fragments declared in the running test (kept until it ends), and their end.
std::vector<std::string> DeclaredErrors();
void ForgetDeclaredErrors();

} // namespace Tolvan::Testing

using Tolvan::Testing::ExpectLoggedErrors;

namespace Tolvan::Testing {

// What the game logs when it starts with its online services off, as most tests start it.
inline constexpr const char* kServicesOffError = "Cloud services could not be initialised: the online services are off";

} // namespace Tolvan::Testing
