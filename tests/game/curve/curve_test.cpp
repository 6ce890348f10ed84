// Coin curves: evaluating the Bézier curve, evenly spaced points, and anchoring the points to the
// curve object's position.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/curve/curve_registration.h"
#include "game/curve/quadratic_curve.h"
#include "game/curve/scene_object_curve.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"

using namespace Tolvan::Curve;
using namespace Tolvan::Platform;

namespace {
// A tolerance of 0 asks for the exact value. It is used where a point should be copied through
// rather than computed.
void ExpectNear(glm::vec2 a, glm::vec2 b, float tol, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
}
// Arc length of the curve between two parameters, by fine sampling.
float ArcLength(const QuadraticCurve& c, float t0, float t1) {
    float len = 0;
    // The points are stored as start, control, end, but the evaluation takes start, end, control,
    // hence the order 0, 2, 1. Swapping the last two would measure a different curve without any
    // error.
    glm::vec2 prev = QuadraticCurve::EvaluateQuadraticCurve(c.points[0], c.points[2], c.points[1], t0);
    for (int i = 1; i <= 20000; ++i) {
        // The parameter is computed from i each time rather than summed up, so rounding does not
        // build up over the 20000 steps.
        float t = t0 + (t1 - t0) * i / 20000.0f;
        glm::vec2 p = QuadraticCurve::EvaluateQuadraticCurve(c.points[0], c.points[2], c.points[1], t);
        // The length is a sum of straight chords, so it comes out very slightly below the true
        // length.
        len += glm::distance(prev, p);
        prev = p;
    }
    return len;
}
} // namespace

TEST(QuadraticCurve, Constructors) {
    // The constructor with one point lays a flat curve five units to each side of it along x: 2 -
    // 5 = -3 and 2 + 5 = 7, with the given point as control.
    QuadraticCurve centred(glm::vec2(2, 30));
    ASSERT_EQ(centred.points.size(), 3u);
    ExpectNear(centred.points[0], {-3, 30}, 0);
    ExpectNear(centred.points[1], {2, 30}, 0);
    ExpectNear(centred.points[2], {7, 30}, 0);
    EXPECT_TRUE(centred.pointsOnCurve.empty());
    QuadraticCurve three({0, 0}, {1, 2}, {2, 0});
    ExpectNear(three.points[1], {1, 2}, 0);
    EXPECT_TRUE(three.pointsOnCurve.empty());
}

TEST(QuadraticCurve, EvaluateClampsAndTakesTheEndBeforeTheControlPoint) {
    const glm::vec2 a(0, 0), c(1, 2), b(2, 0);
    // Parameters below 0 or above 1 are clamped, so they give the end points instead of running on
    // past the curve.
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, -0.5f), a, 0);
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, 0), a, 0);
    // At one half the weights are 0.25, 0.5 and 0.25, so 0.5 * (1, 2) + 0.25 * (2, 0) = (1, 1).
    // With end and control mixed up the result would be (1.25, 0.5), so this line also checks the
    // argument order.
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, 0.5f), {1, 1}, 1e-6f);
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, 0.25f), {0.5f, 0.75f}, 1e-6f);
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, 1), b, 1e-6f);
    ExpectNear(QuadraticCurve::EvaluateQuadraticCurve(a, b, c, 2), b, 1e-6f);
}

TEST(QuadraticCurve, StraightStretchGetsPointsOneUnitApart) {
    QuadraticCurve curve(glm::vec2(0, 0));
    auto pts = curve.GenerateEvenlySpacedPoints(1, 1);
    ASSERT_GE(pts.size(), 10u);
    // The curve is 10 long, so spacing 1 gives 11 points with both ends. Rounding may keep the
    // last one from being reached, so 10 is accepted too.
    ASSERT_LE(pts.size(), 11u);
    ExpectNear(pts[0], {-5, 0}, 0, "starts at the start point");
    for (size_t i = 0; i < pts.size(); ++i) {
        ExpectNear(pts[i], {-5.0f + static_cast<float>(i), 0}, 1e-3f);
        EXPECT_LE(pts[i].x, 5 + 1e-4f);
    }
}

TEST(QuadraticCurve, BentCurveGetsPointsEvenlySpacedAlongIt) {
    struct Case {
        glm::vec2 p0, p1, p2;
        float spacing;
        int resolution;
    };
    // The first case is in fact straight, as its control is the midpoint of its ends. It is about
    // 25.3 long, so spacing 1.5 fits 16 whole times and gives 17 points.
    const Case cases[] = {
        {{-4, 0}, {0, 12}, {4, 24}, 1.5f, 1},
        {{0, 0}, {6, 3}, {0, 10}, 0.5f, 2},
        {{3, 100}, {-3, 110}, {3, 120}, 2, 3},
    };
    for (const Case& c : cases) {
        QuadraticCurve curve(c.p0, c.p1, c.p2);
        auto pts = curve.GenerateEvenlySpacedPoints(c.spacing, c.resolution);
        ExpectNear(pts.front(), c.p0, 0);
        const float total = ArcLength(curve, 0, 1);
        // As many points as whole spacings fit along the curve, plus the start.
        EXPECT_NEAR(static_cast<float>(pts.size() - 1), std::floor(total / c.spacing), 1.0f);
        for (size_t i = 1; i < pts.size(); ++i) {
            // Neighbours are one spacing apart, measured straight across (a chord is a hair shorter).
            const float d = glm::distance(pts[i - 1], pts[i]);
            EXPECT_NEAR(d, c.spacing, c.spacing * 0.02f) << "point " << i;
        }
    }
}

TEST(QuadraticCurve, DegenerateCurvesGiveOnlyTheStart) {
    struct Case {
        const char* what;
        QuadraticCurve curve;
        float spacing;
        int resolution;
    };
    LogCapture log;
    // Each of these gives the generator nothing to advance by, too short a curve or no usable
    // length. It must still return, with the start point alone, and not loop or divide its way
    // into bad points.
    const Case cases[] = {
        {"coinciding points", QuadraticCurve({3, 4}, {3, 4}, {3, 4}), 1, 1},
        {"spacing longer than the curve", QuadraticCurve({0, 0}, {1, 0}, {2, 0}), 5, 1},
        {"zero spacing", QuadraticCurve(glm::vec2(0)), 0, 1},
        {"negative spacing", QuadraticCurve(glm::vec2(0)), -1, 1},
        {"zero resolution", QuadraticCurve(glm::vec2(0)), 1, 0},
        {"non-finite point", QuadraticCurve({0, 0}, {INFINITY, 0}, {2, 0}), 1, 1},
    };
    for (const Case& c : cases) {
        auto pts = c.curve.GenerateEvenlySpacedPoints(c.spacing, c.resolution);
        // The size is asserted before pts[0] is read, so an empty result fails cleanly instead of
        // indexing past the end.
        ASSERT_EQ(pts.size(), 1u) << c.what;
        ExpectNear(pts[0], c.curve.points[0], 0, c.what);
    }
}

TEST(SceneObjectCurve, PointsFollowTheCurveObject) {
    World world;
    auto* level = GameObject::Create("Level", world);
    auto* holder = GameObject::Create("CoinCurve", level->transform());
    holder->transform().SetLocalPosition({1, 0, 20});
    auto* sc = holder->AddComponent<SceneObjectCurve>();
    EXPECT_FLOAT_EQ(sc->distanceBetweenPoints, 0.5f);
    sc->curve = QuadraticCurve({-2, 18}, {1, 24}, {4, 30});
    sc->curve.pointsOnCurve = sc->curve.GenerateEvenlySpacedPoints(sc->distanceBetweenPoints, 1);
    // A copy is needed because UpdatePointsOnCurvePos overwrites the points in place.
    const auto authored = sc->curve.pointsOnCurve;
    sc->SetupRelativePos();
    ASSERT_EQ(sc->relativePos.size(), authored.size());
    // Curve points are two-dimensional: their x and y are the world's x and z. The holder stands
    // at x 1, z 20, so the first offset is (-2, 18) - (1, 20) = (-3, -2).
    ExpectNear(sc->relativePos[0], {-3, -2}, 1e-5f);
    const auto offsets = sc->relativePos;

    level->transform().SetPosition({-3, 5, 1000}); // the level laid further down the road
    sc->UpdatePointsOnCurvePos();
    // Moving the parent moves the holder to x -2, z 1020, so the first point becomes (-2, 1020) +
    // (-3, -2) = (-5, 1018), which is the authored point shifted by (-3, 1000). The level's height
    // of 5 plays no part.
    for (size_t i = 0; i < authored.size(); ++i) ExpectNear(sc->curve.pointsOnCurve[i], authored[i] + glm::vec2(-3, 1000), 1e-3f);
    // The update reads the offsets without changing them, so it can be repeated after each move
    // without drift.
    EXPECT_EQ(sc->relativePos, offsets);

    // Copies made from a template carry the curve and offsets with them.
    auto* copy = Instantiate(*holder)->GetComponent<SceneObjectCurve>();
    // With the copy at the origin, its points must equal the bare offsets, which shows that they
    // came along in the copying.
    copy->transform().SetPosition({0, 0, 0});
    copy->UpdatePointsOnCurvePos();
    for (size_t i = 0; i < authored.size(); ++i) ExpectNear(copy->curve.pointsOnCurve[i], offsets[i], 1e-5f);
}

TEST(SceneObjectCurve, FewerOffsetsThanPointsMovesOnlyThoseWithOffsets) {
    World world;
    LogCapture log;
    auto* sc = GameObject::Create("CoinCurve", world)->AddComponent<SceneObjectCurve>();
    // Three points but one offset: the update may go only as far as the shorter list. The object
    // stands at the origin, so the first point takes the offset itself, the last stays where it
    // was, and the mismatch is logged.
    sc->curve.pointsOnCurve = {{0, 0}, {1, 0}, {2, 0}};
    sc->relativePos = {{5, 5}};
    sc->UpdatePointsOnCurvePos();
    ExpectNear(sc->curve.pointsOnCurve[0], {5, 5}, 0);
    ExpectNear(sc->curve.pointsOnCurve[2], {2, 0}, 0);
    EXPECT_TRUE(log.Contains("1 offsets for 3 points"));
}
