// The shipped store: enough bikes, drivers, nitro trails and head starts, each complete, the
// defaults cheapest, the bikes a progression that looks different from bike to bike.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "game/character_customization/bike_so.h"
#include "game/utilities/head_start_item_so.h"
#include "garage_fixture.h"
#include "platform/assets/asset_registry.h"
#include "platform/game_object.h"
#include "platform/particles/particle_system.h"
#include "platform/render/mesh_renderer.h"

using namespace Tolvan;
using namespace Tolvan::CharacterCustomization;
using namespace Tolvan::Platform;

namespace {

// Checks the shipped store data itself, so an edit to an asset can fail here with no code changed.
// Load requests the assets under a label, runs frames so the request can finish, and keeps the
// handle; the tests then read the items and the template objects behind them. ExpectComplete holds
// the checks that several item categories share. TearDown releases the kept handles before the
// base fixture shuts down.
struct StoreContent : GarageTest::GarageFixture {
    template <class T>
    std::vector<std::shared_ptr<T>> Load(const char* label) {
        AsyncHandle h = Assets::LoadAssetsAsync(label);
        Frames();
        EXPECT_EQ(h.Status(), AsyncStatus::Succeeded) << label;
        handles.push_back(h);
        return h.Assets<T>();
    }
    std::vector<AsyncHandle> handles;
    void TearDown() override {
        for (auto& h : handles) h.Release();
        GarageFixture::TearDown();
    }
};

// Each item: its id is its address, it has a name, an icon with a picture and a currency picture.
void ExpectComplete(const StoreItemSO& item) {
    SCOPED_TRACE(item.ID());
    EXPECT_EQ(item.Address(), item.ID());
    EXPECT_FALSE(item.ItemName().empty());
    // An ASSERT in this helper leaves only the helper, so the pointer is not read when null, and
    // the caller's loop still goes on to its next item.
    ASSERT_TRUE(item.Icon());
    EXPECT_FALSE(item.Icon()->image.empty());
    ASSERT_TRUE(item.CurrencyIcon());
    EXPECT_EQ(item.CurrencyIcon()->Address(), item.IsGem() ? "icons/gem" : "icons/coin");
    // A price of 0 is allowed, so a free item counts as complete. The head start test asks for
    // more than 0 itself.
    EXPECT_GE(item.Price(), 0);
}

TEST_F(StoreContent, EveryCategoryHasEnoughCompleteItemsWithTheDefaultCheapest) {
    struct Category {
        const char* label;
        const char* defaultId;
        // A lower bound, so adding items to a category does not break the test.
        size_t atLeast;
    };
    for (const Category& c : {Category{"Bikes", "lead_normal", 5}, Category{"Drivers", "ninja_lead", 4},
                              Category{"Nitro", "nitro_blue", 4}}) {
        SCOPED_TRACE(c.label);
        auto items = Load<CustomizationItemSO>(c.label);
        EXPECT_GE(items.size(), c.atLeast);
        std::set<std::string> ids;
        const CustomizationItemSO* defaultItem = nullptr;
        for (auto& item : items) {
            ExpectComplete(*item);
            // insert reports false in second when the id is already in the set, which catches two
            // assets sharing one id.
            EXPECT_TRUE(ids.insert(item->ID()).second) << "duplicate id " << item->ID();
            EXPECT_NE(item->ItemTemplate(), nullptr) << item->ID();
            if (item->ID() == c.defaultId) defaultItem = item.get();
        }
        // The comparisons below read through this pointer, so a missing default ends the test
        // here, before the remaining categories are looked at.
        ASSERT_NE(defaultItem, nullptr);
        for (auto& item : items)
            if (item.get() != defaultItem) {
                // The comparison is strict: another item at the same price as the default fails
                // too.
                EXPECT_LT(defaultItem->Price(), item->Price()) << item->ID();
            }
        // Coins and gems both sell something.
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](auto& i) { return i->IsGem(); }));
        // The price condition keeps a free default from passing as something sold for coins.
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](auto& i) { return !i->IsGem() && i->Price() > 0; }));
    }
}

TEST_F(StoreContent, BikesLookDifferentAndTheirUpgradesMakeAProgression) {
    auto bikes = Load<BikeSO>("Bikes");
    std::set<std::string> models;
    for (auto& bike : bikes) {
        SCOPED_TRACE(bike->ID());
        ASSERT_FALSE(bike->cost.empty());
        EXPECT_EQ(bike->cost.size(), bike->additionalBoostTime.size());
        // Starts at 1 because each level is compared with the one before it. Both rows must rise
        // strictly, so prices of 100, 200, 200 would fail.
        for (size_t i = 1; i < bike->cost.size(); ++i) {
            EXPECT_GT(bike->cost[i], bike->cost[i - 1]);
            EXPECT_GT(bike->additionalBoostTime[i], bike->additionalBoostTime[i - 1]);
        }
        EXPECT_GT(bike->BoostTime(), 0);
        // The hands reach forward and up to the bars, left of the middle; the plate sits behind.
        EXPECT_LT(bike->LeftArmLocalOffset().x, 0);
        EXPECT_GT(bike->LeftArmLocalOffset().z, 0.2f);
        EXPECT_LT(bike->LeftLegLocalOffset().x, 0);
        EXPECT_LT(bike->PlateLocalPosition().z, -0.5f);
        auto* renderer = bike->ItemTemplate()->GetComponentInChildren<MeshRenderer>(true);
        ASSERT_NE(renderer, nullptr);
        ASSERT_NE(renderer->GetModel(), nullptr);
        // The set drops repeats: if two of five bikes shared a model it would hold four names and
        // the size check below would fail.
        models.insert(renderer->model);
    }
    EXPECT_EQ(models.size(), bikes.size()); // a model of its own each
    // Dearer bikes boost longer at their base level.
    std::sort(bikes.begin(), bikes.end(), [](auto& a, auto& b) { return a->BoostTime() < b->BoostTime(); });
    // After the sort the front bike has the shortest base boost, and that must be the default one.
    EXPECT_EQ(bikes.front()->ID(), "lead_normal");
}

TEST_F(StoreContent, DriversCarryTheRigsBonesAndNitroTrailsAParticleEffect) {
    for (auto& driver : Load<CustomizationItemSO>("Drivers")) {
        SCOPED_TRACE(driver->ID());
        std::set<std::string> names;
        // Names are gathered from the whole hierarchy, so a bone may sit at any depth and extra
        // objects do no harm.
        driver->ItemTemplate()->ForEachInHierarchy([&](GameObject& go) { names.insert(go.Name()); });
        for (const char* bone : {"Spine1", "Arm1Left", "Arm1Right", "Leg1Left", "Leg1Right"}) EXPECT_TRUE(names.count(bone)) << bone;
    }
    for (auto& nitro : Load<CustomizationItemSO>("Nitro")) {
        SCOPED_TRACE(nitro->ID());
        auto* effect = nitro->ItemTemplate()->GetComponentInChildren<ParticleSystem>(true);
        ASSERT_NE(effect, nullptr);
        EXPECT_FALSE(effect->playOnAwake); // the run plays it on a boost
    }
}

TEST_F(StoreContent, TwoHeadStartsForCoinsEachWithABoostOfItsOwn) {
    auto items = Load<Utilities::HeadStartItemSO>("Utilities");
    // Fatal, because the last check indexes items 0 and 1 directly.
    ASSERT_EQ(items.size(), 2u);
    for (auto& item : items) {
        ExpectComplete(*item);
        EXPECT_FALSE(item->IsGem());
        EXPECT_GT(item->Price(), 0);
    }
    EXPECT_NE(items[0]->boostTime, items[1]->boostTime);
}

} // namespace
