// The endless chain: which template comes next, when pieces are laid and taken away, and how the
// chain behaves when the floating origin moves it. Driven through a roadside row with fixed spacing
// (a real subclass), a stand-in player moved along z and real frames.
#include <algorithm>
#include <string>
#include <vector>

#include "game/level/infinite_spawner/infinite_object_spawner_distance.h"
#include "level_test_support.h"
#include "platform/log.h"
#include "platform/screen_fade.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;
using Tolvan::Level::InfiniteSpawner::InfiniteObjectSpawnerDistance;

namespace {

// Matched against the log, so it has to be the same text as the spawner's warning.
constexpr const char* kClampWarning =
    "'distanceBeforeRepeat' must be smaller than the count of objectTemplates. Changing it to the max value!";

class Chain : public LevelTest::RoadWorld {
protected:
    GameObject* player = nullptr;
    std::vector<GameObject*> templates;

    void SetUp() override {
        RoadWorld::SetUp();
        player = GameObject::Create("Player", world);
    }
    // A row of `count` templates ("TplA", "TplB", ...) laid `distance` apart.
    InfiniteObjectSpawnerDistance* Row(int count, int distanceBeforeRepeat, float distance = 10) {
        for (int i = 0; i < count; ++i) {
            GameObject* t = GameObject::Create(std::string("Tpl") + static_cast<char>('A' + i), world);
            t->SetActive(false);
            templates.push_back(t);
        }
        GameObject* obj = GameObject::Create("Row", world);
        obj->SetActive(false);
        auto* row = obj->AddComponent<InfiniteObjectSpawnerDistance>();
        row->player = player;
        row->objectTemplates = templates;
        row->distanceBeforeRepeat = distanceBeforeRepeat;
        row->distance = distance;
        obj->SetActive(true);
        return row;
    }
    // The template index a piece was made from.
    int TemplateOf(const GameObject* piece) const {
        for (size_t i = 0; i < templates.size(); ++i)
            if (piece->Name().find(templates[i]->Name()) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
    void MovePlayerTo(float z) { player->transform().SetPosition({0, 0, z}); }
};

} // namespace

// `expected` is the repeat distance after clamping: the smaller of the requested one and the
// template count minus one. `warns` tells whether the request was too large.
struct ClampCase {
    int templates;
    int distanceBeforeRepeat;
    int expected;
    bool warns;
};

class RepeatDistanceClamp : public Chain, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(RepeatDistanceClamp, IsHeldBelowTheTemplateCountWithOneWarning) {
    const ClampCase c = GetParam();
    LogCapture log;
    auto* row = Row(c.templates, c.distanceBeforeRepeat);
    Frames(3);
    EXPECT_EQ(row->distanceBeforeRepeat, c.expected);
    EXPECT_EQ(log.Count(LogLevel::Warning, kClampWarning), c.warns ? 1 : 0);
    EXPECT_EQ(log.Count(LogLevel::Warning, kClampWarning, row->gameObject().Name()), c.warns ? 1 : 0)
        << "the spawner is the warning's context";
    ASSERT_EQ(row->ObjectStatus().size(), static_cast<size_t>(c.templates));
}

// Three templates allow at most 2, so 3 and 5 are cut and 2 passes silently. One template allows
// only 0, since it has to follow itself.
INSTANTIATE_TEST_SUITE_P(TemplateCounts, RepeatDistanceClamp,
                         ::testing::Values(ClampCase{3, 3, 2, true}, ClampCase{3, 5, 2, true}, ClampCase{3, 2, 2, false},
                                           ClampCase{3, 1, 1, false}, ClampCase{1, 3, 0, true},
                                           ClampCase{1, 0, 0, false}));

TEST_F(Chain, ThreeTemplatesWithRepeatDistanceThreeSettleIntoAFixedCycleOfThree) {
    // The requested 3 is clamped to 2, so a piece must differ from the two before it. With three
    // templates only one choice is left after the second piece, and the order of the first three
    // repeats.
    auto* row = Row(3, 3, 10);
    std::vector<int> order;
    float lastEnd = row->EndPosLocal();
    for (int i = 0; i < 60; ++i) {
        Frame();
        // The end moves only when a piece is laid, so a larger value means that the last active
        // tile is new.
        if (row->EndPosLocal() > lastEnd) {
            order.push_back(TemplateOf(row->ActiveTiles.back()));
            lastEnd = row->EndPosLocal();
        }
        // Puts the end exactly 100 ahead, which still counts as near enough for the next piece.
        MovePlayerTo(row->EndPosLocal() - 100); // one piece every frame, old ones taken away
    }
    ASSERT_GE(order.size(), 30u);
    EXPECT_NE(order[0], order[1]);
    EXPECT_NE(order[1], order[2]);
    EXPECT_NE(order[0], order[2]);
    // Comparing with the piece three back checks the cycle without fixing its order, as the first
    // picks are random.
    for (size_t i = 3; i < order.size(); ++i) ASSERT_EQ(order[i], order[i - 3]) << "piece " << i;
}

TEST_F(Chain, OneTemplateIsUsedForEveryPiece) {
    // The repeat distance of 3 falls to 0 here. Without the clamp the only template would be
    // barred from following itself.
    auto* row = Row(1, 3, 10);
    Frames(20);
    ASSERT_FALSE(row->ActiveTiles.empty());
    for (GameObject* piece : row->ActiveTiles) EXPECT_EQ(TemplateOf(piece), 0);
}

TEST_F(Chain, APlayerStandingStillGetsOnePieceAFrameUntilTheEndIsMoreThanTheSpawnDistanceAhead) {
    auto* row = Row(3, 2, 7);
    std::vector<size_t> sizes;
    for (int i = 0; i < 25; ++i) {
        Frame();
        sizes.push_back(row->ActiveTiles.size());
    }
    // 7, 14, ... 105: the fifteenth piece takes the end past 100, then laying stops.
    for (size_t i = 0; i < 15; ++i) EXPECT_EQ(sizes[i], i + 1) << "frame " << i + 1;
    for (size_t i = 15; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], 15u);
    EXPECT_FLOAT_EQ(row->EndPosLocal(), 105.0f);
    EXPECT_EQ(row->EndPosObject()->Name(), "EndPos");
    // The end marker is a child of the spawner like the pieces, so whatever moves the children
    // moves the end too.
    EXPECT_EQ(row->EndPosObject()->transform().Parent(), &row->transform());
}

// While the screen's cover hides the road, what it hides is laid at once; in sight, a piece a frame.
TEST_F(Chain, UnderTheCoverTheRoadAheadIsLaidInOneFrameAndInSightOnePieceAFrame) {
    ScreenFade::Reset(world);
    ScreenFade::Cover(world, 0, {}, [] { return false; }); // held until the test lifts it
    ScreenFade::Update(world);
    ASSERT_EQ(ScreenFade::Alpha(world), 1.0f);
    auto* row = Row(3, 2, 7);
    Frame();
    EXPECT_EQ(row->ActiveTiles.size(), 15u) << "the whole stretch ahead in the first frame";
    EXPECT_FLOAT_EQ(row->EndPosLocal(), 105.0f);
    EXPECT_TRUE(row->Laid());

    ScreenFade::Reset(world); // the cover is gone
    MovePlayerTo(35);
    Frame();
    EXPECT_EQ(row->ActiveTiles.size(), 16u);
    Frame();
    EXPECT_EQ(row->ActiveTiles.size(), 17u);
}

TEST_F(Chain, APlayerPastBothThresholdsGetsOnePieceLaidAndThenOneTakenAway) {
    auto* row = Row(1, 0, 10);
    // Eleven frames lay a piece each, the last one when the end is exactly 100 ahead. The end is
    // then at 110 and the twelfth frame lays nothing.
    Frames(12); // pieces at 0 .. 100
    ASSERT_EQ(row->ActiveTiles.size(), 11u);
    GameObject* oldest = row->ActiveTiles.front();
    const size_t created = row->Pools()[0]->CountAll();
    ASSERT_EQ(row->Pools()[0]->CountInactive(), 0);
    // Within 100 of the end (110) and 50 past the oldest piece (its pivot at 0).
    MovePlayerTo(60);
    Frame();
    EXPECT_EQ(row->ActiveTiles.size(), 11u);
    EXPECT_NE(row->ActiveTiles.front(), oldest);
    EXPECT_NE(row->ActiveTiles.back(), oldest) << "laying comes first, so the new piece is not the one just removed";
    // One more copy had to be made because the oldest piece was still in use when the new one was
    // taken. With removal first, the count would have stayed the same.
    EXPECT_EQ(row->Pools()[0]->CountAll(), static_cast<int>(created) + 1);
    EXPECT_FALSE(oldest->ActiveSelf());
    EXPECT_FLOAT_EQ(row->ActiveTiles.back()->transform().LocalPosition().z, 110.0f);
}

TEST_F(Chain, APlayerFarBehindTheSpawnerGetsNothingLaidOrTakenAway) {
    auto* row = Row(2, 1, 10);
    // The end at 0 is 500 ahead of the player, beyond the spawn distance of 100, so even the first
    // piece waits.
    MovePlayerTo(-500);
    Frames(5);
    EXPECT_TRUE(row->ActiveTiles.empty());
    EXPECT_FLOAT_EQ(row->EndPosLocal(), 0.0f);
}

TEST_F(Chain, AfterTheFloatingOriginShiftsTheRowTheNextPieceJoinsWithoutAGap) {
    auto* row = Row(2, 1, 10);
    Frames(15);
    const float endBefore = row->EndPosLocal();
    // Not a multiple of the piece length, so a spawner that worked out positions from a count of
    // pieces would leave a visible gap.
    const float shift = 73.5f;
    // What the floating origin does: every direct child of the spawner object and the player move back.
    for (Transform* child : row->transform().Children()) {
        glm::vec3 p = child->LocalPosition();
        child->SetLocalPosition({p.x, p.y, p.z - shift});
    }
    MovePlayerTo(-shift);
    EXPECT_FLOAT_EQ(row->EndPosLocal(), endBefore - shift);
    GameObject* last = row->ActiveTiles.back();
    // The end went from 110 to 36.5, so the player goes to -63.5. The last piece now lies at 26.5
    // and the new one must start at 36.5.
    MovePlayerTo(row->EndPosLocal() - 100);
    Frame();
    ASSERT_NE(row->ActiveTiles.back(), last);
    EXPECT_FLOAT_EQ(row->ActiveTiles.back()->transform().LocalPosition().z, last->transform().LocalPosition().z + 10.0f);
}

TEST_F(Chain, ASpawnerWithoutTemplatesReportsItAndStaysOff) {
    ExpectLoggedErrors expect{"the spawner has no objectTemplates"};
    LogCapture log;
    auto* row = Row(0, 0, 10);
    Frames(3);
    EXPECT_TRUE(log.Contains("has no objectTemplates"));
    EXPECT_FALSE(row->Enabled());
    EXPECT_TRUE(row->ActiveTiles.empty());
}
