// Audio cues: clip choice by sequence mode, the channel's answers and warnings, the AudioCue
// component's play, stop and finish, and the priority levels.
#include "game/audio/audio_fixture.h"

#include "platform/log.h"
#include "platform/time.h"

using namespace AudioTesting;

namespace {

// Follows an audio cue from the choice of a clip, through the event channel, to the AudioCue
// component. The first tests draw from clip groups and cues directly, and Draw turns the draws
// into names that can be compared; it needs a group with clips, since it dereferences each result.
// The channel tests attach listeners, or none, and look at the answers and the log. The component
// tests put a recording listener on the channel, so they check which requests the component raises
// and when, without any sound being played.
std::vector<std::string> Draw(AudioClipsGroup& g, int n) {
    std::vector<std::string> names;
    for (int i = 0; i < n; ++i) names.push_back(g.GetNextClip()->Name());
    return names;
}

AudioClipsGroup Group(SequenceMode mode, std::initializer_list<const char*> names) {
    AudioClipsGroup g;
    g.sequenceMode = mode;
    for (const char* n : names) g.audioClips.push_back(Tone(n, 0.1f));
    return g;
}

// The two spaces before "for" are part of the expected text, and cues/x is the name the channel
// test gives its cue.
const char* kPlayWarning = "An AudioCue play event was requested  for cues/x, but nobody picked it up. Check why "
                           "there is no AudioManager already loaded, and make sure it's listening on this AudioCue "
                           "Event channel.";
const char* kStopWarning = "An AudioCue stop event was requested, but nobody picked it up. Check why there is no "
                           "AudioManager already loaded, and make sure it's listening on this AudioCue Event channel.";
const char* kFinishWarning = "An AudioCue finish event was requested, but nobody picked it up. Check why there is "
                             "no AudioManager already loaded, and make sure it's listening on this AudioCue Event "
                             "channel.";

} // namespace

TEST(AudioClipsGroupTest, SequentialGoesRoundFromTheFirstClip) {
    auto g = Group(SequenceMode::Sequential, {"A", "B", "C"});
    EXPECT_EQ(Draw(g, 7), (std::vector<std::string>{"A", "B", "C", "A", "B", "C", "A"}));
}

TEST(AudioClipsGroupTest, NoImmediateRepeatAlternatesTwoClipsAfterTheFirstDraw) {
    // A fresh group each round, because with two clips only the first draw is open: after it,
    // barring a repeat forces strict alternation.
    for (int round = 0; round < 20; ++round) {
        auto g = Group(SequenceMode::RandomNoImmediateRepeat, {"A", "B"});
        auto names = Draw(g, 12);
        for (size_t i = 1; i < names.size(); ++i) ASSERT_NE(names[i], names[i - 1]) << "draw " << i;
    }
}

TEST(AudioClipsGroupTest, RandomDrawsEveryClipAndMayRepeat) {
    auto g = Group(SequenceMode::Random, {"A", "B", "C"});
    // With 300 even draws from three clips, the chance that one is missed or that no two
    // neighbours match is too small to matter, so the test needs no fixed seed.
    auto names = Draw(g, 300);
    int repeats = 0;
    for (size_t i = 1; i < names.size(); ++i) repeats += names[i] == names[i - 1];
    EXPECT_GT(repeats, 0);
    for (const char* n : {"A", "B", "C"}) EXPECT_NE(std::find(names.begin(), names.end(), n), names.end());
}

TEST(AudioClipsGroupTest, OneClipIsAlwaysThatClipInEveryMode) {
    // With a single clip the rule against repeats has to give way: the group must return that clip
    // again and not look for another.
    for (auto mode : {SequenceMode::Random, SequenceMode::RandomNoImmediateRepeat, SequenceMode::Sequential}) {
        auto g = Group(mode, {"Only"});
        EXPECT_EQ(Draw(g, 5), (std::vector<std::string>(5, "Only"))) << static_cast<int>(mode);
    }
    AudioClipsGroup empty;
    // An empty group answers null, so this calls GetNextClip itself; Draw would dereference the
    // null.
    EXPECT_EQ(empty.GetNextClip(), nullptr);
}

TEST(AudioCueSOTest, GivesOneClipPerGroupInGroupOrderAndAdvancesEveryGroup) {
    auto a = Tone("A", 0.1f), b = Tone("B", 0.1f), c = Tone("C", 0.1f);
    auto cue = Cue({{a, b}, {c}, {b}});
    // Only this group has two clips, so making it sequential makes the whole result predictable.
    // Clip b also stands in the third group, which shows that groups do not share their position
    // or remove duplicates.
    cue->_audioClipGroups[0].sequenceMode = SequenceMode::Sequential;
    auto first = cue->GetClips();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0], a);
    EXPECT_EQ(first[1], c);
    EXPECT_EQ(first[2], b);
    // A second call moves the first group on from a to b, so asking for the clips changes the
    // cue's state.
    EXPECT_EQ(cue->GetClips()[0], b);
}

TEST(PriorityLevelTest, LevelsHaveTheirValuesAndLowIs194) {
    EXPECT_EQ(static_cast<int>(PriorityLevel::Highest), 0);
    EXPECT_EQ(static_cast<int>(PriorityLevel::High), 64);
    EXPECT_EQ(static_cast<int>(PriorityLevel::Standard), 128);
    EXPECT_EQ(static_cast<int>(PriorityLevel::Low), 194);
    EXPECT_EQ(static_cast<int>(PriorityLevel::VeryLow), 256);
    AudioConfigurationSO c;
    EXPECT_EQ(c.Priority(), 128);
    // The number and the level are two views of one setting: writing 194 must read back as Low.
    c.SetPriority(194);
    EXPECT_EQ(c.priorityLevel, PriorityLevel::Low);
}

TEST(AudioConfigurationSOTest, ApplyToCopiesEverySetting) {
    auto group = std::make_shared<AudioMixerGroup>();
    // The numeric settings all get different values, so a copy into the wrong field fails. The
    // negative pitch and the reverb mix above 1 must arrive as they are, not clamped.
    AudioConfigurationSO c;
    c.outputAudioMixerGroup = group;
    c.priorityLevel = PriorityLevel::Low;
    c.mute = true;
    c.volume = 0.3f;
    c.pitch = -2;
    c.panStereo = 0.4f;
    c.reverbZoneMix = 1.05f;
    c.spatialBlend = 0.25f;
    c.rollOffMode = AudioRolloffMode::Linear;
    c.minDistance = 3;
    c.maxDistance = 70;
    c.spread = 90;
    c.dopplerLevel = 2.5f;
    c.bypassEffects = c.bypassListenerEffects = c.bypassReverbZones = true;
    c.ignoreListenerVolume = c.ignoreListenerPause = true;
    World world;
    auto* s = GameObject::Create("S", world)->AddComponent<AudioSource>();
    c.ApplyTo(*s);
    EXPECT_EQ(s->outputAudioMixerGroup, group);
    EXPECT_EQ(s->priority, 194);
    EXPECT_TRUE(s->mute);
    EXPECT_FLOAT_EQ(s->volume, 0.3f);
    EXPECT_FLOAT_EQ(s->pitch, -2);
    EXPECT_FLOAT_EQ(s->panStereo, 0.4f);
    EXPECT_FLOAT_EQ(s->reverbZoneMix, 1.05f);
    EXPECT_FLOAT_EQ(s->spatialBlend, 0.25f);
    EXPECT_EQ(s->rolloffMode, AudioRolloffMode::Linear);
    EXPECT_FLOAT_EQ(s->minDistance, 3);
    EXPECT_FLOAT_EQ(s->maxDistance, 70);
    EXPECT_FLOAT_EQ(s->spread, 90);
    EXPECT_FLOAT_EQ(s->dopplerLevel, 2.5f);
    EXPECT_TRUE(s->bypassEffects && s->bypassListenerEffects && s->bypassReverbZones);
    EXPECT_TRUE(s->ignoreListenerVolume && s->ignoreListenerPause);
}

TEST(AudioCueKeyTest, EqualWhenValueAndCueAreTheSame) {
    AudioCueSO a, b;
    EXPECT_EQ(AudioCueKey(3, &a), AudioCueKey(3, &a));
    // Both cues are freshly made and alike, yet the keys differ: a key compares the cue's address,
    // not its content.
    EXPECT_NE(AudioCueKey(3, &a), AudioCueKey(3, &b));
    EXPECT_NE(AudioCueKey(3, &a), AudioCueKey(4, &a));
    EXPECT_EQ(AudioCueKey::Invalid, AudioCueKey(-1, nullptr));
    // Equal keys must hash alike, or a hashed container would not find an entry again.
    EXPECT_EQ(std::hash<AudioCueKey>()(AudioCueKey(3, &a)), std::hash<AudioCueKey>()(AudioCueKey(3, &a)));
}

TEST(AudioCueEventChannelTest, WithoutListenersEachRequestWarnsAndAnswersNothing) {
    AudioCueEventChannelSO channel;
    AudioCueSO cue;
    cue.SetName("cues/x");
    // Has to exist before the requests are raised, in order to catch their warnings.
    LogCapture log;
    // With nobody to answer, a play gives the invalid key and a stop or finish gives false, so the
    // caller can tell that it holds no running sound.
    EXPECT_EQ(channel.RaisePlayEvent(&cue, nullptr, glm::vec3(0)), AudioCueKey::Invalid);
    EXPECT_FALSE(channel.RaiseStopEvent(AudioCueKey(0, &cue), &cue));
    EXPECT_FALSE(channel.RaiseFinishEvent(AudioCueKey(0, &cue)));
    EXPECT_EQ(log.Count(LogLevel::Warning, kPlayWarning), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, kStopWarning), 1);
    EXPECT_EQ(log.Count(LogLevel::Warning, kFinishWarning), 1);
}

TEST(AudioCueEventChannelTest, EveryListenerIsCalledAndTheLastAnswerCounts) {
    AudioCueEventChannelSO channel;
    AudioCueSO cue;
    std::vector<int> calls;
    channel.OnAudioCuePlayRequested.AddListener([&](AudioCueSO* c, AudioConfigurationSO*, glm::vec3, GameObject*) {
        calls.push_back(1);
        return AudioCueKey(7, c);
    });
    channel.OnAudioCuePlayRequested.AddListener([&](AudioCueSO* c, AudioConfigurationSO*, glm::vec3, GameObject*) {
        calls.push_back(2);
        return AudioCueKey(9, c);
    });
    // Both listeners run in the order they were added, and key 9 from the second replaces key 7
    // from the first.
    EXPECT_EQ(channel.RaisePlayEvent(&cue, nullptr, glm::vec3(0)), AudioCueKey(9, &cue));
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

// The component against a channel that records what reaches it.
struct AudioCueComponent : AudioWorld {
    // plays also numbers the keys handed out: the first play gets key 1, the second key 2.
    int plays = 0, stops = 0, finishes = 0;
    // What the stop and finish listeners answer. A test sets one to false to act as a manager that
    // no longer knows the sound.
    bool stopAnswer = true, finishAnswer = true;
    uint64_t playFrame = 0;
    AudioCue* cueComponent = nullptr;
    std::shared_ptr<AudioCueSO> cue = Cue({{Tone("A", 0.2f)}});
    void SetUp() override {
        AudioWorld::SetUp();
        sfxChannel->OnAudioCuePlayRequested.AddListener([this](AudioCueSO* c, AudioConfigurationSO*, glm::vec3, GameObject*) {
            ++plays;
            playFrame = world.Get<Time>().FrameCount();
            return AudioCueKey(plays, c);
        });
        sfxChannel->OnAudioCueStopRequested.AddListener([this](AudioCueKey, AudioCueSO*) {
            ++stops;
            return stopAnswer;
        });
        sfxChannel->OnAudioCueFinishRequested.AddListener([this](AudioCueKey) {
            ++finishes;
            return finishAnswer;
        });
    }
    AudioCue& Make(bool playOnStart, float delay) {
        GameObject* go = GameObject::Create("Cue", world);
        // Inactive while the fields are filled in, so that the component finds its cue, channel
        // and start settings in place when it is switched on.
        go->SetActive(false);
        cueComponent = go->AddComponent<AudioCue>();
        cueComponent->audioCue = cue;
        cueComponent->audioConfiguration = effects;
        cueComponent->audioCueEventChannel = sfxChannel;
        cueComponent->playOnStart = playOnStart;
        cueComponent->delay = delay;
        go->SetActive(true);
        return *cueComponent;
    }
};

TEST_F(AudioCueComponent, PlayOnStartWithNoDelayPlaysOnALaterFrameThanItsFirst) {
    Make(true, 0);
    // The first frame must pass without a play and the second must bring it. The longer run at the
    // end shows that the start play happens once and does not repeat.
    world.Frame(kFrame);
    const uint64_t first = world.Get<Time>().FrameCount();
    EXPECT_EQ(plays, 0) << "never within its first frame";
    world.Frame(kFrame);
    EXPECT_EQ(plays, 1);
    EXPECT_GT(playFrame, first);
    Run(1.0f);
    EXPECT_EQ(plays, 1);
}

TEST_F(AudioCueComponent, PlayOnStartWaitsItsDelayInGameTime) {
    Make(true, 0.5f);
    // The checks fall at about 0.45 and 0.55 seconds, on either side of the 0.5 delay, so the
    // exact frame on which the delay ends does not matter.
    Run(0.45f);
    EXPECT_EQ(plays, 0);
    Run(0.1f);
    EXPECT_EQ(plays, 1);
}

TEST_F(AudioCueComponent, AStopOrFinishWithoutAPlayRaisesNothing) {
    AudioCue& c = Make(false, 0);
    world.Frame(kFrame);
    // No warning is expected either: without a key the component does not turn to the channel at
    // all.
    LogCapture log;
    c.StopAudioCue();
    c.FinishAudioCue();
    EXPECT_EQ(stops, 0);
    EXPECT_EQ(finishes, 0);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(AudioCueComponent, TheKeyIsKeptWhileStopsSucceedAndDroppedOnAFalseAnswer) {
    AudioCue& c = Make(false, 0);
    world.Frame(kFrame);
    c.PlayAudioCue();
    EXPECT_EQ(c.ControlKey(), AudioCueKey(1, cue.get()));
    // A true answer leaves the key in place, so the same sound can still be addressed afterwards.
    c.StopAudioCue();
    EXPECT_EQ(c.ControlKey(), AudioCueKey(1, cue.get())) << "a stop that was answered keeps the key";
    stopAnswer = false;
    // This second stop still reaches the channel, because the key was kept; the false answer then
    // makes the component drop it.
    c.StopAudioCue();
    EXPECT_EQ(c.ControlKey(), AudioCueKey::Invalid);
    // With the key gone this call raises nothing, which is why the count below is 2 after three
    // calls.
    c.StopAudioCue();
    EXPECT_EQ(stops, 2);

    // A new play gives the component a key again, so the finish has something to ask about; its
    // false answer clears the key just as a stop's does.
    c.PlayAudioCue();
    finishAnswer = false;
    c.FinishAudioCue();
    EXPECT_EQ(c.ControlKey(), AudioCueKey::Invalid);
}

TEST_F(AudioCueComponent, DestroyingTheComponentStopsItsSound) {
    AudioCue& c = Make(false, 0);
    world.Frame(kFrame);
    c.PlayAudioCue();
    Destroy(&c.gameObject());
    // Gives the destruction a frame to be carried out before the stop is counted. The reference c
    // must not be used from here on.
    world.Frame(kFrame);
    EXPECT_EQ(stops, 1);
}
