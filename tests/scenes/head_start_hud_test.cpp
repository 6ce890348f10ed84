// The run HUD's head-start buttons: one sold on credit and one held, each boosting the bike, the
// panel gone after its time, and the record settled when the run ends; at a crash the offer leaves
// and its buttons no longer act; the boost button, ready only with a full nitro bar.
#include <gtest/gtest.h>

#include "ride_with_content.h"
#include "game/core/run_state_machine.h"
#include "game/movement/kart_controller.h"
#include "game/ui/custom_button.h"
#include "game/movement/take_damage.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "game/utilities/display_utility.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/input/input_script.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/tween/tween.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_layout.h"
#include "scenes/install/hud.h"
#include "scenes/install/damage.h"
#include "scenes/install/head_starts.h"
#include "scenes/install/run_flow.h"
#include "scenes/scenes.h"
#include "support/screen_element.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// The tests keep this pointer and hand the same record to the HUD and the head-start buttons, so
// they can set balances before a run and read the settled result from it afterwards.
struct HeadStartHud : Testing::RideWithContent {
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> record = std::make_shared<Server::SaveLoad::PlayerDataSO>();
};

TEST_F(HeadStartHud, OneBoughtOnCreditAndOneHeldAreSettledAtTheRunsEnd) {
    // 700 coins cover one normal head start at 500 but not two, and no normal one is held, so that
    // button has to sell while the super one has to use the one in stock.
    record->playerData.coinCount = 700;
    record->playerData.consumableItems["super_head_start"] = 1;
    BuildRoad();
    BuildBike();
    kart->SetEnabled(false);
    GameObject* truck = GameObject::Create("Truck", world);
    // The layer has to match the mask given to InstallDamage below, or hitting the truck would not
    // count as a crash. At 30 wide and centred on x = 0, it leaves the bike no way round.
    truck->SetLayer(Layers::NameToLayer("Obstacle"));
    truck->transform().SetPosition({0, 1, 150});
    truck->AddComponent<BoxCollider>()->SetSize({30, 4, 6});

    Scenes::RunFlowParts parts;
    parts.kart = kart;
    parts.retryDelay = -1;
    // The order follows what each installer takes: damage needs the run, the wiring needs the HUD,
    // the run and the damage, and the head starts need the HUD and the run.
    RunStateMachine* run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
    auto* damage = Scenes::InstallDamage({.player = bike, .kart = kart, .run = run, .obstacleLayer = Layers::GetMask("Obstacle")});
    Scenes::HudParts hudParts;
    hudParts.kart = kart;
    hudParts.playerData = record;
    auto* hud = Scenes::InstallHud(*world.ActiveScene(), hudParts);
    ASSERT_NE(hud, nullptr);
    Scenes::WireHudToRun(*hud, *run, damage);
    Scenes::HeadStartButtons buttons = Scenes::InstallHeadStarts(*hud, *kart, *run, record);
    ASSERT_NE(buttons.normal, nullptr);
    ASSERT_NE(buttons.super, nullptr);

    // Nothing in this test calls StartRun. The Boost press in the script is the input that comes
    // before Running is expected, and the waits below pass both of its times.
    InputScriptPlayer script(world, InputScript::Parse("0.5 Boost press\n0.6 Boost release\n"));
    Frames(2);
    // The record is built in memory, so the test itself announces it as loaded, once the HUD and
    // its buttons are in place to hear it.
    Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
    Seconds(1);
    ASSERT_EQ(run->State(), RunState::Running);

    // None held of the normal one: its price, affordable; the super one shows the one held.
    EXPECT_EQ(buttons.normal->priceText->text, "500");
    EXPECT_TRUE(buttons.normal->priceObject->ActiveSelf());
    // Enabled because the 700 coins reach the price of 500.
    EXPECT_FALSE(buttons.normal->button->IsDisabled());
    EXPECT_EQ(buttons.super->amountText->text, "1");
    EXPECT_FALSE(buttons.super->priceObject->ActiveSelf());

    EXPECT_FALSE(kart->IsBoosting());
    // Invoking onClick directly leaves out pointer hit testing, so this test does not depend on
    // where the buttons lie on screen.
    buttons.normal->button->onClick.Invoke();
    EXPECT_TRUE(kart->IsBoosting());
    buttons.super->button->onClick.Invoke();
    EXPECT_EQ(record->playerData.coinCount, 700); // settled only at the end
    // The price is held as a debt on the button while the record keeps its 700 coins; the held
    // super head start likewise drops from 1 to 0 on its button.
    EXPECT_EQ(buttons.normal->CoinInDebt(), 500);
    EXPECT_EQ(buttons.super->CurrentAmount(), 0);

    // The panel leaves after its time.
    GameObject* panel = hud->headStartParentUtilityCanvasGroup ? &hud->headStartParentUtilityCanvasGroup->gameObject() : nullptr;
    // If the canvas group is missing, the test stops here instead of failing later on a null
    // panel.
    ASSERT_NE(panel, nullptr);
    // The two waits bracket the panel's life: still there after 6 seconds, gone by 8.5, both
    // counted from this point rather than from the start of the run.
    Seconds(6.0f);
    EXPECT_TRUE(panel->ActiveSelf());
    Seconds(2.5f);
    EXPECT_FALSE(panel->ActiveSelf());

    // Rides on until the truck ends the run, for at most 3600 frames; the assertion after the loop
    // tells a finished run from one that ran out of frames.
    for (int i = 0; i < 60 * 60 && run->State() != RunState::Ended; ++i) Frames(1);
    ASSERT_EQ(run->State(), RunState::Ended);
    // 700 coins less the debt of 500 leave 200.
    EXPECT_EQ(record->playerData.coinCount, 200);
    // The one bought was also used, so none is left over. Indexing inserts a zero for a key that
    // is absent, so a record that never stored the item passes too.
    EXPECT_EQ(record->playerData.consumableItems["head_start"], 0);
    EXPECT_EQ(record->playerData.consumableItems["super_head_start"], 0);
}

// BOOST looks and acts ready only while the nitro bar is full: dull and deaf before, bright and
// boosting then, dull again once the boost has drained the bar.
TEST_F(HeadStartHud, TheBoostButtonIsReadyOnlyWithAFullBar) {
    BuildRoad();
    BuildBike();
    Scenes::HudParts hudParts;
    hudParts.kart = kart;
    hudParts.playerData = record;
    auto* hud = Scenes::InstallHud(*world.ActiveScene(), hudParts);
    ASSERT_NE(hud, nullptr);
    Frames(2);
    // There is no run state machine in this test to show the running HUD, so it is switched on by
    // hand.
    hud->canvas->SetActive(true); // as when a run starts
    Frames(1);
    auto* boost = &Testing::ScreenElement<Menus::CustomButton>("HUD/Running/BoostButton");
    ASSERT_NE(boost, nullptr);
    UI::EventSystem events(world);
    // Goes through the event system rather than onClick, so that a disabled button has the chance
    // to refuse the press. The rectangle is read anew at each press.
    const auto press = [&] {
        const glm::vec2 at = boost->gameObject().GetComponent<UI::RectTransform>()->ScreenRect().Center();
        events.PointerDown(at);
        events.PointerUp(at);
        Frames(12);
    };
    struct Step {
        const char* what;
        float power; // of the threshold
        bool ready;
    } steps[] = {{"empty", 0, false}, {"nearly full", 0.99f, false}, {"full", 1, true}};
    // 0.99 of the threshold must still count as not ready, which puts the boundary at the
    // threshold itself.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        kart->SetDriftPower(kart->driftPowerThreshold * s.power);
        // The content's alpha is checked to within 0.001 below, so any change of look has to be
        // finished by then.
        Frames(12);
        EXPECT_EQ(boost->IsDisabled(), !s.ready);
        if (s.ready)
            EXPECT_NEAR(boost->ContentAlpha(), 1, 1e-3f);
        else
            EXPECT_LE(boost->ContentAlpha(), 0.6f) << "a bar not full shows a dull button";
    }
    // The last step left the button ready, so this drop to half also checks that it turns unready
    // again when the power falls.
    kart->SetDriftPower(kart->driftPowerThreshold * 0.5f);
    Frames(2);
    press();
    EXPECT_FALSE(kart->IsBoosting()) << "not ready, a press does nothing";
    kart->SetDriftPower(kart->driftPowerThreshold);
    Frames(2);
    press();
    EXPECT_TRUE(kart->IsBoosting());
    // Half a second more than the boost lasts, so the bar is read after the boost is over.
    Seconds(kart->BoostTime() + 0.5f);
    EXPECT_TRUE(boost->IsDisabled()) << "the boost drained the bar";
}

} // namespace

namespace {

// The run HUD over a bike riding at a parked truck, with the event system that turns clicks into
// button presses.
struct HeadStartAtACrash : HeadStartHud {
    // The world is inherited, so it is constructed before this member and destroyed after it.
    UI::EventSystem events{world};
    // Null until Build() fills it, as are the pointers below, so a test calls Build() before
    // anything else.
    RunStateMachine* run = nullptr;
    Menus::InGame::InGameUIController* hud = nullptr;
    PowerUps::Shield::TakeDamage* damage = nullptr;
    Scenes::HeadStartButtons buttons;

    void Build() {
        // Coins for several head starts and one super in stock: when a click after the crash does
        // nothing, lack of money or stock cannot be the reason.
        record->playerData.coinCount = 5000;
        record->playerData.consumableItems["super_head_start"] = 1;
        BuildRoad();
        BuildBike();
        kart->SetEnabled(false);
        Scenes::RunFlowParts parts;
        parts.kart = kart;
        parts.retryDelay = -1;
        run = Scenes::InstallRunFlow(*world.ActiveScene(), parts);
        damage = Scenes::InstallDamage({.player = bike, .kart = kart, .run = run, .obstacleLayer = Layers::GetMask("Obstacle")});
        Scenes::HudParts hudParts;
        hudParts.kart = kart;
        hudParts.playerData = record;
        hud = Scenes::InstallHud(*world.ActiveScene(), hudParts);
        ASSERT_NE(hud, nullptr);
        Scenes::WireHudToRun(*hud, *run, damage);
        buttons = Scenes::InstallHeadStarts(*hud, *kart, *run, record);
        ASSERT_NE(buttons.normal, nullptr);
        Frames(2);
        Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel)->RaiseEvent();
        // Started directly, without a Boost press, and only after the record has been announced as
        // loaded.
        run->StartRun();
        Frames(30);
        ASSERT_EQ(run->State(), RunState::Running);
    }
    // A missing element is reported with EXPECT, since ASSERT cannot be used in a function that
    // returns a value; the caller then gets (-1, -1).
    glm::vec2 CentreOf(const std::string& path) {
        GameObject* element = UI::FindElement(path);
        EXPECT_NE(element, nullptr) << path;
        return element ? element->GetComponent<UI::RectTransform>()->ScreenRect().Center() : glm::vec2(-1);
    }
    void Click(glm::vec2 at) {
        // A frame passes between down and up, so per-frame code sees the button held before it is
        // released.
        events.PointerDown(at);
        Frames(1);
        events.PointerUp(at);
        Frames(1);
    }
    // The topmost hit may be a label or picture inside the control, so the walk goes up through
    // its parents until it meets the element. Nothing hit, or no element at that path, gives
    // false.
    bool Under(glm::vec2 at, const std::string& path) {
        GameObject* hit = events.ElementAt(at);
        GameObject* element = UI::FindElement(path);
        for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->Parent())
            if (&t->gameObject() == element) return true;
        return false;
    }
};

} // namespace

TEST_F(HeadStartAtACrash, TheOfferLeavesAtTheCrashAndNoneOfItsButtonsActsOnTheWreck) {
    Build();
    // Both centres are taken while the offer is on screen; the later clicks go to these same
    // points whatever is shown there by then.
    const glm::vec2 normal = CentreOf("HUD/HeadStart/HeadStartNormal");
    const glm::vec2 super = CentreOf("HUD/HeadStart/HeadStartSuper");
    GameObject* panel = &hud->headStartParentUtilityCanvasGroup->gameObject();
    ASSERT_TRUE(panel->ActiveInHierarchy()) << "offered at the start";

    // Kills the rider directly, so the test needs no obstacle and no ride up to one.
    damage->KillPlayer();
    ASSERT_EQ(run->State(), RunState::Dying);
    // Clicked while the rider falls, and again once the revive screen is up.
    Click(normal);
    Click(super);
    EXPECT_FALSE(kart->IsBoosting());
    // A body sliding on the open road rests, or its death ends after the longest wait.
    for (int i = 0; i < 60 * 16 && run->State() == RunState::Dying; ++i) Frames(1);
    ASSERT_EQ(run->State(), RunState::Dead);
    // Gives the offer time to leave and the revive screen time to appear before either is checked.
    Seconds(0.6f);
    EXPECT_FALSE(panel->ActiveInHierarchy()) << "the offer is gone once the revive screen is up";
    Click(normal);
    Click(super);
    EXPECT_FALSE(kart->IsBoosting()) << "a head start never throws the wreck";
    // A sale would show here as a debt of 500, and a used super head start as an amount of 0 on
    // the next line.
    EXPECT_EQ(buttons.normal->CoinInDebt(), 0) << "nothing was bought";
    EXPECT_EQ(buttons.super->CurrentAmount(), 1) << "nothing was used";
    // Checks that nothing lies over the middle of the revive button and takes its clicks, as a
    // leftover head-start panel would.
    const glm::vec2 watch = CentreOf("HUD/Revive/WatchVideo");
    EXPECT_TRUE(Under(watch, "HUD/Revive/WatchVideo")) << "WATCH A VIDEO TO REVIVE is the control under its own centre";
}
