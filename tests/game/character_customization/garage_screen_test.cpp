// The garage screen's balances and popups, the plate tab, and the run's head-start buttons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/character_customization/custom_plate_number.h"
#include "game/character_customization/customization_ui_manager.h"
#include "game/utilities/display_utility.h"
#include "garage_fixture.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/ui_factory.h"

using namespace Tolvan;
using namespace Tolvan::CharacterCustomization;
using namespace Tolvan::Platform;

namespace {

// Tests the garage's currency labels and popups, the plate editor and the head-start button in a
// world that advances only when frames are run. The base fixture supplies the world, the player
// record and the frame stepping; this layer adds a canvas, and the structs derived from it each
// build one component under test. A component is added to an inactive object, wired by hand and
// then activated, so code that runs on activation finds its references in place. The tests then
// change the record or an input, call the component or raise its click event, and compare labels,
// balances and event counters.
struct GarageScreen : GarageTest::GarageFixture {
    UI::Canvas* canvas = nullptr;
    void SetUp() override {
        GarageFixture::SetUp();
        canvas = UI::CreateCanvas("Garage", world);
    }
    // Runs frames for `seconds` of game time, recording a label after each.
    std::vector<std::string> Watch(const UI::Text& label, float seconds) {
        std::vector<std::string> seen;
        // Adding 0.5 before the cast rounds to the nearest whole frame, so a product landing just
        // below a whole number loses nothing: 1.1 s gives 66 frames and 2.1 s gives 126.
        for (int i = 0; i < static_cast<int>(seconds * 60.0f + 0.5f); ++i) {
            // The frame runs before the label is read, so the first entry is the text one frame
            // after the change, not the text at the call.
            Frames();
            seen.push_back(label.text);
        }
        return seen;
    }
    // Commas have to go because std::stod stops at the first character it cannot use, which would
    // turn "1,250" into 1. Text without any digits makes it throw.
    static double Number(const std::string& s) {
        std::string digits;
        for (char c : s)
            if (c != ',') digits += c;
        return std::stod(digits);
    }
};

struct GarageBalances : GarageScreen {
    CustomizationUIManager* manager = nullptr;
    // The balances go into the record before the object is activated, because the labels are
    // created empty and take their first text from the record.
    void Make(double coins, double gems) {
        record->playerData.coinCount = coins;
        record->playerData.gemCount = gems;
        GameObject* go = GameObject::Create("Balances", canvas->transform());
        go->SetActive(false);
        manager = go->AddComponent<CustomizationUIManager>();
        manager->playerData = record;
        manager->coinText = UI::CreateText("Coins", go->transform(), "");
        manager->gemText = UI::CreateText("Gems", go->transform(), "");
        go->SetActive(true);
    }
};

TEST_F(GarageBalances, ShowTheRecordWithSeparatorsAndCountToItOverTwoSeconds) {
    Make(1250, 40);
    // No frame has run since Make, so the opening balances appear at once instead of counting up
    // from zero.
    EXPECT_EQ(manager->coinText->text, "1,250");
    EXPECT_EQ(manager->gemText->text, "40");
    // A purchase of 250 coins and 60 gems earned: down and up, step by step, ending exactly.
    record->playerData.coinCount = 1000;
    record->playerData.gemCount = 100;
    manager->UpdateCurrencyText();
    // The two watches share one clock: the coins are followed for the first 60 frames and the gems
    // for the next 66. Together that is 126 frames, just past the 120 of a two-second count.
    const std::vector<std::string> coins = Watch(*manager->coinText, 1.0f);
    const std::vector<std::string> gems = Watch(*manager->gemText, 1.1f);
    // One frame in, the coins must not have jumped to 1,000 yet; the next check wants them to have
    // left 1,250 by the one-second mark.
    EXPECT_GT(Number(coins.front()), 1000);
    EXPECT_LT(Number(coins.back()), 1250);
    // Equal neighbours are allowed, since a rounded label can show the same number on two frames
    // running.
    for (size_t i = 1; i < coins.size(); ++i) EXPECT_LE(Number(coins[i]), Number(coins[i - 1])) << i;
    EXPECT_NE(manager->coinText->text, "1,250");
    EXPECT_EQ(manager->coinText->text, "1,000");
    EXPECT_EQ(manager->gemText->text, "100");
    EXPECT_GT(gems.size(), 0u);
}

TEST_F(GarageBalances, LargeBalancesShowEveryDigitWhileCounting) {
    // Above 2^24 a single-precision tween would lose the last digits.
    Make(16'777'217, 0);
    // This is 2^25 + 1 and the starting balance is 2^24 + 1. Neither fits a float, which would
    // round them to 33,554,432 and 16,777,216.
    record->playerData.coinCount = 33'554'433;
    manager->UpdateCurrencyText();
    const std::vector<std::string> seen = Watch(*manager->coinText, 2.1f);
    EXPECT_EQ(seen.back(), "33,554,433");
    // Odd values appear along the way: the counter is not stuck on the float grid (steps of 2 or 4).
    bool odd = false;
    for (const std::string& s : seen) odd = odd || static_cast<long long>(Number(s)) % 2 == 1;
    EXPECT_TRUE(odd);
    // Counting from a shown odd number keeps it.
    record->playerData.coinCount = 16'777'217;
    // Label and record now hold the same odd number, so the count has no distance to cover and the
    // text must come through a frame unchanged.
    manager->coinText->text = "16,777,217";
    manager->UpdateCurrencyText();
    Frames();
    EXPECT_EQ(manager->coinText->text, "16,777,217");
}

TEST_F(GarageBalances, PopupsFadeAndScaleInAndOutOverTheDarkening) {
    Make(0, 0);
    auto* group = UI::CreateRect("NotEnough", canvas->transform())->gameObject().AddComponent<UI::CanvasGroup>();
    auto* area = UI::CreateRect("Box", group->transform());
    auto* dark = UI::CreateImage("Dark", canvas->transform(), {0, 0, 0, 0});
    // Both objects start inactive, so finding them active after the call shows that the manager
    // switches them on itself.
    group->gameObject().SetActive(false);
    dark->gameObject().SetActive(false);
    manager->notEnoughCoinFadeGroup = group;
    manager->notEnoughCoinScreenRect = area;
    manager->blackBG = dark;

    manager->ShowNotEnoughCoin();
    EXPECT_TRUE(group->gameObject().ActiveSelf());
    EXPECT_TRUE(dark->gameObject().ActiveSelf());
    // Still before any frame: the popup has to begin at alpha 0 and scale 0, or it would flash at
    // full size before fading in.
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_EQ(area->transform().LocalScale(), glm::vec3(0));
    // Twenty frames are a third of a second, by which time the fade and the scaling must have
    // finished.
    Frames(20);
    EXPECT_FLOAT_EQ(group->alpha, 1.0f);
    EXPECT_FLOAT_EQ(area->transform().LocalScale().x, 1.0f);
    EXPECT_FLOAT_EQ(dark->color.a, CustomizationUIManager::BLACK_BG_ALPHA);

    manager->HideNotEnoughCoin();
    // After five frames, about 0.08 s, the objects must still be active, because deactivating them
    // at once would cut the fade off. They go inactive only by the twentieth frame.
    Frames(5);
    EXPECT_TRUE(group->gameObject().ActiveSelf()); // still fading
    Frames(15);
    EXPECT_FALSE(group->gameObject().ActiveSelf());
    EXPECT_FALSE(dark->gameObject().ActiveSelf());
    EXPECT_FLOAT_EQ(area->transform().LocalScale().x, 0.0f);
}

// Ties a plate tab to two text meshes on a plate in the world, so an edit can be read from the
// model as well as from the input fields. The counters add up across saves, so a test that saves
// repeatedly resets them.
struct GaragePlate : GarageScreen {
    CustomPlateNumber* plate = nullptr;
    UI::InputField *line1 = nullptr, *line2 = nullptr;
    int saved = 0, notEnough = 0;

    void SetUp() override {
        GarageScreen::SetUp();
        // The record and the meshes below must start with the same two strings, as the tests take
        // them as the saved text that edits are compared with.
        record->playerData.plateNumberLine1 = "14-AB";
        record->playerData.plateNumberLine2 = "749.53";
        GameObject* bikePlate = GameObject::Create("Plate", world);
        auto* label1 = GameObject::Create("Line1", bikePlate->transform())->AddComponent<TextMesh>();
        auto* label2 = GameObject::Create("Line2", bikePlate->transform())->AddComponent<TextMesh>();
        label1->SetText("14-AB");
        label2->SetText("749.53");
        GameObject* go = GameObject::Create("PlateTab", canvas->transform());
        go->SetActive(false);
        plate = go->AddComponent<CustomPlateNumber>();
        plate->playerDataSO = record;
        plate->plateNumberLine1 = label1;
        plate->plateNumberLine2 = label2;
        plate->inputFieldLine1 = line1 = UI::CreateInputField("Line1", go->transform(), "");
        plate->inputFieldLine2 = line2 = UI::CreateInputField("Line2", go->transform(), "");
        plate->saveButton = MakeButton("Save", go->transform(), "SAVE");
        plate->revertButton = MakeButton("Revert", go->transform(), "REVERT");
        // This button hangs on the canvas, not under the tab, so switching the tab on or off does
        // not affect it and the tab has to hide it explicitly.
        plate->actionButton = MakeButton("Action", canvas->transform(), "");
        plate->onPlateNumberSaved.AddListener([this] { ++saved; });
        plate->onNotEnoughCoins.AddListener([this] { ++notEnough; });
        go->SetActive(true);
        Frames(2);
    }
    // Expects Save and Revert to agree, and returns the state of Save. It does not fit an edit
    // with a blank top line, where Save is disabled but Revert is not; that test reads the two
    // buttons separately.
    bool Editable() const {
        EXPECT_EQ(!plate->saveButton->IsDisabled(), !plate->revertButton->IsDisabled());
        return !plate->saveButton->IsDisabled();
    }
};

TEST_F(GaragePlate, StartsFromThePlateWithTheSharedButtonHiddenAndNothingToSave) {
    EXPECT_EQ(line1->GetText(), "14-AB");
    EXPECT_EQ(line2->GetText(), "749.53");
    EXPECT_FALSE(plate->actionButton->gameObject().ActiveSelf());
    EXPECT_FALSE(Editable());
}

TEST_F(GaragePlate, EditingShowsOnThePlateAndTypingTheOldTextBackCountsOnlyWhenBothLinesMatch) {
    line1->SetText("HELLO");
    EXPECT_EQ(plate->plateNumberLine1->Text(), "HELLO");
    EXPECT_TRUE(Editable());
    line1->SetText("14-AB"); // back, line 2 untouched
    EXPECT_FALSE(Editable());
    EXPECT_EQ(plate->plateNumberLine1->Text(), "14-AB");

    line1->SetText("X");
    line2->SetText("Y");
    line1->SetText("14-AB"); // back, but line 2 still edited
    EXPECT_TRUE(Editable());
    line2->SetText("749.53");
    EXPECT_FALSE(Editable());
}

TEST_F(GaragePlate, RevertPutsBothLinesBack) {
    line1->SetText("A");
    line2->SetText("B");
    plate->Revert();
    EXPECT_EQ(line1->GetText(), "14-AB");
    EXPECT_EQ(line2->GetText(), "749.53");
    EXPECT_EQ(plate->plateNumberLine1->Text(), "14-AB");
    EXPECT_EQ(plate->plateNumberLine2->Text(), "749.53");
    EXPECT_FALSE(Editable());
    // Edits live in the fields and on the meshes; the record keeps the saved text through typing
    // and reverting.
    EXPECT_EQ(record->playerData.plateNumberLine1, "14-AB");
}

TEST_F(GaragePlate, SavingCostsTheDefaultHundredGems) {
    struct Case {
        double gems;
        bool saves;
        double gemsAfter;
    };
    // The refused save comes first because it expects the original lines in the record, which the
    // successful one overwrites. 99 gems is one short, and 100 pays exactly and leaves 0.
    for (const Case& c : {Case{99, false, 99}, Case{100, true, 0}}) {
        SCOPED_TRACE(c.gems);
        record->playerData.gemCount = c.gems;
        saved = notEnough = 0;
        line1->SetText("NEW-1");
        line2->SetText("NEW-2");
        plate->SavePlateNumber();
        EXPECT_EQ(record->playerData.gemCount, c.gemsAfter);
        EXPECT_EQ(saved, c.saves ? 1 : 0);
        EXPECT_EQ(notEnough, c.saves ? 0 : 1);
        EXPECT_EQ(record->playerData.plateNumberLine1, c.saves ? "NEW-1" : "14-AB");
        EXPECT_EQ(record->playerData.plateNumberLine2, c.saves ? "NEW-2" : "749.53");
        // A refused edit stays open for another try, while a saved one becomes the new text to
        // compare with, so nothing is left to save.
        EXPECT_EQ(Editable(), !c.saves);
        if (!c.saves) plate->Revert();
    }
}

// A plate needs words on its top line: a blank one cannot be bought, whatever the bottom line holds;
// the edit can still be reverted.
TEST_F(GaragePlate, ABlankTopLineCannotBeSaved) {
    struct Case {
        const char* top;
        const char* bottom;
    } cases[] = {{"", "749.53"}, {"", "NEW-2"}, {"   ", "NEW-2"}, {"\t", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.top + "' / '" + c.bottom + "'");
        record->playerData.gemCount = 100;
        saved = notEnough = 0;
        line1->SetText(c.top);
        line2->SetText(c.bottom);
        EXPECT_TRUE(plate->saveButton->IsDisabled()) << "save is not offered";
        EXPECT_FALSE(plate->revertButton->IsDisabled()) << "the edit can be taken back";
        // Calling the method directly goes around the disabled button, so the method must refuse
        // by itself. The 100 gems would cover the price, which is why the not-enough event must
        // stay silent too.
        plate->SavePlateNumber();
        EXPECT_EQ(record->playerData.gemCount, 100);
        EXPECT_EQ(saved, 0);
        EXPECT_EQ(notEnough, 0);
        EXPECT_EQ(record->playerData.plateNumberLine1, "14-AB");
        EXPECT_EQ(record->playerData.plateNumberLine2, "749.53");
        // Words on the top line make it a plate again.
        line1->SetText("TR-1");
        EXPECT_FALSE(plate->saveButton->IsDisabled());
        // Blanking the line again shows that the check runs on each change and does not stay
        // satisfied once passed.
        line1->SetText(c.top);
        EXPECT_TRUE(plate->saveButton->IsDisabled());
        plate->Revert();
        EXPECT_FALSE(Editable());
    }
}

struct HeadStartButton : GarageScreen {
    int boosts = 0;

    // Can be called more than once in a test: the buttons then share the record and the boost
    // counter, but each has its own item, priced at 500.
    Utilities::DisplayUtility* Make(const std::string& id = "head_start") {
        auto item = std::make_shared<CharacterCustomization::StoreItemSO>();
        item->id = id;
        item->price = 500;
        GameObject* go = GameObject::Create("HeadStart", canvas->transform());
        go->SetActive(false);
        auto* b = go->AddComponent<Utilities::DisplayUtility>();
        b->item = item;
        b->playerData = record;
        b->button = MakeButton("Button", go->transform(), "");
        b->priceObject = &UI::CreateRect("Price", go->transform())->gameObject();
        b->priceText = UI::CreateText("PriceText", b->priceObject->transform(), "");
        b->amountText = UI::CreateText("Amount", go->transform(), "");
        b->activateItem.AddListener([this] { ++boosts; });
        go->SetActive(true);
        Frames();
        return b;
    }
};

TEST_F(HeadStartButton, WithNoneHeldTheButtonSellsOnCreditSettledAtTheEnd) {
    struct Case {
        double coins;
        bool enabled;
        int boosts;
        double coinsAfter;
    };
    // 700 coins leave 200, exactly 500 is still enough and leaves 0, and 400 is refused and stays
    // 400.
    for (const Case& c : {Case{700, true, 1, 200}, Case{500, true, 1, 0}, Case{400, false, 0, 400}}) {
        SCOPED_TRACE(c.coins);
        record->playerData.coinCount = c.coins;
        // None may be held here, because a held item would be used up in place of a sale on
        // credit.
        record->playerData.consumableItems.clear();
        boosts = 0;
        auto* b = Make();
        EXPECT_TRUE(b->priceObject->ActiveSelf());
        EXPECT_FALSE(b->amountText->gameObject().ActiveSelf());
        EXPECT_EQ(b->priceText->text, "500");
        EXPECT_EQ(!b->button->IsDisabled(), c.enabled);
        EXPECT_EQ(b->priceText->color, c.enabled ? b->enoughCoinColor : b->notEnoughCoinColor);
        LogCapture log;
        b->Use();
        EXPECT_EQ(boosts, c.boosts);
        EXPECT_EQ(record->playerData.coinCount, c.coins); // the record waits for the run's end
        EXPECT_EQ(b->CoinInDebt(), c.enabled ? 500 : 0);
        if (!c.enabled) EXPECT_EQ(log.Count(LogLevel::Info, "Not enough coins"), 1);
        b->CacheData();
        EXPECT_EQ(record->playerData.coinCount, c.coinsAfter);
        // The item sold on credit is consumed by the same use, so the held count ends at 0,
        // neither 1 nor -1.
        EXPECT_EQ(record->playerData.consumableItems["head_start"], 0);
        b->CacheData(); // a second end of the same run charges nothing more
        EXPECT_EQ(record->playerData.coinCount, c.coinsAfter);
        Destroy(&b->gameObject());
        // Destruction takes effect with the frame, so this clears the old button away before the
        // next case makes its own.
        Frames();
    }
}

TEST_F(HeadStartButton, AHeldOneIsUsedWithoutSpending) {
    // With no coins at all, the boost can only come from the held stock.
    record->playerData.coinCount = 0;
    record->playerData.consumableItems["head_start"] = 2;
    auto* b = Make();
    EXPECT_FALSE(b->priceObject->ActiveSelf());
    EXPECT_EQ(b->amountText->text, "2");
    // This goes through the click event instead of Use, which also checks that the button is wired
    // to it.
    b->button->onClick.Invoke();
    EXPECT_EQ(boosts, 1);
    EXPECT_EQ(record->playerData.consumableItems["head_start"], 2); // until the run ends
    b->CacheData();
    EXPECT_EQ(record->playerData.consumableItems["head_start"], 1);
    EXPECT_EQ(record->playerData.coinCount, 0);
}

TEST_F(HeadStartButton, TwoButtonsCannotTogetherOweMoreThanTheBalance) {
    record->playerData.coinCount = 700;
    auto* normal = Make("head_start");
    auto* super = Make("super_head_start");
    normal->Use();
    // Taken alone, each button could afford 500 out of 700. The second has to count the first
    // one's debt, which leaves only 200 to spend.
    super->Use(); // 500 more on credit would leave -300
    EXPECT_EQ(boosts, 1);
    normal->CacheData();
    super->CacheData();
    EXPECT_EQ(record->playerData.coinCount, 200);
}

} // namespace
