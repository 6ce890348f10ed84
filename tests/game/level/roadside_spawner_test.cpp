// Roadside rows: the side position in runs, mirrored rows, turns, the springy grow-in, and the two
// ways of spacing objects (fixed distance, template length).
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/level/infinite_spawner/infinite_object_spawner_bound.h"
#include "game/level/infinite_spawner/infinite_object_spawner_distance.h"
#include "level_test_support.h"
#include "platform/render/mesh_renderer.h"

using namespace Tolvan::Platform;
using Tolvan::Level::InfiniteSpawner::InfiniteObjectSpawner;
using Tolvan::Level::InfiniteSpawner::InfiniteObjectSpawnerBound;
using Tolvan::Level::InfiniteSpawner::InfiniteObjectSpawnerDistance;

namespace {

// A snapshot taken right after placing. Pools can hand the same object out again further along the
// row, so x, z and yaw are copied here instead of being read through obj later.
struct Placed {
    GameObject* obj;
    float x, z, yaw;
};

// Turns the forward axis by the local rotation and measures its angle about y, from 0 up to 360
// degrees. A turn of 270 gives forward (-1, 0, 0), atan2 gives -90, and adding 360 brings back
// 270. The -0.01 threshold keeps an unturned object with a slight negative rounding error near 0
// and not near 360.
float Yaw(const GameObject* obj) {
    const glm::vec3 f = obj->transform().LocalRotation() * glm::vec3(0, 0, 1);
    float deg = glm::degrees(std::atan2(f.x, f.z));
    if (deg < -0.01f) deg += 360.0f;
    return deg;
}

// Order matters in a test: make the templates, call Row, set the row's fields, then call Lay,
// which switches the row on.
class Roadside : public LevelTest::RoadWorld {
protected:
    GameObject* player = nullptr;
    std::vector<GameObject*> templates;

    void SetUp() override {
        RoadWorld::SetUp();
        player = GameObject::Create("Player", world);
    }
    // Templates are kept inactive so that they do not stand in the world as objects themselves.
    // Their order in the list is the index later used for Pools() and TemplateBounds().
    GameObject* Template(const std::string& name, const std::string& model = {}) {
        GameObject* t = GameObject::Create(name, world);
        t->SetActive(false);
        if (!model.empty()) t->AddComponent<MeshRenderer>()->model = model;
        templates.push_back(t);
        return t;
    }
    template <class T>
    T* Row(bool flip = false) {
        if (templates.empty()) Template("Tree");
        GameObject* obj = GameObject::Create("Row", world);
        // Inactive until Lay or the test switches it on, so no frame runs the row before its
        // fields are set.
        obj->SetActive(false);
        auto* row = obj->AddComponent<T>();
        row->player = player;
        row->objectTemplates = templates;
        row->distanceBeforeRepeat = 0;
        row->flip = flip;
        return row;
    }
    // Lays `count` objects (one a frame, the player following the end of the row) and reports each
    // as it stood when it was placed.
    std::vector<Placed> Lay(InfiniteObjectSpawner& row, int count) {
        // A row that is already active is left as it is, so a test may switch it on itself first.
        if (!row.gameObject().ActiveSelf()) row.gameObject().SetActive(true);
        std::vector<Placed> out;
        float lastEnd = row.EndPosLocal();
        while (static_cast<int>(out.size()) < count) {
            // Puts the player exactly minDistanceToSpawn short of the row's end, so that each
            // frame has room for one more object. The local end is used as a world z, which holds
            // because Row leaves the row unmoved.
            player->transform().SetPosition({0, 0, row.EndPosLocal() - row.minDistanceToSpawn});
            Frame();
            // An unmoved end means nothing was laid. Without the break the loop would never reach
            // count; with it, the caller gets a shorter list.
            if (row.EndPosLocal() == lastEnd) {
                ADD_FAILURE() << "nothing laid";
                break;
            }
            lastEnd = row.EndPosLocal();
            GameObject* obj = row.ActiveTiles.back();
            const glm::vec3 p = obj->transform().LocalPosition();
            out.push_back({obj, p.x, p.z, Yaw(obj)});
        }
        return out;
    }
};

// Lengths of the runs of equal x, the last (unfinished) run left out.
std::vector<int> RunLengths(const std::vector<Placed>& placed) {
    std::vector<int> runs;
    int n = 1;
    for (size_t i = 1; i < placed.size(); ++i) {
        if (placed[i].x == placed[i - 1].x) {
            ++n;
        } else {
            runs.push_back(n);
            n = 1;
        }
    }
    return runs;
}

} // namespace

TEST_F(Roadside, WithoutSideRandomisationEveryObjectStandsOnTheRowLine) {
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 4;
    for (const Placed& p : Lay(*row, 60)) EXPECT_EQ(p.x, 0.0f);
}

// side is the x expected away from the line; flipping the row mirrors its sign.
struct SideCase {
    bool flip;
    float side;
};
// GoogleTest finds this by argument type when it prints a parameter, so it has to stay in the same
// namespace as SideCase.
void PrintTo(const SideCase& c, std::ostream* os) { *os << (c.flip ? "flipped row" : "row") << ", side x " << c.side; }

class SideRuns : public Roadside, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SideRuns, AlternateBetweenTheLineAndTheSideInRunsOfFiveToFourteen) {
    auto* row = Row<InfiniteObjectSpawnerDistance>(GetParam().flip);
    row->distance = 2;
    row->randomizeXPos = true;
    const auto placed = Lay(*row, 1500);
    std::set<float> xs;
    for (const Placed& p : placed) xs.insert(p.x);
    EXPECT_EQ(xs, (std::set<float>{0.0f, GetParam().side}));
    const auto runs = RunLengths(placed);
    // Runs of at most 14 split 1500 objects into more than 100 finished runs, so 50 is an easy
    // floor. Being an ASSERT, it also protects front() and min_element below from an empty list.
    ASSERT_GE(runs.size(), 50u);
    for (int r : runs) {
        EXPECT_GE(r, 5);
        EXPECT_LE(r, 14);
    }
    EXPECT_GE(runs.front(), 5) << "the first object at the side is the sixth at the earliest";
    EXPECT_EQ(*std::min_element(runs.begin(), runs.end()), 5) << "the shortest run is possible and occurs";
}

INSTANTIATE_TEST_SUITE_P(Sides, SideRuns, ::testing::Values(SideCase{false, -3.0f}, SideCase{true, 3.0f}));

TEST_F(Roadside, AFlippedRowTurnsEveryObjectHalfRound) {
    auto* row = Row<InfiniteObjectSpawnerDistance>(true);
    row->distance = 5;
    for (const Placed& p : Lay(*row, 40)) EXPECT_NEAR(p.yaw, 180.0f, 0.01f);
}

TEST_F(Roadside, ARandomTurnReplacesTheHalfTurnOfAFlippedRow) {
    auto* row = Row<InfiniteObjectSpawnerDistance>(true);
    row->distance = 5;
    row->randomizeRotation = true;
    row->minRotation = 10;
    row->maxRotation = 20;
    std::set<int> seen;
    for (const Placed& p : Lay(*row, 200)) {
        // A half turn added to the random one would give 190 to 200 and fail here.
        EXPECT_GE(p.yaw, 9.99f);
        EXPECT_LE(p.yaw, 20.01f);
        seen.insert(static_cast<int>(p.yaw));
    }
    EXPECT_GT(seen.size(), 5u);
}

TEST_F(Roadside, TurnsInMultiplesOfNinetyAreQuarterTurnsOnly) {
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 5;
    row->isMultipleOf = 90;
    std::set<int> seen;
    for (const Placed& p : Lay(*row, 200)) {
        // The remainder folds a yaw just under 360, which rounds to 4 quarters, back to quarter 0;
        // the next line then compares such a yaw with 360.
        const int quarter = static_cast<int>(std::lround(p.yaw / 90.0f)) % 4;
        EXPECT_NEAR(p.yaw, std::fmod(quarter * 90.0f, 360.0f) + (p.yaw > 359.0f ? 360.0f : 0.0f), 0.01f);
        seen.insert(quarter);
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(Roadside, APlacedObjectGrowsFromNothingToItsScaleWithAnOvershootInTwoSeconds) {
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 500; // one object only
    row->randomizeScale = true;
    // Equal limits make the random scale a known 1.3.
    row->minScale = 1.3f;
    row->maxScale = 1.3f;
    row->gameObject().SetActive(true);
    Frame(); // laid in the update, grown by the first tween step of the same frame
    ASSERT_EQ(row->ActiveTiles.size(), 1u);
    Transform& t = row->ActiveTiles.front()->transform();
    EXPECT_LT(t.LocalScale().x, 0.2f) << "starts from nothing";
    float peak = 0;
    // With the frame above, this makes 120 frames, two seconds at sixty a second.
    for (int i = 0; i < 119; ++i) {
        Frame();
        peak = std::max(peak, t.LocalScale().x);
    }
    EXPECT_GT(peak, 1.3f + 0.05f) << "springs past its size";
    EXPECT_NEAR(t.LocalScale().x, 1.3f, 1e-4f);
    EXPECT_EQ(t.LocalScale().x, t.LocalScale().z);
}

class FixedSpacing : public Roadside, public ::testing::WithParamInterface<bool> {};

TEST_P(FixedSpacing, IsTheDistanceOrTwiceOrThreeTimesItAtRandom) {
    const bool randomize = GetParam();
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 10;
    row->randomizeDistance = randomize;
    const auto placed = Lay(*row, 100);
    std::set<int> gaps;
    for (size_t i = 1; i < placed.size(); ++i) gaps.insert(static_cast<int>(std::lround(placed[i].z - placed[i - 1].z)));
    // With randomising on, the plain distance of 10 must not occur: gaps are twice or three times
    // it. Set equality also demands that both turn up.
    const std::set<int> expected = randomize ? std::set<int>{20, 30} : std::set<int>{10};
    EXPECT_EQ(gaps, expected);
}

INSTANTIATE_TEST_SUITE_P(RandomizeDistance, FixedSpacing, ::testing::Bool());

TEST_F(Roadside, LengthSpacingPutsEachObjectInTheMiddleOfItsOwnLength) {
    auto& registry = AssetRegistry::Get();
    registry.Add(LevelTest::Entry("models/test_four", "model",
                                  {{"parts", {{{"shape", "box"}, {"position", {0, 1, 0}}, {"size", {2, 2, 4}}}}}}));
    registry.Add(LevelTest::Entry("models/test_six", "model",
                                  {{"parts", {{{"shape", "box"}, {"position", {0, 1, 0}}, {"size", {2, 2, 6}}}}}}));
    Template("Short", "models/test_four");
    GameObject* tall = Template("Long");
    // The length is measured over the template and its active children.
    GameObject* body = GameObject::Create("Body", tall->transform());
    body->AddComponent<MeshRenderer>()->model = "models/test_six";
    GameObject* hidden = GameObject::Create("Hidden", tall->transform());
    // Body spans z -3 to 3 and this one 17 to 23, so counting it would make the length 26 and not
    // 6.
    hidden->transform().SetLocalPosition({0, 0, 20});
    hidden->AddComponent<MeshRenderer>()->model = "models/test_six";
    hidden->SetActive(false);
    auto* row = Row<InfiniteObjectSpawnerBound>();
    row->randomizeScale = true; // the spacing is that of the unscaled templates
    const auto placed = Lay(*row, 200);
    ASSERT_EQ(row->TemplateBounds().size(), 2u);
    EXPECT_FLOAT_EQ(row->TemplateBounds()[0].Size().z, 4.0f);
    EXPECT_FLOAT_EQ(row->TemplateBounds()[1].Size().z, 6.0f);
    // Read after all the laying, which works for reused objects too, since the name tells which
    // template an object came from.
    auto length = [](const GameObject* o) { return o->Name().find("Short") != std::string::npos ? 4.0f : 6.0f; };
    // The row starts at 0, so the first object stands at 2 if short or 3 if long.
    EXPECT_FLOAT_EQ(placed[0].z, length(placed[0].obj) / 2);
    bool sawShortThenLong = false;
    for (size_t i = 1; i < placed.size(); ++i) {
        const float a = length(placed[i - 1].obj), b = length(placed[i].obj);
        // Half of each neighbour's length lies between their centres: 2 + 3 = 5 for a short one
        // followed by a long one.
        EXPECT_NEAR(placed[i].z - placed[i - 1].z, (a + b) / 2, 1e-3f);
        if (a == 4.0f && b == 6.0f) {
            sawShortThenLong = true;
            EXPECT_NEAR(placed[i].z - placed[i - 1].z, 5.0f, 1e-3f);
        }
    }
    EXPECT_TRUE(sawShortThenLong);
}

TEST_F(Roadside, ObjectsFallingBehindGoBackToTheirOwnPoolAndAreReused) {
    Template("Lamp");
    Template("Bush");
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 5;
    row->minDistanceToDespawn = 10;
    Lay(*row, 400);
    for (size_t i = 0; i < 2; ++i) {
        const auto& pool = *row->Pools()[i];
        // Two pools of at most 40 serve 400 placings, which is possible only through reuse.
        EXPECT_LE(pool.CountAll(), 40) << "a steady row reuses its objects";
        EXPECT_GT(pool.CountAll(), 0);
    }
    for (GameObject* obj : row->ActiveTiles) EXPECT_TRUE(obj->ActiveSelf());
}

// A row switched off (as content may ship one) lays nothing and takes nothing away however far the
// rider goes; switched on, it lays from where it stands; switched off again, it stops, keeping
// what it laid.
TEST_F(Roadside, ARowSwitchedOffLaysNothingUntilSwitchedOnAndStopsWhenSwitchedOffAgain) {
    auto* row = Row<InfiniteObjectSpawnerDistance>();
    row->distance = 5;
    // Done before the object is activated, so the row is not enabled for even one frame.
    row->SetEnabled(false);
    row->gameObject().SetActive(true);
    const float start = row->EndPosLocal();
    for (int i = 0; i < 120; ++i) {
        player->transform().SetPosition({0, 0, static_cast<float>(i) * 10});
        Frame();
    }
    EXPECT_TRUE(row->ActiveTiles.empty());
    EXPECT_EQ(row->EndPosLocal(), start);
    player->transform().SetPosition({0, 0, 0});
    row->SetEnabled(true);
    EXPECT_EQ(Lay(*row, 20).size(), 20u);
    row->SetEnabled(false);
    // A copy, so that the comparison below would notice a change to the row's own list.
    const auto laid = row->ActiveTiles;
    const float end = row->EndPosLocal();
    for (int i = 0; i < 60; ++i) {
        // Runs the player up to 2950 past the end, where an enabled row would have both objects to
        // lay and objects to take away.
        player->transform().SetPosition({0, 0, end + static_cast<float>(i) * 50});
        Frame();
    }
    EXPECT_EQ(row->ActiveTiles, laid) << "nothing laid, nothing taken away";
    EXPECT_EQ(row->EndPosLocal(), end);
    for (GameObject* obj : laid) EXPECT_TRUE(obj->ActiveSelf());
}
