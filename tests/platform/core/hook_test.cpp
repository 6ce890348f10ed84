// Hooks called while their own listeners change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hook.h"

using namespace Tolvan::Platform;

// Changes a hook's listeners from inside a call and copies a hook, recording which listeners run.
// The first listener captures `second` by reference, so it sees the id assigned after its own
// registration.
TEST(Hooks, ListenersAddedDuringACallWaitAndRemovedOnesAreNotCalledAnyMore) {
    Hook<int> hook;
    std::vector<std::string> calls;
    uint64_t second = 0;
    hook.AddListener([&](int v) {
        calls.push_back("a" + std::to_string(v));
        hook.RemoveListener(second);
        hook.AddListener([&](int w) { calls.push_back("late" + std::to_string(w)); });
    });
    second = hook.AddListener([&](int v) { calls.push_back("b" + std::to_string(v)); });
    hook.Invoke(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"a1"}));
    // What remains is a and the first late listener; b was removed before its turn in the same
    // call.
    EXPECT_EQ(hook.ListenerCount(), 2u);
    calls.clear();
    hook.Invoke(2);
    EXPECT_EQ(calls[0], "a2");
    EXPECT_EQ(calls[1], "late2");
}

TEST(Hooks, ACopyOwnsItsListeners) {
    Hook<> a;
    int n = 0;
    uint64_t id = a.AddListener([&] { ++n; });
    Hook<> b = a;
    a.RemoveListener(id);
    b.Invoke();
    a.Invoke();
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(a.Empty());
    EXPECT_FALSE(b.Empty());
}
