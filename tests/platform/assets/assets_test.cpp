// Content loading: asynchronous completion on the main thread, handles, prefabs from content
// files with references resolved inside the hierarchy, shared data assets.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "platform/assets/asset_registry.h"
#include "platform/assets/assets.h"
#include "platform/log.h"
#include "platform/screen_fade.h"
#include "platform/world.h"
#include "support/expected_errors.h"

using namespace Tolvan::Platform;

namespace {

// Loads content through a World stepped by hand and checks what a caller gets back: handles, built
// prefabs, shared data assets and scenes. The fixture registers small component and asset types,
// fills the shared registry with entries made in memory and installs the loader on its world. A
// load call returns a handle whose work is still to be done; a frame lets it complete, and the
// test then reads the result from the handle. Scene tests also count frames, because a build or an
// unload may be spread over several of them.
class Wheel : public Component {
public:
    float radius = 0;
    // The name given here is the key looked up in the component's content entry, so "radius": 0.4
    // in the bikes/red text ends up in this member.
    void Fields(FieldList& f) override { f("radius", radius); }
};

// A data asset rather than a component: its content keeps the values in a "fields" object, while a
// component in a prefab has them right beside its "type".
class Settings : public Asset {
public:
    int lanes = 0;
    std::vector<float> xs;
    void Fields(FieldList& f) override { f("lanes", lanes)("xs", xs); }
};

// Has one member for each kind of reference a prefab can hold: a component and a transform, both
// named by a path inside the prefab, and a data asset named by its address. They start out null,
// so a non-null value after a build shows that the reference was resolved.
class Bike : public Component {
public:
    float speed = 0;
    Wheel* front = nullptr;
    Transform* seat = nullptr;
    std::shared_ptr<Settings> settings;
    bool awokeWithFields = false;
    void Fields(FieldList& f) override { f("speed", speed)("front", front)("seat", seat)("settings", settings); }
    // Records the state at the moment of the callback. Speed defaults to 0 and front to null, so
    // the flag turns true only if both were filled in before Awake ran; setting them afterwards
    // would leave it false.
    void Awake() override { awokeWithFields = speed > 0 && front != nullptr; }
};

// Fields whose defaults are true and non-zero: content that sets them to false or 0 must be read.
class Lamp : public Component {
public:
    bool glows = true;
    bool blinks = true;
    float brightness = 1;
    int count = 3;
    void Fields(FieldList& f) override { f("glows", glows)("blinks", blinks)("brightness", brightness)("count", count); }
};

// Notes its Start, by its object's name.
class Starter : public Component {
public:
    // Static because scene builders add these components without a list to hand over. It points at
    // a local of the test that uses it, so that test must set it back to null before returning.
    // While it is null, Start notes nothing.
    static inline std::vector<std::string>* started = nullptr;
    void Start() override {
        if (started) started->push_back(gameObject().Name());
    }
};

// Makes a registry entry without a file. The address and type go both into the entry's own members
// and into its JSON; data is taken by value, so adding the two keys changes this copy and not the
// caller's object.
AssetEntry Entry(const std::string& address, const std::string& type, nlohmann::ordered_json data,
                 std::vector<std::string> labels = {}) {
    AssetEntry e;
    e.address = address;
    e.type = type;
    e.labels = std::move(labels);
    data["address"] = address;
    data["type"] = type;
    e.data = std::move(data);
    return e;
}

// Gives each test a fresh world with the loader installed. The world is a member, so it is still
// alive when TearDown shuts the loader down.
struct Loading : ::testing::Test {
    World world;
    void SetUp() override {
        Component::Register<Wheel>("Wheel");
        Component::Register<Bike>("Bike");
        Component::Register<Starter>("Starter");
        Component::Register<Lamp>("Lamp");
        Asset::Register<Settings>("TestSettingsSO");
        auto& r = AssetRegistry::Get();
        // The registry is shared and outlives a single test, so entries left by an earlier one are
        // dropped before these are added.
        r.Clear();
        r.Add(Entry("settings/road", "TestSettingsSO", {{"fields", {{"lanes", 3}, {"xs", {-3, 0, 3}}}}}));
        // The two references are written as paths below the root: "Front" leads to the Wheel on
        // that child, "Body/Seat" to a transform two levels down. The label "Bike" is shared with
        // the blue bike, so loading by that label finds two prefabs.
        r.Add(Entry("bikes/red", "prefab",
                    nlohmann::ordered_json::parse(R"({"root": {"name": "RedBike", "tag": "Player", "layer": "Player",
                      "components": [{"type": "Bike", "speed": 15, "front": "Front", "seat": "Body/Seat",
                                      "settings": "settings/road"}],
                      "children": [{"name": "Front", "position": [0, 0.4, 1],
                                    "components": [{"type": "Wheel", "radius": 0.4}]},
                                   {"name": "Body", "children": [{"name": "Seat", "position": [0, 1, 0]}]}]}})"),
                    {"Bike"}));
        r.Add(Entry("bikes/blue", "prefab", nlohmann::ordered_json::parse(R"({"root": {"name": "BlueBike"}})"), {"Bike"}));
        Assets::Install(world);
    }
    void TearDown() override {
        Assets::Shutdown();
        AssetRegistry::Get().Clear();
    }
    // Runs one frame of a sixtieth of a second, which gives queued loads their chance to complete.
    void Frame() { world.Frame(1.0f / 60.0f); }
};

} // namespace

TEST_F(Loading, CompletesOnTheMainThreadAtTheFramesCompletionPointNotDuringTheCall) {
    bool done = false;
    std::thread::id where;
    // The entry is already in memory, yet the handle is valid and unfinished here: completion
    // waits for the frame even when there is nothing to read from disk.
    AsyncHandle h = Assets::LoadAssetAsync("settings/road");
    EXPECT_TRUE(h.IsValid());
    h.OnCompleted([&](AsyncHandle r) {
        done = true;
        where = std::this_thread::get_id();
        EXPECT_EQ(r.Status(), AsyncStatus::Succeeded);
    });
    EXPECT_FALSE(done);
    Frame();
    EXPECT_TRUE(done);
    // A default-constructed thread id stands for no thread, so this equality could not hold by
    // accident if the callback had been skipped.
    EXPECT_EQ(where, std::this_thread::get_id());
    auto s = h.Asset<Settings>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->lanes, 3);
    EXPECT_EQ(s->xs, (std::vector<float>{-3, 0, 3}));
    EXPECT_EQ(Assets::Shared<Settings>("settings/road"), s) << "one instance per address";
    // Releasing empties the handle, but s is a shared pointer of its own and stays usable.
    h.Release();
    EXPECT_FALSE(h.IsValid());
}

TEST_F(Loading, ALoadThatNeverRanIsFreedWithWhatWaitsForItWhenTheLoaderShutsDown) {
    // What a completion callback holds lives while the load does; the callback holds the load.
    auto held = std::make_shared<int>(1);
    // A weak pointer sees whether the int is alive without keeping it alive, which makes it a
    // probe for the life of the callback that captured it.
    const std::weak_ptr<int> watch = held;
    {
        // The block ends the test's own hold on the load. After it, what still keeps the load and
        // its callback is the loader's queue.
        AsyncHandle h = Assets::LoadAssetAsync("settings/road");
        h.OnCompleted([held](AsyncHandle) { ADD_FAILURE() << "a load that never ran completed"; });
    }
    // Drops the test's own reference. From here on the copy inside the callback is the last one,
    // so watch expires exactly when that callback is destroyed.
    held.reset();
    ASSERT_FALSE(watch.expired()) << "the queued load keeps its callback";
    Assets::Shutdown(); // no frame has run the queue
    EXPECT_TRUE(watch.expired()) << "the load and its callback are freed";
    // Installed again so that TearDown finds a loader to shut down, as it does after the other
    // tests.
    Assets::Install(world);
}

TEST_F(Loading, PrefabsByLabelAreInactiveTemplatesWithReferencesResolvedInside) {
    std::vector<GameObject*> seen;
    // The callback is called once per prefab found, red and blue here, so two entries are expected
    // after the frame.
    AsyncHandle h = Assets::LoadPrefabsAsync("Bike", [&](GameObject* t) { seen.push_back(t); });
    Frame();
    ASSERT_EQ(seen.size(), 2u);
    // Two prefabs match the label and Prefab gives one of them; the checks below rely on it being
    // the red one, which was registered first.
    GameObject* red = h.Prefab();
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->Name(), "RedBike");
    EXPECT_FALSE(red->ActiveSelf());
    EXPECT_EQ(red->Tag(), "Player");
    // The content gives the layer by name, and the object holds it as the number 6.
    EXPECT_EQ(red->Layer(), 6);
    EXPECT_EQ(world.FindObjectOfType<Bike>(true), nullptr) << "templates are not part of the loaded scenes";

    GameObject* copy = Instantiate(*red);
    // The copy of an inactive template is inactive too, so its Awake has not run yet. Activating
    // it triggers Awake, and awokeWithFields then tells what that callback saw.
    copy->SetActive(true);
    auto* bike = copy->GetComponent<Bike>();
    ASSERT_NE(bike, nullptr);
    EXPECT_TRUE(bike->awokeWithFields) << "fields are read before the first callback";
    ASSERT_NE(bike->front, nullptr);
    // The copy's reference has to lead to its own wheel. If it still pointed into the template,
    // the root found from it would be the template's, and all copies would share one wheel.
    EXPECT_EQ(&bike->front->gameObject().transform().Root(), &copy->transform());
    EXPECT_FLOAT_EQ(bike->front->radius, 0.4f);
    ASSERT_NE(bike->seat, nullptr);
    EXPECT_EQ(bike->seat->Position(), glm::vec3(0, 1, 0));
    ASSERT_NE(bike->settings, nullptr);
    EXPECT_EQ(bike->settings->lanes, 3);
}

TEST_F(Loading, APrefabBuiltAgainIsTheSameAndFollowsItsReplacedFileAndTheOnesNestedInIt) {
    auto& r = AssetRegistry::Get();
    // Adding an entry under an address already in use replaces the old one, which is how a changed
    // file is imitated. In the nested braces, the extra pair around the child makes "children" an
    // array holding one object.
    auto wheels = [&](float radius) {
        r.Add(Entry("parts/wheels", "prefab",
                    {{"root", {{"name", "Wheels"},
                               {"children", {{{"name", "Front"}, {"components", {{{"type", "Wheel"}, {"radius", radius}}}}}}}}}}));
    };
    // The speed is spliced into the text as a number: std::to_string(15.0f) gives 15.000000, which
    // is valid JSON. The path to the front wheel runs through the nested prefab, whose root
    // "Wheels" becomes a child of "Axle".
    auto bike = [&](float speed) {
        r.Add(Entry("bikes/green", "prefab", nlohmann::ordered_json::parse(R"({"root": {"name": "GreenBike",
            "components": [{"type": "Bike", "speed": )" + std::to_string(speed) + R"(, "front": "Axle/Wheels/Front",
                            "seat": "Body/Seat", "settings": "settings/road"}],
            "children": [{"name": "Axle", "children": [{"prefab": "parts/wheels", "position": [0, 0.4, 1]}]},
                         {"name": "Body", "active": false, "children": [{"name": "Seat"}]}]}})")));
    };
    wheels(0.4f);
    bike(15);
    Scene* scene = world.CreateScene("s", "scenes/s");
    struct Step {
        const char* change;
        // The expected values carry over from step to step. After "wheels" the radius is 0.7 while
        // the speed is still 15; after "bike" the speed is 25 and the radius stays 0.7. The step
        // "again" changes nothing and must give the same result as the first.
        float speed, radius;
    } steps[] = {{"first", 15, 0.4f}, {"again", 15, 0.4f}, {"wheels", 15, 0.7f}, {"bike", 25, 0.7f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        if (std::string(step.change) == "wheels") wheels(0.7f);
        if (std::string(step.change) == "bike") bike(25);
        GameObject* built = Assets::BuildPrefab("bikes/green", *scene);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->Name(), "GreenBike");
        EXPECT_FALSE(built->ActiveSelf()) << "a prefab's template is inactive";
        auto* b = built->GetComponent<Bike>();
        ASSERT_NE(b, nullptr);
        EXPECT_FLOAT_EQ(b->speed, step.speed);
        ASSERT_NE(b->front, nullptr);
        EXPECT_EQ(&b->front->transform(), built->transform().Find("Axle/Wheels/Front")) << "inside this copy";
        EXPECT_FLOAT_EQ(b->front->radius, step.radius);
        // The wheel's parent is the nested prefab's root. Its own content gives no position, so
        // (0, 0.4, 1) can only come from the entry in the bike that nests it.
        EXPECT_EQ(b->front->transform().Parent()->LocalPosition(), glm::vec3(0, 0.4f, 1));
        EXPECT_EQ(b->seat, built->transform().Find("Body/Seat"));
        EXPECT_FALSE(built->transform().Find("Body")->gameObject().ActiveSelf());
        ASSERT_NE(b->settings, nullptr);
        EXPECT_EQ(b->settings->lanes, 3);
        // The copy is removed and a frame is run before the next build, so a reference found later
        // cannot belong to an earlier copy.
        Destroy(built);
        Frame();
    }
}

// What content sets to false or 0 is kept on every build, the first (from the content) and the later
// ones (from the kept template) alike: a field set to false, a component switched off, an object
// and a nested prefab made inactive. What it leaves out keeps its default.
TEST_F(Loading, FalseAndZeroInAPrefabAreKeptOnTheFirstBuildAndOnEveryLaterOne) {
    auto& r = AssetRegistry::Get();
    r.Add(Entry("parts/bulb", "prefab", nlohmann::ordered_json::parse(R"({"root": {"name": "Bulb",
        "components": [{"type": "Lamp"}]}})")));
    // The first lamp sets fields to false and 0 but leaves out blinks; the second is itself
    // switched off. The bulb is nested twice, once inactive under its own name and once renamed
    // "Spare", so changes made to one nesting must not show in the other.
    r.Add(Entry("lamps/street", "prefab", nlohmann::ordered_json::parse(R"({"root": {"name": "StreetLamp",
        "components": [{"type": "Lamp", "glows": false, "brightness": 0, "count": 0},
                       {"type": "Lamp", "enabled": false, "blinks": false}],
        "children": [{"name": "Off", "active": false, "components": [{"type": "Lamp", "glows": false}]},
                     {"prefab": "parts/bulb", "active": false},
                     {"prefab": "parts/bulb", "name": "Spare"}]}})")));
    Scene* scene = world.CreateScene("s", "scenes/s");
    for (int build = 0; build < 3; ++build) {
        SCOPED_TRACE(build);
        GameObject* lamp = Assets::BuildPrefab("lamps/street", *scene);
        ASSERT_NE(lamp, nullptr);
        // GetComponent would give just one of the two lamps, so the whole list is walked. The
        // indices used below rely on components keeping their order from the content.
        std::vector<Lamp*> lamps;
        for (const auto& c : lamp->Components())
            if (auto* l = dynamic_cast<Lamp*>(c.get())) lamps.push_back(l);
        ASSERT_EQ(lamps.size(), 2u);
        EXPECT_FALSE(lamps[0]->glows);
        EXPECT_TRUE(lamps[0]->blinks) << "left out: the default";
        EXPECT_EQ(lamps[0]->brightness, 0.0f);
        EXPECT_EQ(lamps[0]->count, 0);
        EXPECT_TRUE(lamps[0]->Enabled());
        EXPECT_FALSE(lamps[1]->Enabled());
        EXPECT_FALSE(lamps[1]->blinks);
        EXPECT_TRUE(lamps[1]->glows);
        GameObject& off = lamp->transform().Find("Off")->gameObject();
        EXPECT_FALSE(off.ActiveSelf());
        EXPECT_FALSE(off.GetComponent<Lamp>()->glows);
        EXPECT_FALSE(lamp->transform().Find("Bulb")->gameObject().ActiveSelf()) << "a nested prefab made inactive";
        ASSERT_NE(lamp->transform().Find("Spare"), nullptr);
        EXPECT_TRUE(lamp->transform().Find("Spare")->gameObject().ActiveSelf());
        EXPECT_TRUE(lamp->transform().Find("Spare")->gameObject().GetComponent<Lamp>()->glows);
        // Until now the root was inactive, which alone would make everything below it inactive.
        // Only with the root active do the next two checks say something about the child and the
        // lamp themselves.
        lamp->SetActive(true);
        EXPECT_FALSE(off.ActiveInHierarchy());
        EXPECT_FALSE(lamps[1]->IsActiveAndEnabled());
        Destroy(lamp);
        Frame();
    }
}

TEST_F(Loading, ReleasingTheLastHandleDestroysTheTemplate) {
    AsyncHandle a = Assets::LoadPrefabsAsync("bikes/blue");
    AsyncHandle b = Assets::LoadPrefabsAsync("bikes/blue");
    Frame();
    ASSERT_EQ(a.Prefab(), b.Prefab());
    // The token answers whether the object is alive without touching the template pointer, which
    // must not be followed once the template is destroyed.
    auto life = a.Prefab()->LifeToken();
    a.Release();
    // A frame after this release gives a pending destruction time to happen, so finding the
    // template alive shows that the second handle holds it and not just that cleanup is late.
    Frame();
    EXPECT_TRUE(Alive(life));
    b.Release();
    Frame();
    EXPECT_FALSE(Alive(life));
}

TEST_F(Loading, UnknownKeysFailWithAnErrorAndNoCrash) {
    ExpectLoggedErrors expect{"No asset for key 'nope'", "No prefab for key 'nothing'"};
    LogCapture cap;
    AsyncHandle h = Assets::LoadAssetAsync("nope");
    AsyncHandle p = Assets::LoadPrefabsAsync("nothing");
    Frame();
    EXPECT_EQ(h.Status(), AsyncStatus::Failed);
    EXPECT_EQ(p.Status(), AsyncStatus::Failed);
    EXPECT_TRUE(cap.Contains("nope"));
}

TEST_F(Loading, ScenesLoadAdditiveOrSingleAndUnloadThroughTheirHandle) {
    Assets::RegisterSceneBuilder("test_scene", [](Scene& s) { GameObject::Create("Thing", &s); });
    // A scene is registered with a name, a list of keys and the name of its builder. The path
    // "scenes/alpha" is formed from the name, and the scene can be loaded by its key "a" or, as
    // further down, by its name.
    Assets::RegisterScene("alpha", {"a"}, "test_scene");
    Assets::RegisterScene("beta", {"b"}, "test_scene");
    AsyncHandle a = Assets::LoadSceneAsync("a", LoadSceneMode::Additive);
    AsyncHandle b = Assets::LoadSceneAsync("b", LoadSceneMode::Additive);
    EXPECT_TRUE(a.IsValid());
    Frame();
    ASSERT_NE(world.FindSceneByPath("scenes/alpha"), nullptr);
    ASSERT_NE(world.FindSceneByPath("scenes/beta"), nullptr);
    // The unload has a handle of its own, u, which tells when it is done, because the one passed
    // in no longer refers to anything afterwards.
    AsyncHandle u = Assets::UnloadSceneAsync(a);
    EXPECT_FALSE(a.IsValid()) << "unloading through a handle releases it at once";
    Frame();
    EXPECT_EQ(world.FindSceneByPath("scenes/alpha"), nullptr);
    EXPECT_TRUE(u.IsDone());
    AsyncHandle single = Assets::LoadSceneAsync("alpha", LoadSceneMode::Single);
    Frame();
    EXPECT_EQ(world.FindSceneByPath("scenes/beta"), nullptr);
    EXPECT_EQ(world.ActiveScene(), single.GetScene());
}

TEST_F(Loading, AScenesBuildInStepsTakesAFrameAStepAndItsComponentsStartTogetherWhenItIsWhole) {
    std::vector<std::string> steps, started;
    Starter::started = &started;
    // Objects made without a scene go to the active one: the scene being built, during its steps.
    auto builder = [this, &steps](Scene& s) -> Routine {
        GameObject::Create("First", world)->AddComponent<Starter>();
        steps.push_back("first");
        co_await NextFrame{};
        GameObject::Create("Second", &s)->AddComponent<Starter>();
        steps.push_back("second");
        co_await NextFrame{};
        GameObject::Create("Third", world)->AddComponent<Starter>();
        steps.push_back("third");
    };
    Assets::RegisterStagedSceneBuilder("in_steps", builder);
    Assets::RegisterScene("stepped", {"stepped"}, "in_steps");
    // Another scene is active before the load, so it would show if a step left the scene being
    // built as the active one.
    Scene* main = world.CreateScene("main", "scenes/main");
    world.SetActiveScene(main);

    AsyncHandle h = Assets::LoadSceneAsync("stepped", LoadSceneMode::Additive);
    Scene* built = nullptr;
    // The roots are noted inside the completion callback, which shows that all three objects exist
    // by the time the load reports itself done.
    std::vector<std::string> rootsWhenDone;
    h.OnCompleted([&](AsyncHandle done) {
        built = done.GetScene();
        for (GameObject* r : built->RootObjects()) rootsWhenDone.push_back(r->Name());
    });
    const std::vector<std::vector<std::string>> stepsAfter = {{"first"}, {"first", "second"}, {"first", "second", "third"}};
    for (size_t frame = 0; frame < stepsAfter.size(); ++frame) {
        SCOPED_TRACE(frame);
        // A component of another scene, enabled meanwhile, starts as usual.
        GameObject::Create("Elsewhere" + std::to_string(frame), main)->AddComponent<Starter>();
        Frame();
        EXPECT_EQ(steps, stepsAfter[frame]);
        EXPECT_EQ(world.ActiveScene(), main) << "the active scene is given back between steps";
        // With three steps, the handle is done when frame + 1 reaches 3, that is in the frame that
        // runs the last step, and not before.
        EXPECT_EQ(h.IsDone(), frame + 1 == stepsAfter.size());
    }
    ASSERT_NE(built, nullptr);
    EXPECT_FALSE(built->Building());
    EXPECT_EQ(rootsWhenDone, (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(started, (std::vector<std::string>{"Elsewhere0", "Elsewhere1", "Elsewhere2"}));
    Frame();
    EXPECT_EQ(started, (std::vector<std::string>{"Elsewhere0", "Elsewhere1", "Elsewhere2", "First", "Second", "Third"}));

    // Built whole, at once, the steps make the same scene.
    Scene* whole = world.CreateScene("whole", "scenes/whole");
    // The first and third steps create their objects without naming a scene, so the scene to be
    // filled has to be made active by hand here.
    world.SetActiveScene(whole);
    steps.clear();
    // Runs the steps one after another without frames in between. The coroutine reads its captures
    // from the builder lambda, which stays alive until the routine has ended.
    RunToEnd(builder(*whole));
    EXPECT_EQ(steps, stepsAfter.back());
    std::vector<std::string> wholeRoots;
    for (GameObject* r : whole->RootObjects()) wholeRoots.push_back(r->Name());
    EXPECT_EQ(wholeRoots, rootsWhenDone);

    // A scene unloaded while it is built ends its build there: the load fails, nothing of it starts.
    started.clear();
    steps.clear();
    AsyncHandle cut = Assets::LoadSceneAsync("stepped", LoadSceneMode::Additive);
    Frame();
    ASSERT_NE(cut.GetScene(), nullptr) << "the scene being built is the handle's from the first step";
    EXPECT_TRUE(cut.GetScene()->Building());
    // The number is copied now because the unload empties the handle and the scene goes away;
    // later the list of scenes is searched for this number.
    const uint64_t cutScene = cut.GetScene()->Handle();
    LogCapture log;
    AsyncHandle gone = Assets::UnloadSceneAsync(cut);
    // Four frames are more than the remaining two steps would need, so fewer than three noted
    // steps means the build was really stopped.
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(gone.IsDone());
    EXPECT_LT(steps.size(), 3u);
    EXPECT_TRUE(std::none_of(world.Scenes().begin(), world.Scenes().end(), [&](auto& sc) { return sc->Handle() == cutScene; }));
    EXPECT_TRUE(log.Contains("unloaded before it was built"));
    // The list was cleared before the whole scene had its first frame, so its three components are
    // noted during the frames run here. The cut scene would add "First" a second time if it
    // started anything.
    EXPECT_EQ(started, (std::vector<std::string>{"First", "Second", "Third"})) << "only the whole scene's, started before";
    // The list is a local of this test, so the static pointer must not keep pointing at it.
    Starter::started = nullptr;
}

// Behind a whole cover nothing of the world is seen: a scene's unload and the steps of its build go
// on in the same frame instead of one completion point a frame. While the picture can be seen, even
// through a cover on its way, they keep to one a frame.
TEST_F(Loading, UnderAWholeCoverAnUnloadAndABuildInStepsGoOnWithinOneFrame) {
    // Unlike the builder in the test before, this one also waits after its last object. The
    // routine therefore ends on a fourth resumption, which is where the four frames expected below
    // come from.
    auto builder = [](Scene& s) -> Routine {
        for (int step = 0; step < 3; ++step) {
            GameObject::Create("Step" + std::to_string(step), &s);
            co_await NextFrame{};
        }
    };
    Assets::RegisterStagedSceneBuilder("three_steps", builder);
    Assets::RegisterScene("stepped", {"stepped"}, "three_steps");
    Assets::RegisterSceneBuilder("crowded", [](Scene& s) {
        for (int i = 0; i < 650; ++i) GameObject::Create("Thing", &s); // three unload steps
    });
    Assets::RegisterScene("crowd", {"crowd"}, "crowded");

    struct Case {
        const char* name;
        std::function<void()> cover;
        bool withinOneFrame;
    };
    // The fade of ten seconds is far longer than a case can last: its few dozen frames at most
    // take well under a second, so that cover stays partial throughout. The last case fades in
    // over 0 seconds and is whole from the start.
    const std::vector<Case> cases = {
        {"in sight", [] {}, false},
        {"cover fading in", [this] { ScreenFade::Cover(world, 10.0f, {}, [] { return false; }); }, false},
        {"whole cover", [this] { ScreenFade::Cover(world, 0, {}, [] { return false; }); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the cover of the case before, which would otherwise still hide the picture in
        // this one.
        ScreenFade::Reset(world);
        c.cover();
        AsyncHandle crowd = Assets::LoadSceneAsync("crowd", LoadSceneMode::Additive);
        Frame();
        ASSERT_TRUE(crowd.IsDone());

        AsyncHandle h = Assets::LoadSceneAsync("stepped", LoadSceneMode::Additive);
        int frames = 0;
        // The limit of ten frames turns a load that never completes into a failed check instead of
        // an endless loop.
        while (!h.IsDone() && frames < 10) {
            Frame();
            ++frames;
        }
        if (c.withinOneFrame) EXPECT_EQ(frames, 1);
        else EXPECT_EQ(frames, 4) << "a step a frame, then the scene is whole";
        ASSERT_NE(h.GetScene(), nullptr);
        EXPECT_EQ(h.GetScene()->RootObjects().size(), 3u);

        AsyncHandle gone = Assets::UnloadSceneAsync(crowd);
        frames = 0;
        while (!gone.IsDone() && frames < 10) {
            Frame();
            ++frames;
        }
        if (c.withinOneFrame) EXPECT_EQ(frames, 1);
        else EXPECT_GT(frames, 1) << "a share of the objects a frame";
        EXPECT_EQ(world.FindSceneByPath("scenes/crowd"), nullptr);
        // The built scene is unloaded as well and given frames to go, so the next case starts
        // without leftovers from this one.
        Assets::UnloadSceneAsync(h);
        for (int i = 0; i < 3; ++i) Frame();
    }
}
