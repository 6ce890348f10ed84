// Sequences driven through a real world: placement of steps, ordering of their callbacks, loops,
// restart and complete, owners that die, and the rules for adding steps.
#include <gtest/gtest.h>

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

namespace {

struct Event {
    std::string name;
    double time;
};

struct SequenceTest : TweenTesting::TweenTest {
    std::vector<Event> events;
    // The time is read when the callback runs, not when it is made. The name is kept as a pointer,
    // so it must outlive the callback; the tests pass literals.
    std::function<void()> Log(const char* name) {
        return [this, name] { events.push_back({name, world.Get<Time>().TimeSinceStart()}); };
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const Event& e : events) out.push_back(e.name);
        return out;
    }
    // Finds the first event of that name. A name that never ran gives -1, which is far outside the
    // tolerance of the times expected here.
    double TimeOf(const std::string& name) const {
        for (const Event& e : events)
            if (e.name == name) return e.time;
        return -1;
    }

    // A warning that shows steadily, fades out, flickers ten times and goes dark.
    float alpha = 0;
    // flickers goes up once when the delayed fade-out finishes, not once per flicker; ends counts
    // completions of the whole sequence.
    int flickers = 0, ends = 0;
    // The steps take 0.1, then 1.5 + 0.1, then 10 x 0.1, then 0.1, which makes 2.8 seconds. Ten
    // yoyo legs are an even count, so they end back at 0.
    Sequence BuildFlash() {
        Sequence s = Tweens::NewSequence(go);
        s.Append(Linear(alpha, 1, 0.1f))
            .Append(Linear(alpha, 0, 0.1f).SetDelay(1.5f).OnComplete([this] { ++flickers; }))
            .Append(Linear(alpha, 1, 0.1f).SetLoops(10, LoopType::Yoyo))
            .Append(Linear(alpha, 0, 0.1f));
        // Without auto-kill the sequence outlives its end and can be restarted; the pause keeps it
        // from moving until a test restarts it.
        s.OnComplete([this] { ++ends; }).SetAutoKill(false).Pause();
        return s;
    }
};

// Callbacks run on whole frames, so one may come up to a frame after its place on the timeline.
constexpr double kFrame = 1.0 / 60.0;

} // namespace

TEST_F(SequenceTest, AppendJoinIntervalAndCallbackRunInTimelineOrder) {
    float a = 0, b = 0, c = 0;
    Sequence s = Tweens::NewSequence();
    // A takes 0 to 1, B 0 to 0.5, the interval lasts until 1.5, where the callback sits, and C
    // runs from 1.5 to 2.5.
    s.Append(Linear(a, 1, 1.0f).OnComplete(Log("A")))
        .Join(Linear(b, 1, 0.5f).OnComplete(Log("B")))
        .AppendInterval(0.5f)
        .AppendCallback(Log("call"))
        .Append(Linear(c, 1, 1.0f).OnComplete(Log("C")));
    s.OnComplete(Log("sequence"));
    EXPECT_NEAR(s.Duration(), 2.5f, 1e-5f);

    Run(0.25f);
    EXPECT_NEAR(a, 0.25f, 1e-3f);
    EXPECT_NEAR(b, 0.5f, 1e-3f); // joined: runs alongside A
    Run(1.75f);
    EXPECT_NEAR(c, 0.5f, 1e-3f); // starts after the interval
    Run(1.0f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "call", "C", "sequence"}));
    EXPECT_NEAR(TimeOf("B"), 0.5, kFrame + 1e-4);
    EXPECT_NEAR(TimeOf("A"), 1.0, kFrame + 1e-4);
    EXPECT_NEAR(TimeOf("call"), 1.5, kFrame + 1e-4);
    EXPECT_NEAR(TimeOf("C"), 2.5, kFrame + 1e-4);
    EXPECT_EQ(a, 1.0f);
    EXPECT_EQ(c, 1.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, InsertAndPrependIntervalPlaceStepsOnTheTimeline) {
    float a = 0, d = 0;
    Sequence s = Tweens::NewSequence();
    // Before the last call A takes 0 to 1, D 0.25 to 0.5, and the callback sits at 0.75.
    // Prepending shifts them by 0.5, to 0.5 to 1.5, 0.75 to 1, and 1.25.
    s.Append(Linear(a, 1, 1.0f).OnComplete(Log("A")))
        .Insert(0.25f, Linear(d, 1, 0.25f).OnComplete(Log("D")))
        .InsertCallback(0.75f, Log("call"))
        .PrependInterval(0.5f);
    EXPECT_NEAR(s.Duration(), 1.5f, 1e-5f);
    Run(0.75f);
    EXPECT_NEAR(a, 0.25f, 1e-3f);
    EXPECT_NEAR(d, 0.0f, 1e-3f); // reached just now at the earliest
    Run(1.0f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"D", "call", "A"}));
    EXPECT_NEAR(TimeOf("D"), 1.0, kFrame + 1e-4);
    EXPECT_NEAR(TimeOf("call"), 1.25, kFrame + 1e-4);
    EXPECT_NEAR(TimeOf("A"), 1.5, kFrame + 1e-4);
}

TEST_F(SequenceTest, FlashTimelineReadsEachStepsStartWhenReached) {
    Sequence flash = BuildFlash();
    EXPECT_NEAR(flash.Duration(), 2.8f, 1e-5f);
    Run(1.0f);
    EXPECT_EQ(alpha, 0.0f); // built paused
    EXPECT_EQ(flickers, 0);

    flash.Restart();
    struct Sample {
        int frame; // since the restart
        float alpha;
        int flickers;
        int ends;
    };
    // At 60 frames a second, frame 99 is 1.65 s, halfway through the fade-out from 1.6 to 1.7.
    // Frame 104 is 1.733 s, a third into the first flicker, and frame 110 is 1.833 s, a third into
    // the second, which has come down from 1 to 2/3.
    const Sample samples[] = {
        {3, 0.5f, 0, 0},        // fading in
        {60, 1.0f, 0, 0},       // shown steadily
        {99, 0.5f, 0, 0},       // fading out from 1: the step's start was read when it was reached
        {104, 1.0f / 3, 1, 0},  // first flicker, rising
        {110, 2.0f / 3, 1, 0},  // second flicker runs backwards
        {165, 0.0f, 1, 0},      // last step
        {170, 0.0f, 1, 1},      // done
    };
    int frame = 0;
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.frame);
        Frames(s.frame - frame);
        frame = s.frame;
        EXPECT_NEAR(alpha, s.alpha, 1e-3f);
        EXPECT_EQ(flickers, s.flickers);
        EXPECT_EQ(ends, s.ends);
    }
    EXPECT_TRUE(flash.IsActive());
    EXPECT_TRUE(flash.IsComplete());

    flash.Restart(); // a kept sequence plays again from the beginning, wait included
    Frames(99);
    EXPECT_NEAR(alpha, 0.5f, 1e-3f);
    // 99 + 75 frames is 2.9 s, past the end at 2.8. The counters were not reset, so each goes from
    // 1 to 2.
    Frames(75);
    EXPECT_EQ(flickers, 2);
    EXPECT_EQ(ends, 2);
}

TEST_F(SequenceTest, CompletingASequenceRunsStepCallbacksOnlyWhenAsked) {
    struct Case {
        bool withStepCallbacks;
        int flickers;
    };
    for (const Case& c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.withStepCallbacks);
        flickers = ends = 0;
        alpha = 0;
        Sequence flash = BuildFlash();
        flash.Restart();
        // Half a second in, the fade-in is done and the fade-out is still in its delay, so its
        // callback has not run when Complete jumps ahead.
        Run(0.5f);
        ASSERT_EQ(alpha, 1.0f);
        flash.Complete(c.withStepCallbacks);
        EXPECT_EQ(alpha, 0.0f);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(flickers, c.flickers);
        EXPECT_TRUE(flash.IsComplete());
        Run(1.0f);
        EXPECT_EQ(ends, 1);
        // Without auto-kill the completed sequence stays alive, so it is killed before the next
        // round builds another on the same alpha.
        flash.Kill();
    }
}

TEST_F(SequenceTest, RestartRewindsStepsSoTheFirstStepsStartWins) {
    float x = 0;
    Sequence s = Tweens::NewSequence();
    s.Append(Linear(x, 1, 0.5f)).Append(Linear(x, 2, 0.5f));
    Run(0.75f);
    ASSERT_NEAR(x, 1.5f, 1e-3f);
    s.Restart();
    // Checked with no frame in between, so Restart itself must write the value. Going back just to
    // the second step's start would leave 1.
    EXPECT_EQ(x, 0.0f);
    Run(0.25f);
    EXPECT_NEAR(x, 0.5f, 1e-3f);
    Run(0.5f);
    EXPECT_NEAR(x, 1.5f, 1e-3f);
}

TEST_F(SequenceTest, LoopsReplayTheTimelineAndItsCallbacks) {
    struct Case {
        const char* name;
        LoopType type;
        int loops;
        float at;
        float a;
        int calls;
        int completions;
    };
    // The callback sits at 0.5 in a forward leg, so the endless row at 3.75 has passed 0.5, 1.5,
    // 2.5 and 3.5: four calls. A yoyo back leg crosses it at 1.5, so the two-loop row at 2.5 with
    // one call shows that it stays silent there.
    const Case cases[] = {
        {"restart, second loop", LoopType::Restart, 2, 1.75f, 0.75f, 2, 0},
        {"restart, done", LoopType::Restart, 2, 2.5f, 1.0f, 2, 1},
        {"yoyo, back leg calls nothing", LoopType::Yoyo, 2, 1.25f, 0.75f, 1, 0},
        {"yoyo, even count ends at the start", LoopType::Yoyo, 2, 2.5f, 0.0f, 1, 1},
        {"yoyo, forward again calls again", LoopType::Yoyo, 3, 2.75f, 0.75f, 2, 0},
        {"endless restart", LoopType::Restart, -1, 3.75f, 0.75f, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float a = 0;
        int calls = 0, completions = 0;
        Sequence s = Tweens::NewSequence();
        s.Append(Linear(a, 1, 1.0f)).InsertCallback(0.5f, [&] { ++calls; });
        s.SetLoops(c.loops, c.type).OnComplete([&] { ++completions; });
        Run(c.at);
        EXPECT_NEAR(a, c.a, 2e-3f);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(completions, c.completions);
        // Unfinished sequences, the endless one among them, hold references to this round's locals
        // and must be gone before those leave scope.
        Tweens::KillAll();
    }
}

TEST_F(SequenceTest, CompleteOfAYoyoSequenceWithAnEvenCountEndsAtTheStart) {
    float a = 0;
    Sequence s = Tweens::NewSequence();
    s.Append(Linear(a, 1, 1.0f)).SetLoops(2, LoopType::Yoyo);
    Run(0.5f);
    // Jumps from the middle of the first leg to the end of the second, where a is 0 again, not to
    // the 1 that ends the leg in progress.
    s.Complete();
    EXPECT_EQ(a, 0.0f);
    EXPECT_FALSE(s.IsActive());
}

TEST_F(SequenceTest, NestedSequencePlaysAsOneStep) {
    float b = 0;
    Sequence inner = Tweens::NewSequence();
    inner.Append(Linear(b, 1, 0.5f)).AppendCallback(Log("inner"));
    Sequence outer = Tweens::NewSequence();
    outer.AppendInterval(1.0f).Append(inner).AppendCallback(Log("outer"));
    EXPECT_NEAR(outer.Duration(), 1.5f, 1e-5f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    Run(1.25f);
    EXPECT_NEAR(b, 0.5f, 1e-3f);
    Run(0.5f);
    // Both callbacks sit at 1.5 s, the end of the nested sequence, and the nested one has to come
    // first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"inner", "outer"}));
    EXPECT_NEAR(TimeOf("inner"), 1.5, kFrame + 1e-4);
    EXPECT_FALSE(inner.IsActive());
}

TEST_F(SequenceTest, KillingASequenceKillsItsSteps) {
    float a = 0;
    Tween step = Linear(a, 1, 1.0f);
    Sequence s = Tweens::NewSequence();
    s.Append(step).AppendCallback(Log("call"));
    Run(0.5f);
    s.Kill();
    const float stopped = a;
    Run(1.0f);
    EXPECT_EQ(a, stopped);
    EXPECT_FALSE(step.IsActive());
    EXPECT_TRUE(events.empty());
}

TEST_F(SequenceTest, SequenceOfADestroyedOwnerDiesWithoutCallingOrWriting) {
    GameObject* victim = GameObject::Create("victim", world);
    auto* h = victim->AddComponent<Holder>();
    // The victim owns the sequence while the step is tied to go, which stays alive, so the
    // victim's death has to reach the step through the sequence.
    Sequence s = Tweens::NewSequence(victim);
    // The step writes straight into the victim's memory: a late write is a use-after-free.
    s.Append(Tweens::To<float>(*go, [h] { return h->value; }, [h](float v) { h->value = v; }, 1.0f, 1.0f))
        .AppendCallback(Log("call"));
    s.OnComplete(Log("sequence"));
    Run(0.5f);
    Destroy(victim);
    Run(2.0f);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(s.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST_F(SequenceTest, StepOfADestroyedOwnerStopsWhileTheSequenceKeepsItsTiming) {
    GameObject* victim = GameObject::Create("victim", world);
    auto* h = victim->AddComponent<Holder>();
    float other = 0;
    // The reverse of the test above: the sequence has no owner, and the first step belongs to the
    // victim's component.
    Sequence s = Tweens::NewSequence();
    s.Append(Tweens::To<float>(*h, [h] { return h->value; }, [h](float v) { h->value = v; }, 1.0f, 1.0f)
                 .OnComplete(Log("dead step")))
        .Join(Linear(other, 1, 1.0f))
        .AppendCallback(Log("call"));
    s.OnComplete(Log("sequence"));
    Run(0.5f);
    Destroy(victim);
    Run(1.0f);
    EXPECT_EQ(Names(), (std::vector<std::string>{"call", "sequence"}));
    EXPECT_NEAR(TimeOf("call"), 1.0, kFrame + 1e-4);
    EXPECT_EQ(other, 1.0f);
}

TEST_F(SequenceTest, StepsAreAddedOnlyBeforeTheSequenceStartsAndOnlyFreshTweens) {
    LogCapture cap;
    float a = 0, b = 0, c = 0;
    Tween running = Linear(a, 1, 1.0f);
    Run(0.25f);
    Sequence s = Tweens::NewSequence();
    s.Append(running);
    EXPECT_EQ(cap.Count(LogLevel::Warning,
                        "Tween: only a tween that has not started and is in no sequence can be added to a sequence"),
              1);
    EXPECT_TRUE(running.IsPlaying()); // left alone
    s.Append(Linear(b, 1, 1.0f).SetLoops(-1));
    EXPECT_EQ(cap.Count(LogLevel::Warning, "Tween: an endless tween inside a sequence plays once"), 1);
    // Still one second: the refused tween added nothing, and the endless one counts as a single
    // loop.
    EXPECT_NEAR(s.Duration(), 1.0f, 1e-5f);
    // One frame is enough to start the sequence, which closes it to further steps.
    Frames(1);
    s.Append(Linear(c, 1, 1.0f));
    EXPECT_EQ(cap.Count(LogLevel::Warning,
                        "Tween: steps cannot be added to a sequence that has started or is inside another one"),
              1);
    EXPECT_NEAR(s.Duration(), 1.0f, 1e-5f);
}

TEST_F(SequenceTest, ControlCallsOnAStepAreLeftToItsSequence) {
    float a = 0;
    Tween step = Linear(a, 1, 1.0f);
    Sequence s = Tweens::NewSequence();
    s.Append(step);
    Run(0.25f);
    step.Kill();
    step.Pause();
    step.Complete();
    EXPECT_TRUE(step.IsActive());
    Run(0.25f);
    // Half a second of undisturbed play gives 0.5; a kill or pause that took effect would leave
    // 0.25, and a completion 1.
    EXPECT_NEAR(a, 0.5f, 1e-3f);
}
