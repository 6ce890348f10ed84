// The shipped power-up content: each prefab the gameplay scene builds for the power-ups loads
// without a warning and carries what the wiring looks for; the mystery box's prize table adds up
// to 1, holds the nothing prize, and every prize has an icon.
#include <gtest/gtest.h>

#include <set>

#include "game/bonus_run/activate_flying.h"
#include "game/bonus_run/bonus_run_trigger.h"
#include "game/mystery_box/mystery_box.h"
#include "game/power_ups/magnet/coin_detector.h"
#include "game/power_ups/missile/rocket_propel.h"
#include "game/vfx/impact_effect.h"
#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "scenes/install/power_ups.h"
#include "scenes/scenes.h"
#include "scenes/shipped_content_world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {

// Builds shipped prefabs into the fixture's scene and reads their components and fields directly.
// Build reports a null result but still returns it, so each test stops on its own assertion before
// it dereferences anything. Both tests then run one frame and finish with the log check, which
// therefore comes after both the building and the first update.
struct PowerUpContent : ShippedContentWorld {
    GameObject* Build(const char* prefab) {
        GameObject* go = Assets::BuildPrefab(prefab, *scene);
        // EXPECT rather than ASSERT, because a fatal gtest assertion returns without a value and
        // so cannot stand in a function that returns a pointer.
        EXPECT_NE(go, nullptr) << prefab;
        return go;
    }
};

} // namespace

TEST_F(PowerUpContent, EachPrefabCarriesWhatTheSceneWiresUp) {
    GameObject* rocket = Build(Scenes::kRocketPrefab);
    GameObject* detector = Build(Scenes::kCoinDetectorPrefab);
    GameObject* bubble = Build(Scenes::kShieldBubblePrefab);
    GameObject* trigger = Build(Scenes::kBonusRunTriggerPrefab);
    ASSERT_TRUE(rocket && detector && bubble && trigger);
    EXPECT_NE(rocket->GetComponent<PowerUps::Missile::RocketPropel>(), nullptr);
    EXPECT_NE(rocket->GetComponent<Collider>(), nullptr);
    EXPECT_NE(detector->GetComponent<PowerUps::Magnet::CoinDetector>(), nullptr);
    auto* volume = detector->GetComponent<Collider>();
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->IsTrigger()) << "the magnet's volume only detects";
    EXPECT_NE(trigger->GetComponent<BonusRun::BonusRunTrigger>(), nullptr);
    EXPECT_NE(trigger->GetComponentInChildren<Vfx::ImpactEffect>(true), nullptr);
    world.Frame(1.0f / 60);
    ExpectQuietLog();
}

TEST_F(PowerUpContent, PrizeTableAddsUpToOneWithTheNothingPrizeAndAnIconForEach) {
    GameObject* panel = Build(Scenes::kMysteryBoxPanelPrefab);
    ASSERT_NE(panel, nullptr);
    auto* box = panel->GetComponent<Mystery::MysteryBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->CheckWeights());
    ASSERT_NE(box->nothingItemSO, nullptr);
    std::set<const Mystery::MysteryItemSO*> prizes;
    bool hasNothing = false;
    for (const auto& row : box->items) {
        ASSERT_NE(row.item, nullptr);
        // A correct sum alone would let a bad row through: weights of 1.2 and -0.2 also add up to
        // 1.
        EXPECT_GT(row.weight, 0.0f) << row.item->ItemName();
        EXPECT_NE(row.item->ItemSprite(), nullptr) << row.item->ItemName() << " has no icon";
        // insert reports false for a pointer the set already holds, so a duplicate here means the
        // same item object in two rows, not two items with equal names.
        EXPECT_TRUE(prizes.insert(row.item.get()).second) << row.item->ItemName() << " is listed twice";
        hasNothing = hasNothing || row.item == box->nothingItemSO;
    }
    EXPECT_TRUE(hasNothing);
    // The set counts distinct items and the nothing prize is one of them, so 5 means at least four
    // other prizes.
    EXPECT_GE(prizes.size(), 5u) << "coins and gems of a few sizes, and nothing";
    world.Frame(1.0f / 60);
    ExpectQuietLog();
}
