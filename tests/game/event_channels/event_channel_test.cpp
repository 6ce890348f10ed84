// Event channels and their subscriber components.
#include <gtest/gtest.h>

#include "game/event_channels/event_subscribers.h"
#include "game/event_channels/float_event_channel.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Two methods with the same signature on one object let a test see which of the two subscriptions
// is still there.
struct Listener : Component {
    std::vector<std::string> calls;
    void A() { calls.push_back("A"); }
    void B() { calls.push_back("B"); }
};

struct Channels : ::testing::Test {
    World world;
    void Frame() { world.Frame(1.0f / 60.0f); }
};

} // namespace

TEST_F(Channels, RaisingWithoutListenersLogsEachKindsWarningOncePerRaise) {
    LogCapture cap;
    SimpleEventChannel simple;
    FloatEventChannel f;
    ScoreIncreaseEventChannel score;
    PowerUpUpdateEventChannel power;
    simple.RaiseEvent();
    // The second raise checks that the warning is given again each time and not held back after
    // the first, hence the count of 2 below.
    simple.RaiseEvent();
    f.RaiseEvent(1.0f);
    score.RaiseEvent(1, 2);
    power.RaiseEvent("Shield", nullptr, 3.0f);
    // The text begins with the channel's own type name, so each of the four kinds can be counted
    // apart in the same capture.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "SimpleEventChannel: OnEventRaised is null"), 2);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "FloatEventChannel: OnEventRaised is null"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "ScoreIncreaseEventChannel: OnEventRaised is null"), 1);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "PowerUpUpdateEventChannel: OnEventRaised is null"), 1);
}

TEST_F(Channels, ListenersAreCalledInSubscriptionOrderWithThePayload) {
    ScoreIncreaseEventChannel ch;
    std::vector<std::pair<char, double>> seen;
    // Both values are folded into one number, so a swapped payload shows up: 2.5 + 10 * 1000 =
    // 10002.5, while the reverse order would give 2510.
    ch.OnEventRaised.AddListener([&](double inc, double total) { seen.push_back({'A', inc + total * 1000}); });
    ch.OnEventRaised.AddListener([&](double inc, double total) { seen.push_back({'B', inc + total * 1000}); });
    ch.RaiseEvent(2.5, 10);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<char, double>{'A', 10002.5}));
    EXPECT_EQ(seen[1], (std::pair<char, double>{'B', 10002.5}));
}

TEST_F(Channels, UnsubscribingRemovesTheCallbackOfThatTargetAndMethodOnly) {
    SimpleEventChannel ch;
    auto* l = GameObject::Create("l", world)->AddComponent<Listener>();
    ch.OnEventRaised.AddListener(l, &Listener::A);
    ch.OnEventRaised.AddListener(l, &Listener::B);
    // A subscription is identified by target and method together. Matching on the target alone
    // would take B away too.
    ch.OnEventRaised.RemoveListener(l, &Listener::A);
    ch.RaiseEvent();
    EXPECT_EQ(l->calls, (std::vector<std::string>{"B"}));
}

TEST_F(Channels, SimpleSubscriberDisabledAndReEnabledStaysDeafButPowerUpSubscriberHearsAgain) {
    auto simple = std::make_shared<SimpleEventChannel>();
    auto power = std::make_shared<PowerUpUpdateEventChannel>();
    GameObject* go = GameObject::Create("subs", world);
    // The object is off until channels and listeners are assigned, because the subscribers need
    // their channel at the time they subscribe.
    go->SetActive(false);
    auto* s = go->AddComponent<SimpleEventSubscriber>();
    s->simpleEventChannel = simple;
    auto* p = go->AddComponent<PowerUpUpdateEventSubscriber>();
    p->powerUpUpdateEventChannel = power;
    int simpleCalls = 0, powerCalls = 0;
    // The start value of -1 differs from both payloads sent below, so the check for 4 shows that
    // the value was really delivered.
    float lastRemaining = -1;
    s->onEventRaised.AddListener([&] { ++simpleCalls; });
    p->onPowerUpUpdate.AddListener([&](std::string, std::shared_ptr<Sprite>, float r) {
        ++powerCalls;
        lastRemaining = r;
    });
    go->SetActive(true);
    Frame(); // the simple subscriber subscribes before its first frame
    simple->RaiseEvent();
    power->RaiseEvent("Shield", nullptr, 4.0f);
    EXPECT_EQ(simpleCalls, 1);
    EXPECT_EQ(powerCalls, 1);
    EXPECT_FLOAT_EQ(lastRemaining, 4.0f);

    // Switching off drops both subscriptions. Switching on again renews the power-up one, while
    // the simple one stays dropped, even after another frame.
    go->SetActive(false);
    go->SetActive(true);
    Frame();
    // The capture starts after the first round of raises, so it holds only what happens once the
    // object has been switched back on.
    LogCapture cap;
    simple->RaiseEvent();
    power->RaiseEvent("Shield", nullptr, 2.0f);
    EXPECT_EQ(simpleCalls, 1) << "subscribes only once in its life";
    // The warning proves that the channel's list is really empty: the subscriber was removed, and
    // is not merely ignoring the call.
    EXPECT_EQ(cap.Count(LogLevel::Warning, "SimpleEventChannel: OnEventRaised is null"), 1);
    EXPECT_EQ(powerCalls, 2);
}

TEST_F(Channels, ListenerListOutlivesTheUnloadedSceneOfItsSubscribers) {
    // The test holds the channel itself, so it lives on when one of the two scenes that use it is
    // unloaded.
    auto ch = std::make_shared<SimpleEventChannel>();
    Scene* keep = world.CreateScene("keep", "keep");
    Scene* gone = world.CreateScene("gone", "gone");
    int kept = 0, lost = 0;
    auto* a = GameObject::Create("a", keep)->AddComponent<SimpleEventSubscriber>();
    a->simpleEventChannel = ch;
    a->onEventRaised.AddListener([&] { ++kept; });
    auto* b = GameObject::Create("b", gone)->AddComponent<SimpleEventSubscriber>();
    b->simpleEventChannel = ch;
    b->onEventRaised.AddListener([&] { ++lost; });
    // Both subscribers need this frame to subscribe. Without it the checks on b would pass with
    // nothing to remove.
    Frame();
    // Unloading must take b's entry off the channel before the next raise, with no frame between,
    // or the raise would call into a destroyed component.
    world.UnloadScene(gone);
    ch->RaiseEvent();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(lost, 0);
    // Counting the entries shows that b's was removed and not just skipped during the raise.
    EXPECT_EQ(ch->OnEventRaised.ListenerCount(), 1u);
}
