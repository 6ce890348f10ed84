// The mystery box: the weighted draw, the flashing icons, the result hooks, the grant and its hold,
// the trigger and its re-arming, and the prize subscribers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/mystery_box/mystery_box.h"
#include "game/mystery_box/mystery_box_trigger.h"
#include "game/mystery_box/mystery_item_so.h"
#include "game/mystery_box/mystery_item_subscriber.h"
#include "game/mystery_box/reset_mystery_box_trigger.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/random.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_factory.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using namespace Tolvan::Mystery;

namespace {
constexpr float kFrame = 1.0f / 60.0f;

// The last part of the address serves as the prize's name in the events and the log, as in
// "granted coins_100".
std::shared_ptr<MysteryItemSO> Prize(const std::string& address) {
    auto p = std::make_shared<MysteryItemSO>();
    p->SetAddress(address);
    p->itemSprite = std::make_shared<Sprite>();
    return p;
}

// A box with three prizes on a canvas, without a physics world. Every hook appends to `events`, so
// a test can check both which hooks ran and in what order.
struct MysteryBoxTest : ::testing::Test {
    World world;
    std::shared_ptr<MysteryItemSO> a = Prize("data/mystery_items/coins_100");
    std::shared_ptr<MysteryItemSO> b = Prize("data/mystery_items/gems_5");
    std::shared_ptr<MysteryItemSO> nothing = Prize("data/mystery_items/nothing");
    MysteryBox* box = nullptr;
    std::vector<std::string> events;

    void SetUp() override {
        Tweens::Install(world);
        auto* canvas = UI::CreateCanvas("HUD", world);
        auto* display = UI::CreateRect("MysteryBoxDisplay", canvas->transform());
        UI::Image* icon = UI::CreateImage("PrizeIcon", display->transform());
        icon->gameObject().SetActive(false);
        GameObject* boxObject = GameObject::Create("MysteryBox", canvas->transform());
        // The box stays inactive until its table, display and icon are set, and is switched on as
        // the last step of the set-up.
        boxObject->SetActive(false);
        box = boxObject->AddComponent<MysteryBox>();
        box->items = {{a, 0.5f}, {b, 0.25f}, {nothing, 0.25f}};
        box->display = &display->transform();
        box->itemIcon = icon;
        box->nothingItemSO = nothing;
        box->onOpen.AddListener([this] { events.push_back("open"); });
        box->onReceiveItem.AddListener([this] { events.push_back("receive"); });
        box->onFailReceiveItem.AddListener([this] { events.push_back("fail"); });
        // The name is copied into the listener, because `p` is gone once the loop ends while the
        // listener lives on with the prize.
        for (auto& p : {a, b, nothing})
            p->OnItemReceived.AddListener([this, name = p->ItemName()] { events.push_back("granted " + name); });
        boxObject->SetActive(true);
    }
    void TearDown() override {
        // Running tweens are ended here, before the fixture's members, the world among them, are
        // destroyed.
        Tweens::KillAll();
    }
    // Runs whole frames, rounded to the nearest: 2.65 s is 159 frames. The seconds are unscaled,
    // so with scale 0 the frames still run while game time stands still. The scale is back at 1
    // afterwards for tests that call Frame themselves.
    void Run(float seconds, float scale = 1) {
        for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5f); i < n; ++i) {
            world.Get<Time>().SetTimeScale(scale);
            world.Frame(kFrame);
        }
        world.Get<Time>().SetTimeScale(1);
    }
    int ShownIcons() const {
        int n = 0;
        // IconOf may give null for a prize, and such a prize counts as not shown.
        for (auto& p : {a, b, nothing})
            if (UI::Image* icon = box->IconOf(p); icon && icon->gameObject().ActiveSelf()) ++n;
        return n;
    }
};
} // namespace

TEST_F(MysteryBoxTest, WeightedDrawWalksThePrizesInOrder) {
    struct Case {
        double r;
        std::shared_ptr<MysteryItemSO> prize;
    };
    // The running sums are 0.5, 0.75 and 1, and a draw equal to a sum goes to the next prize: 0.5
    // gives `b`, not `a`. These weights are exact in binary, so the edges can be tested without a
    // tolerance.
    for (const Case& c : {Case{0.0, a}, Case{0.49, a}, Case{0.5, b}, Case{0.74, b}, Case{0.75, nothing}, Case{0.999, nothing}})
        EXPECT_EQ(box->Draw(c.r), c.prize) << "r = " << c.r;
    for (int i = 0; i < 20; ++i) {
        auto p = box->Spin();
        EXPECT_TRUE(p == a || p == b || p == nothing);
    }
}

TEST_F(MysteryBoxTest, TheDrawsFollowTheSharedGeneratorsSeed) {
    // A session replayed from its seed opens the same prizes in the same order.
    auto draws = [this] {
        // Seeding inside the lambda starts both rounds from the same state. Seeded only once, the
        // second round would go on with later numbers.
        Random::Seed(77);
        std::vector<std::shared_ptr<MysteryItemSO>> seen;
        for (int i = 0; i < 32; ++i) seen.push_back(box->Spin());
        return seen;
    };
    EXPECT_EQ(draws(), draws());
}

TEST_F(MysteryBoxTest, WeightsShortOfOneGrantNothingAndSayWhichTable) {
    LogCapture log;
    box->items = {{a, 0.5f}, {b, 0.25f}};
    EXPECT_FALSE(box->CheckWeights());
    EXPECT_TRUE(log.Contains("Mystery box 'HUD/MysteryBox': the prize weights add up to 0.75, not 1"));
    // 0.8 lies past the table's total of 0.75, so the draw falls back to `nothingItemSO`, although
    // that prize is not in this table.
    EXPECT_EQ(box->Draw(0.8), nothing);
    EXPECT_TRUE(log.Contains("Mystery box 'HUD/MysteryBox': the draw 0.8 found no prize"));
    box->items = {{a, 0.5f}, {b, 0.25f}, {nothing, 0.25f}};
    // Without this, the messages of the short table would still be there and the check for an
    // empty log would fail.
    log.Clear();
    EXPECT_TRUE(box->CheckWeights());
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(MysteryBoxTest, OpeningFlashesIconsThenShowsAndGrantsThePrize) {
    box->Open();
    // The open hook runs inside Open itself, before any frame.
    EXPECT_EQ(events, std::vector<std::string>{"open"});
    // Flashing: at most one icon at a time, never a result before 2.88 s.
    for (int i = 0; i < 170; ++i) {
        world.Frame(kFrame);
        EXPECT_LE(ShownIcons(), 1);
    }
    // 170 frames are 2.83 s, just short of the 2.88 s at which the prize appears.
    EXPECT_EQ(events.size(), 1u);
    // 2.88 s to the prize, 0.37 s of scaling in: the result hooks come at about 3.25 s.
    Run(0.6f);
    ASSERT_EQ(events.size(), 2u);
    // The draw is not seeded here, so either result is accepted. It is kept to be compared with
    // the prize granted at the end.
    const bool won = events[1] == "receive";
    EXPECT_TRUE(won || events[1] == "fail");
    EXPECT_EQ(ShownIcons(), 1);
    // Jump 0.4 s, hold 3 s, shrink 0.4 s: the grant comes 3.8 s after the result.
    Run(3.6f);
    // 422 frames, or 7.03 s, have run and the grant is due at about 7.05 s. The margin is around
    // one frame, so a change to any earlier run length or box timing can break this check.
    EXPECT_EQ(events.size(), 2u);
    Run(0.4f);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].rfind("granted ", 0), 0u);
    // The result hook and the grant must agree: "receive" goes with a real prize, "fail" with the
    // empty one.
    EXPECT_EQ(won, events[2] != "granted nothing");
    EXPECT_EQ(ShownIcons(), 0);
}

TEST_F(MysteryBoxTest, NothingPrizeFailsQuietlyAndStillRunsItsCallbacks) {
    // A single prize with weight 1 makes the draw certain.
    box->items = {{nothing, 1.0f}};
    LogCapture log;
    box->Open();
    // Eight seconds cover the whole course from opening to grant, about 7.05 s.
    Run(8);
    EXPECT_EQ(events, (std::vector<std::string>{"open", "fail", "granted nothing"}));
    EXPECT_FALSE(log.Contains("Received"));
    box->items = {{a, 1.0f}};
    events.clear();
    // The same box is opened a second time with a new table, so the first run must have left it
    // ready for use.
    box->Open();
    Run(8);
    EXPECT_EQ(events, (std::vector<std::string>{"open", "receive", "granted coins_100"}));
    EXPECT_EQ(log.Count(LogLevel::Info, "Received coins_100"), 1);
}

TEST_F(MysteryBoxTest, PauseStopsTheCyclingButNotTheHold) {
    box->items = {{a, 1.0f}};
    box->Open();
    Run(1.0f);
    Run(5.0f, 0); // paused while cycling: nothing moves on
    EXPECT_EQ(events.size(), 1u);
    // With the first second this makes 3.65 s of play, past the result at 3.25 s. Had the pause
    // counted, the result would have come during it.
    Run(2.65f); // result at 3.25 s of play
    ASSERT_EQ(events.size(), 2u);
    Run(0.45f); // the jump
    Run(3.05f, 0); // the hold passes while paused...
    // ...and the shrink, in game time, waits for the game to go on.
    EXPECT_EQ(events.size(), 2u);
    // Enough for the 0.4 s shrink alone. If the hold had waited during the pause, more than two
    // seconds of it would still be left and no grant would come here.
    Run(0.45f);
    EXPECT_EQ(events.back(), "granted coins_100");
}

TEST_F(MysteryBoxTest, TriggerOpensOnceForThePlayerAndIsArmedAgainWithItsPiece) {
    GameObject* piece = GameObject::Create("MysteryBoxLevel", world);
    piece->SetActive(false);
    GameObject* triggerObject = GameObject::Create("MysteryBoxTrigger", piece->transform());
    auto* trigger = triggerObject->AddComponent<MysteryBoxTrigger>();
    auto* collider = triggerObject->AddComponent<BoxCollider>();
    piece->AddComponent<ResetMysteryBoxTrigger>()->mysteryBoxTrigger = triggerObject;
    piece->SetActive(true);
    // Nothing here hands the box to the trigger, so it has to find it by itself.
    EXPECT_EQ(trigger->Box(), box);

    GameObject* car = GameObject::Create("Car", world);
    // The callback is called directly, since this fixture has no physics to report contacts. The
    // car has no "Player" tag, so it must neither open the box nor use up the trigger.
    trigger->OnTriggerEnter(*car->AddComponent<BoxCollider>());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(triggerObject->ActiveSelf());
    GameObject* rider = GameObject::Create("Rider", world);
    rider->SetTag("Player");
    trigger->OnTriggerEnter(*rider->AddComponent<BoxCollider>());
    EXPECT_EQ(events, std::vector<std::string>{"open"});
    EXPECT_FALSE(triggerObject->ActiveSelf());
    (void)collider;
    // Switching the piece off and on is what arms the trigger again. The trigger had switched off
    // its own object, and that would otherwise stay off when its parent returns.
    piece->SetActive(false);
    piece->SetActive(true);
    EXPECT_TRUE(triggerObject->ActiveSelf());
}

TEST_F(MysteryBoxTest, SubscriberForwardsItsPrizeOnceAndLetsGoWhenDisabled) {
    GameObject* grants = GameObject::Create("Grants", world);
    auto* sub = grants->AddComponent<MysteryItemSubscriber>();
    sub->mysteryItemSO = b;
    int granted = 0;
    sub->onItemReceived.AddListener([&] { ++granted; });
    world.Frame(kFrame);
    b->OnItemReceived.Invoke();
    EXPECT_EQ(granted, 1);
    grants->SetActive(false);
    // Of the three invokes only the first is forwarded: this one finds the subscriber disabled,
    // and the last comes after it is enabled again, which does not renew the subscription.
    b->OnItemReceived.Invoke();
    grants->SetActive(true);
    world.Frame(kFrame);
    b->OnItemReceived.Invoke();
    EXPECT_EQ(granted, 1); // subscribed once only
}
