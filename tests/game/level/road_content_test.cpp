// The shipped road content: every level piece, obstacle model, roadside row and pickup loads
// without a warning and is laid out so that a rider can always get through.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/coin/coin_behavior.h"
#include "game/level/infinite_spawner/infinite_object_spawner.h"
#include "game/level/infinite_spawner/infinite_object_spawner_bound.h"
#include "game/level/level_data.h"
#include "game/level/one_way.h"
#include "game/level/racing_boy_spawner.h"
#include "game/level/traffic_spawner.h"
#include "game/movement/kart_controller.h"
#include "game/obstacle/racing_boy/flashing.h"
#include "game/obstacle/racing_boy/racing_boy_behavior.h"
#include "game/level/obstacle_type.h"
#include "game/power_ups/power_up_trigger.h"
#include "level_test_support.h"
#include "platform/layers.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh_renderer.h"
#include "scenes/install/road.h"

using namespace Tolvan;
using namespace Tolvan::Platform;
using Tolvan::Level::LevelData;
using Tolvan::Level::ObstacleType;

namespace {

// The x of the three lane centres. Slots are compared with these for exact equality, so content
// has to use precisely these values.
constexpr float kLanes[] = {-3.0f, 0.0f, 3.0f};
constexpr float kRiderHalfWidth = 0.5f; // the bike and rider, with a little room
constexpr float kCoinHalfSize = 0.5f;

// The ground an obstacle takes up, seen from above: its centre and its full size, with the sides
// along the axes. A turned slot is not allowed for.
struct Footprint {
    ObstacleType kind;
    float x, z;
    glm::vec3 size;
    // The margin widens the box on every side, and a point exactly on the edge is outside. An
    // obstacle 2.5 wide at x 3 with a margin of 1 covers x between 0.75 and 5.25.
    bool Covers(float px, float pz, float margin) const {
        return std::abs(px - x) < size.x / 2 + margin && std::abs(pz - z) < size.z / 2 + margin;
    }
};

// Works on the game's own assets instead of entries made in the test, so a failure here usually
// means that a content file has to change. Messages therefore name the address of the prefab
// concerned.
class ShippedRoad : public LevelTest::RoadWorld {
protected:
    ShippedRoad() : RoadWorld(true) {}
    // The base set-up scans the assets folder first. The scene must be active before a test builds
    // anything, because prefabs are built into the active scene and that pointer is followed
    // without a check.
    void SetUp() override {
        RoadWorld::SetUp();
        world.SetActiveScene(world.CreateScene("gameplay", "scenes/gameplay"));
        Install();
    }

    // Keeps only the prefabs among the entries with a label. The result can be empty, and a loop
    // over an empty list checks nothing, which is why tests also ask for a minimum number of
    // addresses or count what they visited.
    static std::vector<std::string> Addresses(const std::string& label) {
        std::vector<std::string> out;
        for (const AssetEntry* e : AssetRegistry::Get().FindByLabel(label))
            if (e->type == "prefab") out.push_back(e->address);
        return out;
    }
    // Builds a prefab and checks that its content gave no warning or error.
    GameObject* Build(const std::string& address) {
        // The capture opens just before the build, so the lines it holds belong to this prefab
        // alone.
        LogCapture log;
        GameObject* obj = Assets::BuildPrefab(address, *world.ActiveScene());
        for (const LogLine& line : log.Lines()) {
            if (line.level >= LogLevel::Warning) ADD_FAILURE() << address << ": " << line.text;
        }
        // This can be null, and a warning above does not stop the test, so callers check the
        // pointer before they use it.
        return obj;
    }
    // Level pieces filled at run time by a traffic spawner have their own checks.
    static bool IsTrafficPiece(const GameObject& root) {
        // The cast also accepts types derived from the traffic spawner, such as the rival-rider
        // spawner, so both sorts of piece are recognised.
        for (const auto& c : root.Components())
            if (dynamic_cast<const Level::TrafficSpawner*>(c.get())) return true;
        return false;
    }
    // The largest collider of each kind among the shipped models.
    std::map<ObstacleType, glm::vec3> KindSizes() {
        // Takes the largest value on each axis separately, starting from zero: boxes of 2.5 x 3 x
        // 9 and 2.6 x 2.8 x 8 give 2.6 x 3 x 9. A kind without any box collider gets no entry, so
        // a caller that looks kinds up with at() needs all three present.
        std::map<ObstacleType, glm::vec3> sizes;
        for (auto [label, kind] : {std::pair{Scenes::kBigObstacleLabel, ObstacleType::Big},
                                   std::pair{Scenes::kMediumObstacleLabel, ObstacleType::Medium},
                                   std::pair{Scenes::kBikeObstacleLabel, ObstacleType::Bike}})
            for (const std::string& a : Addresses(label))
                if (GameObject* m = Assets::BuildPrefab(a, *world.ActiveScene()))
                    if (auto* box = m->GetComponent<BoxCollider>()) sizes[kind] = glm::max(sizes[kind], box->Size());
        return sizes;
    }
    // The rider far behind the road (only its top speed is read) and the shipped obstacle models,
    // loaded; null when the models did not load.
    Movement::KartController* RiderAndModels() {
        // The rider is put together while inactive, with the controller switched off before the
        // object comes alive, so it holds a top speed without driving.
        GameObject* rider = GameObject::Create("Player", world);
        rider->SetActive(false);
        auto* kart = rider->AddComponent<Movement::KartController>();
        kart->SetEnabled(false);
        rider->transform().SetPosition({0, 0, -5000});
        rider->SetActive(true);
        // The labels have to be set before activation, since that is what starts the load.
        GameObject* poolObject = GameObject::Create("ObstacleModelPool", world);
        poolObject->SetActive(false);
        auto* models = poolObject->AddComponent<Level::ObstacleModelPool>();
        models->bigObstacleLabelReference = Scenes::kBigObstacleLabel;
        models->mediumObstacleLabelReference = Scenes::kMediumObstacleLabel;
        models->bikeObstacleLabelReference = Scenes::kBikeObstacleLabel;
        poolObject->SetActive(true);
        Frames(2);
        // All three kinds must have loaded. A null result tells the caller to stop, because the
        // traffic pieces take their vehicles from these models.
        return models->LoadedCount() == 3 ? kart : nullptr;
    }
    // Models a renderer uses, with a check that each builds without complaint.
    void ExpectModelsFound(GameObject& root, const std::string& where) {
        std::vector<MeshRenderer*> renderers;
        root.GetComponentsInChildren(renderers, true);
        for (MeshRenderer* r : renderers) {
            // A fresh capture for each renderer ties a message to one model. This is stricter than
            // Build(): a line of any level fails, not just warnings.
            LogCapture log;
            const Model* m = r->GetModel();
            EXPECT_NE(m, nullptr) << where << ": model " << r->model;
            EXPECT_EQ(log.Lines().size(), 0u) << where << ": model " << r->model;
            if (m) {
                EXPECT_GT(m->TriangleCount(), 0u) << where << ": model " << r->model;
            }
        }
    }
};

} // namespace

TEST_F(ShippedRoad, ObstacleModelsOfEveryKindCarryTheirTagAndTheKindsCollider) {
    const std::pair<const char*, ObstacleType> kinds[] = {{Scenes::kBigObstacleLabel, ObstacleType::Big},
                                                          {Scenes::kMediumObstacleLabel, ObstacleType::Medium},
                                                          {Scenes::kBikeObstacleLabel, ObstacleType::Bike}};
    // Runs parallel to the kinds above: at least 3 big, 3 medium and 2 bike models. A new kind
    // needs an entry in both arrays and a higher loop bound.
    const size_t minimum[] = {3, 3, 2};
    std::vector<std::string> names;
    for (size_t k = 0; k < 3; ++k) {
        const auto [label, kind] = kinds[k];
        const auto addresses = Addresses(label);
        EXPECT_GE(addresses.size(), minimum[k]) << label;
        // Sizes are collected as text in a set, so equal ones fall together. Exactly one entry at
        // the end means that all models of the kind share a size, which matters because the pool
        // reports one size for a whole kind.
        std::set<std::string> sizes;
        for (const std::string& a : addresses) {
            GameObject* m = Build(a);
            ASSERT_NE(m, nullptr) << a;
            names.push_back(m->Name());
            EXPECT_EQ(m->Tag(), Level::ObstacleTag(kind)) << a;
            EXPECT_EQ(m->Layer(), Layers::NameToLayer("Obstacle")) << a;
            auto* box = m->GetComponent<BoxCollider>();
            ASSERT_NE(box, nullptr) << a << ": a box collider on the root";
            EXPECT_FALSE(box->IsTrigger()) << a;
            sizes.insert(fmt::format("{} {} {}", box->Size().x, box->Size().y, box->Size().z));
            // A box 3 high must have its centre at y 1.5, which puts its underside on the road at
            // y 0.
            EXPECT_NEAR(box->Center().y, box->Size().y / 2, 1e-4f) << a << ": standing on the road";
            ExpectModelsFound(*m, a);
            // The model fits its collider, so what the rider sees is what stops the rider.
            if (auto* r = m->GetComponent<MeshRenderer>(); r && r->GetModel()) {
                // The model may stand out of its collider by at most 0.05 on each side. With a box
                // 2.5 wide centred on x 0, its drawn shape may reach from -1.30 to 1.30.
                const Bounds b = r->GetModel()->bounds;
                for (int axis = 0; axis < 3; ++axis) {
                    EXPECT_LE(b.Max()[axis], box->Center()[axis] + box->Size()[axis] / 2 + 0.05f) << a << " axis " << axis;
                    EXPECT_GE(b.Min()[axis], box->Center()[axis] - box->Size()[axis] / 2 - 0.05f) << a << " axis " << axis;
                }
            }
        }
        EXPECT_EQ(sizes.size(), 1u) << label << ": every model of a kind has the kind's size";
    }
    // Pools tell their copies apart by name: no model's name may be part of another's.
    for (const std::string& a : names)
        for (const std::string& b : names) {
            // The double loop also pairs each name with itself, which is skipped. Every other pair
            // comes up in both orders, so "Van" and "Van Long" are caught whichever is listed
            // first.
            if (a != b) {
                EXPECT_EQ(b.find(a), std::string::npos) << a << " is part of " << b;
            }
        }
}

TEST_F(ShippedRoad, EveryLevelPieceLoadsWithRoadRailsAndAnEndAtItsLength) {
    auto levels = Addresses(Scenes::kLevelLabel);
    EXPECT_GE(levels.size(), 6u);
    // These two pieces are fetched by their own addresses, so they are added by hand to get the
    // same checks as the labelled ones.
    levels.push_back(Scenes::kMysteryBoxLevel);
    levels.push_back(Scenes::kOpeningLevel);
    for (const std::string& address : levels) {
        GameObject* root = Build(address);
        ASSERT_NE(root, nullptr) << address;
        auto* level = root->GetComponent<LevelData>();
        ASSERT_NE(level, nullptr) << address;
        ASSERT_NE(level->endPos, nullptr) << address;
        // Traffic pieces take their length from the rider's top speed once they are active, so the
        // fixed limits and the tile count below do not apply to them. They still need the level
        // data and the end point checked above.
        if (IsTrafficPiece(*root)) continue;
        const float length = level->Length();
        EXPECT_GE(length, 120.0f) << address;
        EXPECT_LE(length, 300.0f) << address;
        ExpectModelsFound(*root, address);
        // Road tiles of 30 cover the piece from 0 to its end. They are only seen: the road is ridden
        // on the road builder's one surface between its rails, and a collider of a tile's own would
        // make a seam to catch on.
        Transform* road = root->transform().Find("Road");
        ASSERT_NE(road, nullptr) << address;
        std::vector<float> starts;
        for (Transform* tile : road->Children()) {
            starts.push_back(tile->LocalPosition().z);
            EXPECT_EQ(tile->gameObject().GetComponentInChildren<Collider>(true), nullptr) << address;
        }
        // Sorting makes the order of the tiles in the file irrelevant.
        std::sort(starts.begin(), starts.end());
        ASSERT_FALSE(starts.empty());
        // Tile number i must start at 30 times i: 0, 30, 60 and so on. A gap, an overlap or a
        // doubled tile shifts a value and fails here.
        for (size_t i = 0; i < starts.size(); ++i) EXPECT_FLOAT_EQ(starts[i], 30.0f * static_cast<float>(i)) << address;
        // The last tile must end where the piece ends. With the length limits above, that means 4
        // tiles for 120 up to 10 for 300.
        EXPECT_FLOAT_EQ(30.0f * static_cast<float>(starts.size()), length) << address;
        EXPECT_FALSE(level->powerUpSpawnPoints.empty()) << address;
    }
}

TEST_F(ShippedRoad, EveryRowOfObstacleSlotsLeavesALaneFreeAndCoinsAndPickupsMissTheObstacles) {
    const auto kindSize = KindSizes();
    // The sizes are looked up with at(), which throws for a kind that is absent.
    ASSERT_EQ(kindSize.size(), 3u);
    for (const std::string& address : Addresses(Scenes::kLevelLabel)) {
        GameObject* root = Build(address);
        ASSERT_NE(root, nullptr);
        if (IsTrafficPiece(*root)) continue;
        auto* level = root->GetComponent<LevelData>();
        const float length = level->Length();
        std::vector<Footprint> slots;
        for (auto [list, kind] : {std::pair{&level->bigObstacleSpawnPoints, ObstacleType::Big},
                                  std::pair{&level->mediumObstacleSpawnPoints, ObstacleType::Medium},
                                  std::pair{&level->bikeSpawnPoints, ObstacleType::Bike}})
            for (GameObject* slot : *list) {
                ASSERT_NE(slot, nullptr) << address;
                const glm::vec3 p = slot->transform().Position();
                // The lane is found by exact comparison, so a slot at 2.99 fails even though it
                // looks right on the road.
                EXPECT_TRUE(std::find(std::begin(kLanes), std::end(kLanes), p.x) != std::end(kLanes))
                    << address << ": slot " << slot->Name() << " on a lane";
                EXPECT_FLOAT_EQ(p.y, 0.0f);
                const glm::vec3 size = kindSize.at(kind);
                // The distance is measured from the obstacle's near edge, not its centre: one 9
                // long needs its slot at z 24.5 or beyond. The far end is treated alike, so
                // obstacles of two such pieces laid in a row are at least 40 apart.
                EXPECT_GE(p.z - size.z / 2, 20.0f) << address << ": " << slot->Name() << " clear of the piece's start";
                EXPECT_LE(p.z + size.z / 2, length - 20.0f) << address << ": " << slot->Name() << " clear of its end";
                slots.push_back({kind, p.x, p.z, size});
            }
        EXPECT_GE(level->bigObstacleSpawnPoints.size(), 1u) << address;
        EXPECT_GE(level->mediumObstacleSpawnPoints.size(), 1u) << address;
        EXPECT_GE(level->bikeSpawnPoints.size(), 1u) << address;
        // Rows: slots whose lengths overlap along the road.
        std::sort(slots.begin(), slots.end(), [](const Footprint& a, const Footprint& b) { return a.z < b.z; });
        // Walks the sorted slots one row at a time: i is the first slot of the row and j ends up
        // one past its last.
        for (size_t i = 0; i < slots.size();) {
            size_t j = i + 1;
            // The row reaches to the far edge of its longest-reaching slot. A slot at z 40 that is
            // 9 long reaches 44.5; one at z 46 that is 4 long begins at 44 and joins the row,
            // which then reaches 48.
            float rowEnd = slots[i].z + slots[i].size.z / 2;
            while (j < slots.size() && slots[j].z - slots[j].size.z / 2 < rowEnd) {
                // The maximum is needed because a short slot that starts later can end before a
                // long one that began earlier. Slots linked through a shared neighbour fall into
                // one row even if they do not overlap each other.
                rowEnd = std::max(rowEnd, slots[j].z + slots[j].size.z / 2);
                ++j;
            }
            bool free = false;
            for (float lane : kLanes) {
                // A lane is blocked when any slot of the row comes within half its width plus the
                // rider's half width. An obstacle 2.5 wide in the lane at 3 blocks out to 1.75
                // from its centre, so the middle lane, 3 away, stays open.
                bool blocked = false;
                for (size_t k = i; k < j; ++k)
                    blocked = blocked || std::abs(lane - slots[k].x) < slots[k].size.x / 2 + kRiderHalfWidth;
                free = free || !blocked;
            }
            EXPECT_TRUE(free) << address << ": the row at z " << slots[i].z << " blocks every lane";
            // The loop header has no step of its own; the next row starts at the first slot that
            // did not join this one.
            i = j;
        }
        // Bonus-run points stand on big slots or on open road.
        EXPECT_FALSE(level->flyingBonusRunSpawnPoints.empty()) << address;
        for (GameObject* point : level->flyingBonusRunSpawnPoints) {
            const auto& big = level->bigObstacleSpawnPoints;
            // A point may be the very object that serves as a big slot. It then lies inside that
            // slot's footprint on purpose and has to skip the check below.
            if (std::find(big.begin(), big.end(), point) != big.end()) continue;
            const glm::vec3 p = point->transform().Position();
            for (const Footprint& f : slots) EXPECT_FALSE(f.Covers(p.x, p.z, 1.0f)) << address << ": " << point->Name();
        }
        for (GameObject* point : level->powerUpSpawnPoints) {
            const glm::vec3 p = point->transform().Position();
            EXPECT_LE(std::abs(p.x), 3.0f) << address << ": " << point->Name() << " on the road";
            for (const Footprint& f : slots) EXPECT_FALSE(f.Covers(p.x, p.z, 1.0f)) << address << ": " << point->Name();
        }
        // Coins.
        EXPECT_GE(level->coinCurves.size(), 2u) << address;
        EXPECT_LE(level->coinCurves.size(), 4u) << address;
        for (auto* curve : level->coinCurves)
            for (const glm::vec2& c : curve->curve.pointsOnCurve) {
                // Curve points are flat: their x runs across the road and their y is the distance
                // along it. That is why the footprint check below gets c.y where it expects z.
                EXPECT_LE(std::abs(c.x), 3.5f) << address << ": coin on the road";
                for (const Footprint& f : slots)
                    EXPECT_FALSE(f.Covers(c.x, c.y, kCoinHalfSize)) << address << ": coin at " << c.x << ", " << c.y;
            }
    }
}

// Coin positions are stored in the content next to the control points they derive from. Anyone who
// moves a control point or changes the spacing must store the positions again, or this test fails.
TEST_F(ShippedRoad, StoredCoinPointsAreThoseOfTheirCurves) {
    auto levels = Addresses(Scenes::kLevelLabel);
    levels.push_back(Scenes::kMysteryBoxLevel);
    levels.push_back(Scenes::kOpeningLevel);
    for (const std::string& address : levels) {
        GameObject* root = Build(address);
        ASSERT_NE(root, nullptr);
        for (auto* curve : root->GetComponent<LevelData>()->coinCurves) {
            ASSERT_NE(curve, nullptr) << address;
            ASSERT_EQ(curve->curve.points.size(), 3u) << address;
            const std::string where = address + ":" + curve->gameObject().Name();
            // The points an editor makes from the control points, as the level stands at the origin.
            const auto expected = curve->curve.GenerateEvenlySpacedPoints(curve->distanceBetweenPoints, 1);
            // The content holds each coin twice: pointsOnCurve as a position in the piece,
            // relativePos as its offset from the curve object. With the object at z 30, a coin at
            // (3, 40) has the offset (3, 10).
            const auto& stored = curve->curve.pointsOnCurve;
            const glm::vec3 origin = curve->transform().Position();
            // What the content should hold, ready to paste into the file.
            std::string points, offsets;
            for (const glm::vec2& p : expected) {
                points += fmt::format("{}[{:.4g}, {:.4g}]", points.empty() ? "" : ", ", p.x, p.y);
                offsets += fmt::format("{}[{:.4g}, {:.4g}]", offsets.empty() ? "" : ", ", p.x - origin.x, p.y - origin.z);
            }
            // Added to the failure messages below, so that the expected lists can be read straight
            // from the test output.
            const std::string fix = "\n  \"pointsOnCurve\": [" + points + "]\n  \"relativePos\": [" + offsets + "]";
            // Both lengths are asserted before the loop, which uses one index for all three lists.
            ASSERT_EQ(stored.size(), expected.size()) << where << fix;
            ASSERT_EQ(curve->relativePos.size(), stored.size()) << where << fix;
            for (size_t i = 0; i < stored.size(); ++i) {
                EXPECT_NEAR(glm::distance(stored[i], expected[i]), 0.0f, 1e-3f) << where << " point " << i << fix;
                // The flat offset takes its second part from the object's z, not its y, because y
                // is height there.
                const glm::vec2 offset = expected[i] - glm::vec2(origin.x, origin.z);
                EXPECT_NEAR(glm::distance(curve->relativePos[i], offset), 0.0f, 1e-3f) << where << " offset " << i << fix;
            }
            EXPECT_GE(stored.size(), 3u) << where;
        }
    }
}

TEST_F(ShippedRoad, RoadsideRowsLineBothSidesWithMeasurableScenery) {
    const auto rows = Addresses(Scenes::kRoadsideRowLabel);
    EXPECT_GE(rows.size(), 2u);
    int flipped = 0, left = 0, right = 0;
    for (const std::string& address : rows) {
        GameObject* row = Build(address);
        ASSERT_NE(row, nullptr) << address;
        Level::InfiniteSpawner::InfiniteObjectSpawner* spawner = nullptr;
        // Rows may carry a type derived from the general spawner, so the components are searched
        // with a cast.
        for (auto& c : row->Components())
            if (auto* s = dynamic_cast<Level::InfiniteSpawner::InfiniteObjectSpawner*>(c.get())) spawner = s;
        ASSERT_NE(spawner, nullptr) << address;
        ASSERT_FALSE(spawner->objectTemplates.empty()) << address;
        flipped += spawner->flip;
        const float x = row->transform().Position().x;
        left += x < -5.6f;
        right += x > 5.6f;
        // A row with positive x must be flipped and any other must not be, so moving a row across
        // the road means changing its flip as well.
        EXPECT_EQ(spawner->flip, x > 0) << address << ": rows on the right face the road the other way";
        EXPECT_GE(std::abs(x), 6.0f) << address << ": beyond the guard rails";
        ExpectModelsFound(*row, address);
        // Rows laid back to back need templates with a length along the road.
        const bool byLength = dynamic_cast<Level::InfiniteSpawner::InfiniteObjectSpawnerBound*>(spawner) != nullptr;
        for (GameObject* t : spawner->objectTemplates) {
            ASSERT_NE(t, nullptr) << address;
            // Only rows laid by length go on to be measured; for other rows a template just has to
            // exist.
            if (!byLength) continue;
            std::vector<MeshRenderer*> renderers;
            t->GetComponentsInChildren(renderers, true);
            // Starts as a box of no size at the template's position and grows around each
            // renderer. A template without renderers stays at length 0 and fails, since its row
            // could not advance by it.
            Bounds box(t->transform().Position(), glm::vec3(0));
            for (MeshRenderer* r : renderers) box.Encapsulate(r->GetBounds());
            EXPECT_GT(box.Size().z, 0.5f) << address << ": " << t->Name();
        }
    }
    EXPECT_GE(flipped, 1);
    EXPECT_GE(left, 1);
    EXPECT_GE(right, 1);
}

TEST_F(ShippedRoad, TheCoinAndThePickupsOfTheThreeKindsAreTriggers) {
    GameObject* coin = Build(Scenes::kCoinPrefab);
    ASSERT_NE(coin, nullptr);
    EXPECT_EQ(coin->Tag(), "Coin");
    ASSERT_NE(coin->GetComponent<BoxCollider>(), nullptr);
    // A trigger reports contact without pushing back, so the rider passes through a coin instead
    // of bumping into it. The pickups below must be triggers for the same reason.
    EXPECT_TRUE(coin->GetComponent<BoxCollider>()->IsTrigger());
    EXPECT_NE(coin->GetComponent<Coin::CoinBehavior>(), nullptr);
    ExpectModelsFound(*coin, Scenes::kCoinPrefab);
    for (const char* address : {"levels/pickups/coin_magnet", "levels/pickups/shield", "levels/pickups/missile"}) {
        GameObject* pickup = Build(address);
        ASSERT_NE(pickup, nullptr) << address;
        EXPECT_NE(pickup->GetComponent<PowerUps::PowerUpTrigger>(), nullptr) << address;
        auto* box = pickup->GetComponent<BoxCollider>();
        ASSERT_NE(box, nullptr) << address;
        EXPECT_TRUE(box->IsTrigger()) << address;
        ExpectModelsFound(*pickup, address);
    }
}

namespace {

// The unrotated boxes and planes of a model's content, as (min, max) corners, with their colours.
struct Part {
    glm::vec3 min, max;
    std::string color;
    bool plane = false; // only its top face is drawn
};
std::vector<Part> BoxParts(const nlohmann::ordered_json& model) {
    std::vector<Part> out;
    // A model without a parts list yields no parts. Each box or plane that is listed must have a
    // position and a size of three numbers, which are read without a default.
    for (const auto& p : model.value("parts", nlohmann::ordered_json::array())) {
        const std::string shape = p.value("shape", "box");
        if (shape != "box" && shape != "plane") continue; // a plane: a box of no height
        // Turned parts are left out because a pair of corners along the axes cannot describe them.
        // A rotation written out as all zeros still counts as unturned.
        if (p.contains("rotation") && p["rotation"] != nlohmann::ordered_json::array({0, 0, 0})) continue;
        const glm::vec3 c(p["position"][0].get<float>(), p["position"][1].get<float>(), p["position"][2].get<float>());
        glm::vec3 s(p["size"][0].get<float>(), p["size"][1].get<float>(), p["size"][2].get<float>());
        // With no height, the plane's lowest and highest y are equal, so its single face sits at
        // its position.
        if (shape == "plane") s.y = 0;
        out.push_back({c - s / 2.0f, c + s / 2.0f, p.value("color", ""), shape == "plane"});
    }
    return out;
}

} // namespace

TEST_F(ShippedRoad, EveryLineTheBikeCanRideCanBeBlockedAndTheRailLinesHeadOn) {
    // Where the bike can ride: between the inner faces of the guard rails, less its half width.
    GameObject* surface = Scenes::AddRoadSurface(*world.ActiveScene());
    Frames(1);
    // Starts above any distance the rays can measure. The nearer of the two rails then decides how
    // far the bike can go.
    float inner = 1e9f;
    for (float side : {-1.0f, 1.0f}) {
        RaycastHit hit;
        // The ray leaves the middle of the road at height 0.5 towards one side. The mask limits it
        // to walls, so nothing else standing on the road can be mistaken for a rail.
        ASSERT_TRUE(Physics::Raycast({0, 0.5f, 40}, {side, 0, 0}, hit, 20, Layers::GetMask("Wall")));
        inner = std::min(inner, std::abs(hit.point.x));
    }
    EXPECT_NEAR(inner, Scenes::kRailInnerX, 1e-3f);
    EXPECT_NE(surface->transform().Find("RailLeft"), nullptr);
    constexpr float kBikeHalfWidth = 0.3f; // the rider's box is 0.6 wide
    // The furthest x the bike's centre can reach, with its side touching the rail.
    const float edge = inner - kBikeHalfWidth;
    const auto sizes = KindSizes();
    // Every line meets some obstacle kind in some lane.
    for (float x = -edge; x <= edge + 1e-4f; x += 0.05f) {
        bool blocked = false;
        // A line is blocked when the bike overlaps an obstacle by more than 0.05, so a bare graze
        // does not count. An obstacle 1.5 wide blocks lines up to 0.75 + 0.3 - 0.05 = 1.0 from its
        // lane.
        for (const auto& [kind, size] : sizes)
            for (float lane : kLanes) blocked = blocked || std::abs(x - lane) < size.x / 2 + kBikeHalfWidth - 0.05f;
        EXPECT_TRUE(blocked) << "nothing can stand in the line x = " << x;
    }
    // Pressed against a rail, the whole bike is behind a big or a medium obstacle in the outer lane.
    for (ObstacleType kind : {ObstacleType::Big, ObstacleType::Medium})
        EXPECT_GE(3.0f + sizes.at(kind).x / 2, inner) << Level::ObstacleTag(kind) << " leaves room beside it";
}

TEST_F(ShippedRoad, TheRoadTileLeavesNoGapBetweenRoadShoulderAndGrass) {
    const AssetEntry* e = AssetRegistry::Get().Find("models/road_tile");
    ASSERT_NE(e, nullptr);
    // The ground parts seen from above, across the tile.
    std::vector<std::pair<float, float>> spans;
    // Picks parts whose top lies between -0.2 and 0.05 and that run the full 30 of the tile, give
    // or take 0.1. Shorter or higher parts are left out because they cannot close a gap in the
    // ground.
    for (const Part& p : BoxParts(e->data))
        if (p.max.y <= 0.05f && p.max.y >= -0.2f && p.max.z - p.min.z >= 29.9f) spans.emplace_back(p.min.x, p.max.x);
    std::sort(spans.begin(), spans.end());
    ASSERT_FALSE(spans.empty());
    // Sweeps from left to right and remembers how far the ground is covered. After a span that
    // ends at 5, the next must start at 5 or before; one starting at 5.1 is reported as a gap.
    float reached = spans.front().first;
    for (const auto& [from, to] : spans) {
        EXPECT_LE(from, reached + 1e-4f) << "a gap from x = " << reached << " to " << from;
        // A wide span can enclose a narrower one that starts later, so the covered edge must not
        // move back.
        reached = std::max(reached, to);
    }
    EXPECT_LE(spans.front().first, -20.0f);
    EXPECT_GE(reached, 20.0f);
}

// Two faces of different colours in the same plane flicker as they compete to be drawn. Each pair
// of parts is compared axis by axis, and the cases in which the shared face cannot be seen are
// skipped.
TEST_F(ShippedRoad, NoTwoPartsOfAModelShareAVisibleFace) {
    std::vector<std::string> models;
    for (const char* label : {Scenes::kBigObstacleLabel, Scenes::kMediumObstacleLabel, Scenes::kBikeObstacleLabel})
        for (const std::string& a : Addresses(label)) {
            GameObject* m = Build(a);
            std::vector<MeshRenderer*> renderers;
            m->GetComponentsInChildren(renderers, true);
            for (MeshRenderer* r : renderers) models.push_back(r->model);
        }
    models.push_back("models/road_tile");
    for (const std::string& address : models) {
        const AssetEntry* e = AssetRegistry::Get().Find(address);
        ASSERT_NE(e, nullptr) << address;
        const auto parts = BoxParts(e->data);
        // The corners of the whole model, begun inside out so that the first part sets them. They
        // tell which faces lie on the ground or at the ends of the tile.
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const Part& p : parts) {
            lo = glm::min(lo, p.min);
            hi = glm::max(hi, p.max);
        }
        const bool tile = address == "models/road_tile"; // its ends meet the next tile's
        for (size_t a = 0; a < parts.size(); ++a)
            for (size_t b = a + 1; b < parts.size(); ++b) {
                // Equal colours in one plane look the same whichever is drawn.
                if (parts[a].color == parts[b].color) continue;
                for (int axis = 0; axis < 3; ++axis) {
                    // Two faces across an axis can cover each other only if the parts overlap on
                    // both other axes. The overlap must exceed 0.0001, so parts that merely touch
                    // along an edge do not count.
                    bool overlap = true;
                    for (int o = 0; o < 3; ++o)
                        if (o != axis)
                            overlap = overlap && std::min(parts[a].max[o], parts[b].max[o]) -
                                                         std::max(parts[a].min[o], parts[b].min[o]) > 1e-4f;
                    if (!overlap) continue;
                    // Side 0 compares the lower faces of both parts and side 1 the upper ones, so
                    // only faces that look the same way are matched. Where one part stands on
                    // another, a lower face meets an upper one, which is hidden and not reported.
                    for (int side = 0; side < 2; ++side) {
                        // A plane has only its top face, so a pair that includes one matters just
                        // on the y axis and on the upper side.
                        if ((parts[a].plane || parts[b].plane) && (axis != 1 || side == 0)) continue; // a face it has not
                        const float fa = side ? parts[a].max[axis] : parts[a].min[axis];
                        const float fb = side ? parts[b].max[axis] : parts[b].min[axis];
                        if (std::abs(fa - fb) > 1e-4f) continue;
                        // Undersides at the model's lowest point rest on the road and are not
                        // seen.
                        if (axis == 1 && side == 0 && std::abs(fa - lo.y) < 1e-4f) continue; // on the ground
                        if (tile && axis == 2 && (std::abs(fa - lo.z) < 1e-4f || std::abs(fa - hi.z) < 1e-4f)) continue;
                        ADD_FAILURE() << address << ": parts " << a << " and " << b << " share a face on axis " << axis
                                      << " at " << fa;
                    }
                }
            }
    }
}

TEST_F(ShippedRoad, TrafficPiecesFollowTheTopSpeedAndFillTheirStretchedRoadWithTrafficAndRivals) {
    Movement::KartController* kart = RiderAndModels();
    ASSERT_NE(kart, nullptr);

    int pieces = 0, rivalPieces = 0;
    for (const std::string& address : Addresses(Scenes::kLevelLabel)) {
        GameObject* templ = Build(address);
        if (!IsTrafficPiece(*templ)) continue;
        ++pieces;
        // One capture spans both speeds, so a warning from copying, filling or emptying the piece
        // is found at the end.
        LogCapture log;
        // The same copy is used at both speeds. The second pass therefore also shows that a piece
        // that has been used before is stretched and filled anew.
        GameObject* piece = Instantiate(*templ);
        auto* level = piece->GetComponent<LevelData>();
        Level::TrafficSpawner* traffic = nullptr;
        for (auto& c : piece->Components())
            if (auto* t = dynamic_cast<Level::TrafficSpawner*>(c.get())) traffic = t;
        for (float top : {25.0f, 45.0f}) {
            SCOPED_TRACE(address + " at top speed " + std::to_string(top));
            // The speed is set before activation because the piece is laid out from it: 25 gives a
            // length of 375 and 45 gives 675.
            kart->maxSpeed = top;
            piece->SetActive(true);
            Frames(60); // rival riders come over a few frames
            EXPECT_FLOAT_EQ(level->Length(), top * 15.0f);
            // The road's tiles cover the piece from 0 to its end, with nothing beyond.
            Transform* road = piece->transform().Find("Road");
            ASSERT_NE(road, nullptr);
            float covered = 0;
            for (Transform* tile : road->Children()) {
                // Tiles the current length does not need are switched off, not removed, so they
                // are left out of the sum.
                if (!tile->gameObject().ActiveSelf()) continue;
                EXPECT_NEAR(tile->LocalPosition().z, covered, 1e-3f);
                // A tile covers 30 times its scale along the road. A length of 375 equals 12.5
                // unscaled tiles, so it cannot be covered without scaling.
                covered += 30.0f * tile->LocalScale().z;
            }
            EXPECT_NEAR(covered, level->Length(), 1e-3f);
            // Traffic in the lanes, each with its model and a row of coins near it.
            EXPECT_GE(traffic->ActiveMovingObstacles().size(), static_cast<size_t>(top * 15.0f / 80.0f));
            EXPECT_EQ(traffic->ActiveObstacleModels().size(), traffic->ActiveMovingObstacles().size());
            EXPECT_FALSE(level->coinCurves.empty());
            for (GameObject* o : traffic->ActiveMovingObstacles()) {
                EXPECT_TRUE(o->ActiveInHierarchy());
                // The model is expected as the second child of the vehicle and under this name, so
                // the order of the children is part of what is checked.
                EXPECT_EQ(o->transform().GetChild(1)->gameObject().Name(), "Obstacle");
            }
            if (auto* rivals = dynamic_cast<Level::RacingBoySpawner*>(traffic)) {
                // Counted once per speed, so a single rival-rider piece already gives 2.
                ++rivalPieces;
                EXPECT_GE(rivals->ActiveRacingBoys().size(), 4u);
                for (GameObject* r : rivals->ActiveRacingBoys()) {
                    auto* b = r->GetComponent<Obstacle::RacingBoy::RacingBoyBehavior>();
                    ASSERT_NE(b, nullptr);
                    ASSERT_NE(b->bike, nullptr);
                    EXPECT_FALSE(b->bike->ActiveSelf()) << "hidden while waiting";
                    EXPECT_EQ(b->bike->Tag(), "RacingBoy");
                    EXPECT_EQ(b->bike->Layer(), Layers::NameToLayer("Enemy"));
                    ASSERT_NE(b->flashing, nullptr);
                    EXPECT_EQ(b->flashing->Alpha(), 0.0f) << "the warning is dark until the ambush";
                }
            }
            // Switching the piece off ends this use, so that the next activation lays it out for
            // the other speed.
            piece->SetActive(false);
        }
        for (const LogLine& line : log.Lines())
            if (line.level >= LogLevel::Warning) ADD_FAILURE() << address << ": " << line.text;
    }
    EXPECT_GE(pieces, 2);
    EXPECT_GE(rivalPieces, 2) << "the rival-rider piece at both speeds";
}

TEST_F(ShippedRoad, TheOpeningPieceIsAClearStretchOutsideTheRotation) {
    const auto levels = Addresses(Scenes::kLevelLabel);
    EXPECT_EQ(std::count(levels.begin(), levels.end(), std::string(Scenes::kOpeningLevel)), 0) << "laid once, not drawn";
    GameObject* root = Build(Scenes::kOpeningLevel);
    ASSERT_NE(root, nullptr);
    auto* level = root->GetComponent<LevelData>();
    ASSERT_NE(level, nullptr);
    ASSERT_NE(level->endPos, nullptr);
    EXPECT_GE(level->Length(), 150.0f) << "six seconds at the starting speed";
    EXPECT_TRUE(level->bigObstacleSpawnPoints.empty() && level->mediumObstacleSpawnPoints.empty() &&
                level->bikeSpawnPoints.empty() && level->flyingBonusRunSpawnPoints.empty())
        << "no slot for anything that kills";
    // The layers of everything that ends a run. The walk below visits the whole hierarchy, so a
    // hazard nested deep in the piece is found as well.
    const LayerMask killing = Layers::GetMask("Obstacle", "Traffic", "Enemy");
    root->ForEachInHierarchy([&](GameObject& go) {
        EXPECT_FALSE(Layers::Bit(go.Layer()) & killing) << go.Name();
        for (auto& c : go.Components()) EXPECT_EQ(dynamic_cast<Level::TrafficSpawner*>(c.get()), nullptr) << go.Name();
    });
}

// Difficulty climbs over a run: pieces whose hazards move (traffic that pulls across, rival riders
// that ambush from behind) wait for a stretch of road before them, while every plain piece may come
// at once, so a run always has something to lay after its opening.
TEST_F(ShippedRoad, PiecesWithMovingHazardsWaitForAStretchOfRoadAndPlainPiecesDoNot) {
    struct Kind {
        const char* name;
        float leastWait;
        // Counts the pieces met of this kind, so the test can fail when the content has none and
        // the rule went unchecked.
        int seen = 0;
    };
    Kind rivals{"rival riders", 1000.0f}, crossing{"crossing traffic", 500.0f};
    int plain = 0;
    for (const std::string& address : Addresses(Scenes::kLevelLabel)) {
        GameObject* root = Build(address);
        ASSERT_NE(root, nullptr) << address;
        auto* level = root->GetComponent<LevelData>();
        ASSERT_NE(level, nullptr) << address;
        // The rival-rider test comes first, so a piece with both components must meet the longer
        // wait of 1000. Traffic that is neither counts as plain and must have no wait.
        Kind* kind = root->GetComponent<Level::RacingBoySpawner>() ? &rivals
                     : root->GetComponent<Level::OneWay>()          ? &crossing
                                                                    : nullptr;
        if (!kind) {
            EXPECT_EQ(level->minRoadBefore, 0.0f) << address << ": a plain piece may come right after the opening";
            ++plain;
            continue;
        }
        ++kind->seen;
        EXPECT_GE(level->minRoadBefore, kind->leastWait) << address << ": " << kind->name << " come only later in a run";
    }
    // These minimums make sure each branch above really ran, and that enough pieces without a wait
    // exist to follow the opening.
    EXPECT_GE(rivals.seen, 1);
    EXPECT_GE(crossing.seen, 1);
    EXPECT_GE(plain, 3);
}

// One ambush at a time: along a rival-rider piece the rivals lie so far apart that, at any cruising
// speed of the ramp, the rider reaches the next one only after the one before has flashed its whole
// warning and launched. Two warnings at once could lock every lane the rider can reach.
TEST_F(ShippedRoad, RivalRidersLieFarEnoughApartThatTheirAmbushesNeverOverlap) {
    using Obstacle::RacingBoy::Flashing;
    Movement::KartController* kart = RiderAndModels();
    ASSERT_NE(kart, nullptr);
    // How long one warning lasts: its steady time plus the flicker steps, of which there are three
    // more than the loop constant. The next line pins the sum at 2.8 s, so a change to these
    // constants shows up here before the spacing is judged.
    const float flash = Flashing::DURATION + Flashing::FLICKERING_DURATION * static_cast<float>(Flashing::FLICKERING_LOOP + 3);
    ASSERT_FLOAT_EQ(flash, 2.8f);
    int checked = 0;
    for (const std::string& address : Addresses(Scenes::kLevelLabel)) {
        GameObject* templ = Build(address);
        if (!templ->GetComponent<Level::RacingBoySpawner>()) continue;
        GameObject* piece = Instantiate(*templ);
        auto* rivals = piece->GetComponent<Level::RacingBoySpawner>();
        // The ramp's cruising speeds, from the start of a run to its top.
        for (float top : {24.0f, 38.0f, 52.0f}) {
            SCOPED_TRACE(address + " at top speed " + std::to_string(top));
            kart->maxSpeed = top;
            // At top speeds of 24, 38 and 52, a warning of 2.8 s calls for gaps of at least 67.2,
            // 106.4 and 145.6.
            for (int use = 0; use < 5; ++use) { // the gaps are random: several uses of the piece
                piece->SetActive(true);
                // Rivals arrive over several frames, so 1.5 s pass before their places are read.
                Frames(90);
                std::vector<float> zs;
                for (GameObject* r : rivals->ActiveRacingBoys()) zs.push_back(r->transform().LocalPosition().z);
                std::sort(zs.begin(), zs.end());
                // Two rivals are needed for there to be a gap at all; with fewer the loop below
                // would check nothing.
                ASSERT_GE(zs.size(), 2u);
                // Dividing the gap by the speed gives the rider's travel time between two rivals.
                // Sorting has put neighbours side by side, so checking each pair covers the
                // closest ones.
                for (size_t i = 1; i < zs.size(); ++i) EXPECT_GE((zs[i] - zs[i - 1]) / top, flash) << "rivals " << i << " and " << i + 1;
                piece->SetActive(false);
                ++checked;
            }
        }
    }
    // Fails when no rival-rider piece was found, since the loop would then have passed without
    // testing any gap.
    EXPECT_GT(checked, 0);
}
