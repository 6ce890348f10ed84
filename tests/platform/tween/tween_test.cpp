// Single tweens driven through a real world: easings, delays, loops, kill and complete, time scale,
// owners that die mid-tween, handles, transform and jump tweens.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/world.h"
#include "tween_fixture.h"

using namespace Tolvan::Platform;
using TweenTesting::Holder;
using TweenTesting::TweenTest;

namespace {

bool SameRotation(const glm::quat& a, const glm::quat& b) { return std::abs(glm::dot(a, b)) > 0.9999f; }

} // namespace

// ---- easing ----

TEST(EaseValue, EveryCurveStartsAtZeroEndsAtOneAndClampsItsInput) {
    // The loop counts through the enumerators as integers, so it relies on Linear being the first
    // curve and InOutBack the last, with no gaps between them. A curve added after InOutBack is
    // not covered until the bound moves.
    for (int e = static_cast<int>(Ease::Linear); e <= static_cast<int>(Ease::InOutBack); ++e) {
        SCOPED_TRACE(e);
        const Ease ease = static_cast<Ease>(e);
        EXPECT_NEAR(EaseValue(ease, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(EaseValue(ease, 1.0f), 1.0f, 1e-6f);
        EXPECT_NEAR(EaseValue(ease, -0.5f), 0.0f, 1e-6f);
        EXPECT_NEAR(EaseValue(ease, 1.5f), 1.0f, 1e-6f);
    }
}

TEST(EaseValue, KnownValuesInsideTheCurve) {
    struct Case {
        Ease ease;
        float t;
        float expected;
    };
    // Only the input of a curve is clamped, not its result: InBack dips below 0 and OutBack rises
    // above 1 on the way. The points off the middle tell apart curves that agree at 0.5, where
    // Linear, InOutSine and InOutBack all give 0.5. Worked example: OutQuad at 0.25 is 1 - 0.75 *
    // 0.75 = 0.4375.
    const Case cases[] = {
        {Ease::Linear, 0.5f, 0.5f},          {Ease::Linear, 0.25f, 0.25f},
        {Ease::InSine, 0.5f, 0.2928932f},    {Ease::OutSine, 0.5f, 0.7071068f},
        {Ease::InOutSine, 0.5f, 0.5f},       {Ease::InOutSine, 0.25f, 0.1464466f},
        {Ease::InQuad, 0.5f, 0.25f},         {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::OutQuad, 0.25f, 0.4375f},     {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},    {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},      {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},      {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InOutQuart, 0.25f, 0.03125f}, {Ease::InOutQuart, 0.75f, 0.96875f},
        {Ease::InQuint, 0.5f, 0.03125f},     {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InExpo, 0.5f, 0.03125f},      {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.25f, 0.015625f}, {Ease::InCirc, 0.5f, 0.1339746f},
        {Ease::OutCirc, 0.5f, 0.8660254f},   {Ease::InBack, 0.5f, -0.0876975f},
        {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::InOutBack, 0.5f, 0.5f},
        {Ease::InOutBack, 0.25f, -0.0996818f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(EaseValue(c.ease, c.t), c.expected, 1e-5f);
    }
}

TEST_F(TweenTest, NewTweensUseTheDefaultEaseWhichIsOutQuad) {
    float a = 0, b = 0;
    Tweens::Field(*go, a, 10.0f, 1.0f);
    // The default changes between the two creations. Halfway through, a is at 10 * 0.75 = 7.5 and
    // b at 10 * 0.5 = 5, so a tween keeps the default that was set when it was created. TearDown
    // puts OutQuad back for the tests that follow.
    Tweens::SetDefaultEase(Ease::Linear);
    Tweens::Field(*go, b, 10.0f, 1.0f);
    Run(0.5f);
    EXPECT_NEAR(a, 7.5f, 1e-3f);
    EXPECT_NEAR(b, 5.0f, 1e-3f);
}

// ---- timing ----

TEST_F(TweenTest, DelayWaitsAndTheStartValueIsReadWhenTheTweenStarts) {
    int completions = 0;
    Tween t = Linear(value, 10.0f, 1.0f).SetDelay(0.5f).OnComplete([&] { ++completions; });
    Run(0.25f);
    EXPECT_EQ(value, 0.0f);
    value = 4; // changed while the tween waits: it starts from here
    // One second has now passed, 0.5 s of it delay, so the tween is half done: 4 + (10 - 4) * 0.5
    // = 7. Had the start been read at creation, the value would be 5.
    Run(0.75f);
    EXPECT_NEAR(value, 7.0f, 1e-3f);
    EXPECT_TRUE(t.IsPlaying());
    // This brings the total to 1.6 s, past the end at 1.5 s. The last write is the exact end
    // value, hence EXPECT_EQ, and the finished tween is dropped because auto-kill was left on.
    Run(0.6f);
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, LoopValuesAtChosenTimes) {
    struct Case {
        const char* name;
        LoopType type;
        int loops;
        Ease ease;
        float at;
        float expected;
        bool activeAfter;
    };
    // With one-second loops from 0 to 10, 1.25 s is a quarter into the second loop: Restart gives
    // 2.5, Yoyo 10 - 2.5 = 7.5 and Incremental 10 + 2.5 = 12.5. On a Yoyo back leg the eased curve
    // is read backwards: OutQuad at 0.75 is 0.9375, so 9.375, where easing the way back afresh
    // would give 5.625. In the endless rows 5.25 s lies in the sixth loop, which is a back leg for
    // Yoyo.
    const Case cases[] = {
        {"restart, second loop", LoopType::Restart, 3, Ease::Linear, 1.25f, 2.5f, true},
        {"restart, after the end", LoopType::Restart, 3, Ease::Linear, 3.5f, 10.0f, false},
        {"yoyo, back leg", LoopType::Yoyo, 3, Ease::Linear, 1.25f, 7.5f, true},
        {"yoyo, forward again", LoopType::Yoyo, 3, Ease::Linear, 2.25f, 2.5f, true},
        {"yoyo odd count ends at the end", LoopType::Yoyo, 3, Ease::Linear, 3.5f, 10.0f, false},
        {"yoyo even count ends at the start", LoopType::Yoyo, 2, Ease::Linear, 2.5f, 0.0f, false},
        {"yoyo back leg plays the easing in reverse", LoopType::Yoyo, 2, Ease::OutQuad, 1.25f, 9.375f, true},
        {"incremental, second loop", LoopType::Incremental, 3, Ease::Linear, 1.25f, 12.5f, true},
        {"incremental, third loop", LoopType::Incremental, 3, Ease::Linear, 2.5f, 25.0f, true},
        {"incremental, after the end", LoopType::Incremental, 3, Ease::Linear, 3.5f, 30.0f, false},
        {"endless restart", LoopType::Restart, -1, Ease::Linear, 5.25f, 2.5f, true},
        {"endless yoyo", LoopType::Yoyo, -1, Ease::Linear, 5.25f, 7.5f, true},
        {"endless incremental", LoopType::Incremental, -1, Ease::Linear, 4.5f, 45.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v = 0;
        Tween t = Tweens::Field(*go, v, 10.0f, 1.0f).SetEase(c.ease).SetLoops(c.loops, c.type);
        Run(c.at);
        EXPECT_NEAR(v, c.expected, 2e-3f);
        EXPECT_EQ(t.IsActive(), c.activeAfter);
        // v ends with this pass while its owner go lives on, so an unfinished or endless tween
        // would keep writing through a dangling reference during the next case.
        Tweens::KillAll();
    }
}

TEST_F(TweenTest, CompletedLoopsAndDurationReportTheLoopState) {
    // Duration(false) is the length of one loop; the default counts them all, 4 * 0.5 = 2 s. After
    // 1.25 s two and a half loops have run, and only the two whole ones count as completed.
    Tween t = Linear(value, 1.0f, 0.5f).SetLoops(4, LoopType::Yoyo);
    EXPECT_FLOAT_EQ(t.Duration(false), 0.5f);
    EXPECT_FLOAT_EQ(t.Duration(), 2.0f);
    Run(1.25f);
    EXPECT_EQ(t.CompletedLoops(), 2);
    Tween endless = Linear(value, 1.0f, 0.5f).SetLoops(-1);
    EXPECT_TRUE(std::isinf(endless.Duration()));
}

TEST_F(TweenTest, KillAndCompleteDifferInFinalValueAndCompletion) {
    enum Action { Kill, KillCompleting, Complete, CompleteKept };
    struct Case {
        const char* name;
        Action action;
        int loops;
        float expectedValue;
        int expectedCompletions;
        bool activeAfter;
    };
    // Completing goes to where the tween would have ended after all its loops, not to its end
    // value as such: a Yoyo of two loops comes home to 0. However many loops are skipped,
    // OnComplete runs once. A plain kill leaves the value alone and does not run it.
    const Case cases[] = {
        {"kill stops where it is", Kill, 1, 5.0f, 0, false},
        {"kill completing jumps to the end", KillCompleting, 1, 10.0f, 1, false},
        {"complete jumps to the end", Complete, 1, 10.0f, 1, false},
        {"complete of a yoyo with an even count ends at the start", Complete, 2, 0.0f, 1, false},
        {"complete of a kept tween keeps it", CompleteKept, 1, 10.0f, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float v = 0;
        int completions = 0;
        Tween t = Linear(v, 10.0f, 1.0f).SetLoops(c.loops, LoopType::Yoyo).OnComplete([&] { ++completions; });
        if (c.action == CompleteKept) t.SetAutoKill(false);
        Run(0.5f);
        ASSERT_NEAR(v, 5.0f, 1e-3f);
        switch (c.action) {
        case Kill: t.Kill(); break;
        case KillCompleting: t.Kill(true); break;
        case Complete:
        case CompleteKept: t.Complete(); break;
        }
        EXPECT_NEAR(v, c.expectedValue, 1e-4f);
        EXPECT_EQ(completions, c.expectedCompletions);
        // -1 lies outside the 0 to 10 range of the tween, so even a repeated write of the final
        // value would show. This matters most for the kept tween, which is still active but must
        // stay silent.
        v = -1; // no later write may touch it
        Run(1.0f);
        EXPECT_EQ(v, -1.0f);
        EXPECT_EQ(completions, c.expectedCompletions);
        EXPECT_EQ(t.IsActive(), c.activeAfter);
        // activeAfter serves for both checks: the handle of a killed tween reports false for
        // IsComplete too, even if it was completed first, and only the kept tween can still say
        // that it is complete.
        EXPECT_EQ(t.IsComplete(), c.activeAfter);
        Tweens::KillAll();
    }
}

TEST_F(TweenTest, KillAllStopsEverythingWithoutCompletingAnything) {
    float scaled = 0, unscaled = 0, counted = 0;
    int completions = 0, calls = 0;
    Linear(scaled, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    Linear(unscaled, 10.0f, 1.0f).SetIgnoreTimeScale().OnComplete([&] { ++completions; });
    Tweens::Float(*go, 0.0f, 100.0f, 1.0f, [&](float v) { counted = v; }).OnComplete([&] { ++completions; });
    Tween delayed = Tweens::DelayedCall(go, 0.75f, [&] { ++calls; });
    Sequence seq = Tweens::NewSequence();
    // The callback at 0.6 s and the delayed call at 0.75 s both fall after the kill at 0.5 s, so
    // calls stays 0 only if the kill reaches them.
    seq.AppendInterval(0.6f).AppendCallback([&] { ++calls; }).OnComplete([&] { ++completions; });
    Run(0.5f);
    // The five are the three value tweens, the delayed call and the sequence; the interval and
    // callback inside the sequence do not count separately.
    EXPECT_EQ(Tweens::ActiveCount(), 5);

    Tweens::KillAll();
    // These copies are taken after the kill, so comparing with them shows only that nothing moves
    // later. The check of s against 5 further down is what rules out a jump to the end during the
    // kill itself.
    const float s = scaled, u = unscaled, c = counted;
    Run(2.0f);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(scaled, s);
    EXPECT_EQ(unscaled, u);
    EXPECT_EQ(counted, c);
    EXPECT_NEAR(s, 5.0f, 1e-3f); // not jumped to the end
    EXPECT_FALSE(delayed.IsActive());
    EXPECT_FALSE(seq.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, KillAllFromATweenCallbackStopsTheRestOfTheFrame) {
    float first = 0, second = 0;
    int writesAfterKill = 0;
    bool killed = false;
    // This tween is created first and so is advanced first. Its OnUpdate runs after its own write
    // in the first frame, when the second tween has not had its turn yet. The order of the two
    // creations is therefore part of the test.
    Linear(first, 10.0f, 1.0f).OnUpdate([&] {
        Tweens::KillAll();
        killed = true;
    });
    Tweens::To<float>(
        *go, [&] { return second; },
        [&](float v) {
            // The counter catches writes made after the kill, and the check that second is still 0
            // catches one made before it.
            if (killed) ++writesAfterKill;
            second = v;
        },
        10.0f, 1.0f);
    Run(0.5f);
    EXPECT_TRUE(killed);
    EXPECT_EQ(writesAfterKill, 0);
    EXPECT_EQ(second, 0.0f);
    EXPECT_NEAR(first, 10.0f / 60.0f, 1e-4f); // exactly one write
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, UnscaledTweensRunWhileTheTimeScaleIsZeroAndScaledOnesWait) {
    float scaled = 0, unscaled = 0;
    int delayedCalls = 0;
    Linear(scaled, 10.0f, 1.0f);
    Linear(unscaled, 10.0f, 1.0f).SetIgnoreTimeScale();
    Tweens::DelayedCall(go, 0.25f, [&] { ++delayedCalls; }).SetIgnoreTimeScale();
    world.Get<Time>().SetTimeScale(0);
    Run(0.5f);
    EXPECT_EQ(scaled, 0.0f);
    EXPECT_NEAR(unscaled, 5.0f, 1e-3f);
    EXPECT_EQ(delayedCalls, 1);
    world.Get<Time>().SetTimeScale(1);
    // The scaled tween gained nothing while the scale was 0, so these 0.5 s bring it to 5. The
    // unscaled one has now had its full second.
    Run(0.5f);
    EXPECT_NEAR(scaled, 5.0f, 1e-3f);
    EXPECT_EQ(unscaled, 10.0f);
}

TEST_F(TweenTest, ScaledTweensFollowTheTimeScale) {
    Linear(value, 10.0f, 1.0f);
    world.Get<Time>().SetTimeScale(0.5f);
    // One second of frames at half scale advances the tween by 0.5 s, so it stands at 5.
    Run(1.0f);
    EXPECT_NEAR(value, 5.0f, 1e-3f);
}

TEST_F(TweenTest, PauseHoldsTheTweenAndPlayResumesIt) {
    Tween t = Linear(value, 10.0f, 1.0f);
    Run(0.25f);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    Run(0.5f);
    EXPECT_NEAR(value, 2.5f, 1e-3f);
    t.Play();
    // The tween has run 0.25 + 0.25 s, which gives 5. If the paused half second counted, it would
    // be at its end, 10.
    Run(0.25f);
    EXPECT_NEAR(value, 5.0f, 1e-3f);
}

TEST_F(TweenTest, RestartOfAKeptTweenReplaysFromItsStartValue) {
    int completions = 0;
    Tween t = Linear(value, 10.0f, 1.0f).SetAutoKill(false).OnComplete([&] { ++completions; });
    Run(1.25f);
    EXPECT_TRUE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    EXPECT_EQ(value, 10.0f);
    EXPECT_EQ(completions, 1);
    // The value is set to 3 by hand so that a replay or a further write by the completed tween
    // would be seen.
    t.Play(); // playing a completed tween does nothing
    value = 3;
    Run(0.25f);
    EXPECT_EQ(value, 3.0f);

    t.Restart();
    // Restart writes the start value at once, with no frame in between. It uses the 0 captured on
    // the first run, not the 3 now held by the variable.
    EXPECT_EQ(value, 0.0f); // back at the start value read the first time
    EXPECT_TRUE(t.IsPlaying());
    Run(0.5f);
    EXPECT_NEAR(value, 5.0f, 1e-3f);
    Run(0.75f);
    EXPECT_EQ(value, 10.0f);
    // The callback stays attached over a restart, so the second run adds its own completion.
    EXPECT_EQ(completions, 2);
}

TEST_F(TweenTest, RestartWaitsForTheDelayAgain) {
    Tween t = Linear(value, 10.0f, 1.0f).SetDelay(0.5f);
    Run(1.0f);
    ASSERT_NEAR(value, 5.0f, 1e-3f);
    t.Restart();
    // The first quarter second falls within the renewed 0.5 s delay. After the next half second
    // the tween itself has run 0.25 s, which gives 2.5.
    Run(0.25f);
    EXPECT_EQ(value, 0.0f);
    Run(0.5f);
    EXPECT_NEAR(value, 2.5f, 1e-3f);
}

TEST_F(TweenTest, FromStartsAtTheGivenValue) {
    value = 3;
    // Without an argument, From swaps the two ends: the tween runs from 10 to the current 3, and
    // halfway it is at 10 - 3.5 = 6.5. From(2.0f) keeps the end and replaces only the start, so
    // the other one is at 2 + 4 = 6.
    Linear(value, 10.0f, 1.0f).From(); // from 10 back to 3, applied at once
    EXPECT_EQ(value, 10.0f);
    float other = 0;
    Linear(other, 10.0f, 1.0f).From(2.0f);
    EXPECT_EQ(other, 2.0f);
    Run(0.5f);
    EXPECT_NEAR(value, 6.5f, 1e-3f);
    EXPECT_NEAR(other, 6.0f, 1e-3f);
    Run(0.75f);
    EXPECT_EQ(value, 3.0f);
    EXPECT_EQ(other, 10.0f);
}

TEST_F(TweenTest, AStartValueOfTheWrongTypeIsRefused) {
    LogCapture cap;
    glm::vec3 v{0};
    // An accepted start value is applied at once, as the test before shows, so v can be checked
    // without running a frame.
    Tweens::Field(*go, v, glm::vec3(1), 1.0f).From(5.0f);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "Tween: a start value of another type than the tween's is ignored"), 1);
    EXPECT_EQ(v, glm::vec3(0));
}

TEST_F(TweenTest, FloatTweenHandsEveryStepToItsCallbackAndEndsExactly) {
    std::vector<float> seen;
    Tweens::Float(*go, 100.0f, 200.0f, 2.0f, [&](float v) { seen.push_back(v); }).SetEase(Ease::Linear);
    Run(1.0f);
    // The callback runs once per frame and not at creation, so one second gives 60 calls.
    ASSERT_EQ(seen.size(), 60u);
    EXPECT_NEAR(seen.back(), 150.0f, 1e-2f);
    // These 90 frames hold the last 60 of the tween and 30 after its end, which must add no calls:
    // 120 in all.
    Run(1.5f);
    EXPECT_EQ(seen.back(), 200.0f);
    EXPECT_EQ(seen.size(), 120u);
}

TEST_F(TweenTest, ZeroDurationTweenEndsInItsFirstFrame) {
    int completions = 0;
    Tweens::Field(*go, value, 7.0f, 0.0f).OnComplete([&] { ++completions; });
    Frames(1);
    EXPECT_EQ(value, 7.0f);
    EXPECT_EQ(completions, 1);
    Frames(3);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, InstallingTwiceOnOneWorldAdvancesOncePerFrame) {
    // The fixture has already installed the manager on this world. A second hook would advance the
    // tween twice per frame and bring it to 10 after half a second.
    Tweens::Install(world);
    Linear(value, 10.0f, 1.0f);
    Run(0.5f);
    EXPECT_NEAR(value, 5.0f, 1e-3f);
}

// ---- owners ----

TEST_F(TweenTest, TweenOfADestroyedOwnerDiesBeforeWritingThroughIt) {
    GameObject* victim = GameObject::Create("victim", world);
    auto* h = victim->AddComponent<Holder>();
    int writes = 0, completions = 0;
    // The setters write straight into the destroyed memory: a write after destruction is a
    // use-after-free that the address sanitizer reports.
    Tween field = Tweens::To<float>(
        *h, [h] { return h->value; },
        [h, &writes](float v) {
            ++writes;
            h->value = v;
        },
        10.0f, 1.0f);
    field.OnComplete([&] { ++completions; });
    Tween move = Tweens::LocalMove(victim->transform(), glm::vec3(0, 0, 10), 1.0f).OnComplete([&] { ++completions; });
    // This tween is still in its delay when the owner goes, so it covers a death before the start
    // value has been read.
    Tween waiting = Tweens::Field(*h, h->value, 3.0f, 1.0f).SetDelay(0.5f).OnComplete([&] { ++completions; });
    Run(0.25f);
    // A quarter second is 15 frames with one write each.
    EXPECT_EQ(writes, 15);
    Destroy(victim);
    Frames(1); // still alive during this frame's tweens; destroyed at its end
    // The count is taken after the frame in which the owner was still alive, so a write in that
    // frame is allowed and any later one fails the test.
    const int atDestroy = writes;
    Run(2.0f);
    EXPECT_EQ(writes, atDestroy);
    // Losing the owner is a kill without completion.
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(field.IsActive());
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(waiting.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(TweenTest, OwnerDestroyedByAnEarlierTweenInTheSameFrameIsNotWritten) {
    Scene* other = world.CreateScene("other", "other");
    GameObject* victim = GameObject::Create("victim", other);
    auto* h = victim->AddComponent<Holder>();
    int writes = 0;
    Linear(value, 10.0f, 1.0f).OnUpdate([&] {
        // Unlike Destroy, which waits for the end of the frame, unloading the scene removes the
        // owner between two tweens of the same pass. This tween must be created first so that it
        // runs before the victim's. Clearing the pointer keeps the unload from being repeated.
        if (world.Get<Time>().FrameCount() == 3 && other) {
            world.UnloadScene(other); // destroys the victim now, inside the tween pass
            other = nullptr;
        }
    });
    Tweens::To<float>(
        *h, [h] { return h->value; },
        [h, &writes](float v) {
            ++writes;
            h->value = v;
        },
        10.0f, 1.0f);
    Frames(10);
    // The victim's tween wrote in frames 1 and 2; in frame 3 its owner was gone before its turn.
    // The one tween still active is the one on value.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
}

TEST_F(TweenTest, KillByOwnerStopsOnlyThatOwnersTweens) {
    GameObject* other = GameObject::Create("other", world);
    float a = 0, b = 0, c = 0;
    int completions = 0;
    Tweens::Field(*go, a, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    Tweens::Field(*go, b, 10.0f, 1.0f).OnComplete([&] { ++completions; });
    Tween kept = Tweens::Field(*other, c, 10.0f, 1.0f);
    Run(0.25f);
    EXPECT_TRUE(Tweens::IsTweening(*go));
    // Kill returns how many tweens it stopped. With true it also moves them to their end values
    // and runs their OnComplete callbacks, while the tween owned by other carries on.
    EXPECT_EQ(Tweens::Kill(*go, true), 2);
    EXPECT_EQ(a, 10.0f);
    EXPECT_EQ(b, 10.0f);
    EXPECT_EQ(completions, 2);
    EXPECT_FALSE(Tweens::IsTweening(*go));
    EXPECT_TRUE(kept.IsPlaying());
    EXPECT_EQ(Tweens::Kill(*other), 1);
    const float stopped = c;
    Run(0.25f);
    EXPECT_EQ(c, stopped);
}

// ---- handles and callbacks ----

TEST_F(TweenTest, HandlesOfDeadTweensDoNothing) {
    // A default-constructed handle refers to no tween. Its setters still return a handle, so a
    // chain of calls on it runs through without effect.
    Tween none;
    EXPECT_FALSE(none.IsActive());
    none.Kill(true);
    none.Restart();
    none.SetLoops(3).SetEase(Ease::InBack).Complete();

    Tween old = Linear(value, 10.0f, 1.0f);
    old.Kill();
    float other = 0;
    Tween fresh = Linear(other, 10.0f, 1.0f); // may reuse the same slot
    EXPECT_FALSE(old.IsActive());
    EXPECT_FALSE(old == fresh);
    // Were the old handle matched by slot alone, these calls could kill, complete or pause the
    // fresh tween.
    old.Kill();
    old.Complete();
    old.Pause();
    EXPECT_TRUE(fresh.IsPlaying());
    Run(0.5f);
    EXPECT_NEAR(other, 5.0f, 1e-3f);
}

TEST_F(TweenTest, CallbacksMayKillTheirOwnTweenAndStartNewOnes) {
    int updates = 0;
    // The handle is declared before the tween is made because the callback captures it by
    // reference and needs it filled in by the time the first frame runs.
    Tween self;
    self = Linear(value, 10.0f, 1.0f).OnUpdate([&] {
        ++updates;
        self.Kill();
    });
    float chained = 0;
    Tween first = Linear(chained, 1.0f, 0.25f);
    first.OnComplete([&] { Linear(chained, 0.0f, 0.25f); });
    Run(0.25f);
    EXPECT_EQ(updates, 1);
    EXPECT_FALSE(self.IsActive());
    // The 15th frame ends the first tween, and its callback adds the next one during that same
    // pass. The value is still exactly 1, so the new tween did not advance in that frame.
    EXPECT_EQ(chained, 1.0f);
    // Six frames are 0.1 s of 0.25 s, so the value has fallen by 0.4 to 0.6. A start one frame
    // earlier would give about 0.53.
    Frames(6);
    EXPECT_NEAR(chained, 0.6f, 1e-3f); // the chained tween starts in the frame after its creation
    Run(0.25f);
    EXPECT_EQ(chained, 0.0f);
}

// ---- transforms and paths ----

TEST_F(TweenTest, MoveReachesAWorldPositionUnderAParent) {
    GameObject* parent = GameObject::Create("parent", world);
    parent->transform().SetPosition({5, 0, 0});
    parent->transform().SetLocalScale(glm::vec3(2));
    GameObject* child = GameObject::Create("child", parent->transform());
    // The target is in world space. Under a parent at x = 5 with scale 2, world (0, 0, 10) is
    // local ((0 - 5) / 2, 0, 10 / 2) = (-2.5, 0, 5).
    Tweens::Move(child->transform(), {0, 0, 10}, 1.0f);
    Run(1.25f);
    const glm::vec3 p = child->transform().Position();
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.z, 10.0f, 1e-4f);
    EXPECT_NEAR(child->transform().LocalPosition().x, -2.5f, 1e-4f);
    EXPECT_NEAR(child->transform().LocalPosition().z, 5.0f, 1e-4f);
}

TEST_F(TweenTest, LocalMoveAndScaleInterpolate) {
    Transform& t = go->transform();
    Tweens::LocalMove(t, {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
    Tweens::Scale(t, glm::vec3(3, 1, 1), 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_NEAR(t.LocalPosition().y, 5.0f, 1e-3f);
    EXPECT_NEAR(t.LocalScale().x, 2.0f, 1e-3f);
}

TEST_F(TweenTest, FastRotationTakesTheShortWay) {
    Transform& t = go->transform();
    t.SetLocalEulerAngles({0, 350, 0});
    Tweens::LocalRotate(t, {0, 10, 0}, 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    // From 350 to 10 degrees the short way is 20 degrees through 0, so the midpoint is the
    // identity, written with w first. The long way round would be at 180 degrees here.
    EXPECT_TRUE(SameRotation(t.LocalRotation(), glm::quat(1, 0, 0, 0)));
    Run(0.75f);
    EXPECT_TRUE(SameRotation(t.LocalRotation(), EulerToQuat({0, 10, 0})));
}

TEST_F(TweenTest, RotationBeyond360WithIncrementalLoopsKeepsSpinning) {
    Transform& t = go->transform();
    // A target of 360 degrees is the same orientation as 0, so the short way would not turn at
    // all; FastBeyond360 keeps the full turn. The incremental loops add 360 each: 1.25 s is 450
    // degrees, seen as 90, and 2.5 s is 900, seen as 180.
    Tween spin = Tweens::Rotate(t, {0, 0, 360}, 1.0f, RotateMode::FastBeyond360)
                     .SetEase(Ease::Linear)
                     .SetLoops(-1, LoopType::Incremental);
    Run(0.25f);
    EXPECT_TRUE(SameRotation(t.Rotation(), EulerToQuat({0, 0, 90})));
    Run(1.0f);
    EXPECT_TRUE(SameRotation(t.Rotation(), EulerToQuat({0, 0, 90})));
    Run(1.25f);
    EXPECT_TRUE(SameRotation(t.Rotation(), EulerToQuat({0, 0, 180})));
    EXPECT_TRUE(spin.IsPlaying());
}

TEST_F(TweenTest, QuaternionRotationSlerpsToItsTarget) {
    Transform& t = go->transform();
    Tweens::Rotate(t, EulerToQuat({0, 90, 0}), 1.0f).SetEase(Ease::Linear);
    Run(0.5f);
    EXPECT_TRUE(SameRotation(t.Rotation(), EulerToQuat({0, 45, 0})));
    Run(0.75f);
    EXPECT_TRUE(SameRotation(t.Rotation(), EulerToQuat({0, 90, 0})));
}

TEST_F(TweenTest, JumpRisesAndLandsOnItsTarget) {
    struct Case {
        int jumps;
        float at;
        glm::vec3 expected;
    };
    // The height is 2 and each hop is a parabola, 4 * h * s * (1 - s) for a share s of the hop:
    // one jump at a quarter gives 4 * 2 * 0.25 * 0.75 = 1.5. With two jumps the same moment is the
    // top of the first hop, and halfway is the landing between them. x moves evenly whatever the
    // number of hops.
    const Case cases[] = {
        {1, 0.25f, {2.5f, 1.5f, 0}},
        {1, 0.5f, {5.0f, 2.0f, 0}},
        {1, 1.25f, {10.0f, 0.0f, 0}},
        {2, 0.25f, {2.5f, 2.0f, 0}},
        {2, 0.5f, {5.0f, 0.0f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.jumps);
        SCOPED_TRACE(c.at);
        glm::vec3 p{0};
        Tweens::Jump(
            *go, [&] { return p; }, [&](glm::vec3 v) { p = v; }, glm::vec3(10, 0, 0), 2.0f, c.jumps, 1.0f)
            .SetEase(Ease::Linear);
        Run(c.at);
        EXPECT_NEAR(p.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-3f);
        Tweens::KillAll();
    }
}

TEST_F(TweenTest, ColourTweenOfAGenericGetterAndSetter) {
    glm::vec4 colour{1, 1, 1, 1};
    Tweens::To(*go, [&] { return colour; }, [&](glm::vec4 c) { colour = c; }, glm::vec4(0, 0.5f, 1, 0), 0.5f)
        .SetEase(Ease::Linear);
    // Each channel moves on its own: halfway, red is between 1 and 0, green between 1 and 0.5, and
    // alpha between 1 and 0.
    Run(0.25f);
    EXPECT_NEAR(colour.r, 0.5f, 1e-3f);
    EXPECT_NEAR(colour.g, 0.75f, 1e-3f);
    EXPECT_NEAR(colour.a, 0.5f, 1e-3f);
}
