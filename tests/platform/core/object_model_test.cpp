// The object model's life cycle, activation, destruction and template copies.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/game_object.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// Runs the object model through a World and checks which life-cycle calls happen, and in what
// order. Recorder components append "tag.Call" strings to this one shared vector. The fixture
// empties it before each of its tests, and tests empty it again between steps, so a comparison
// covers just the calls since the last clear. Frames are advanced by hand, which lets a test
// separate what happens at once from what waits for a frame, such as Start, Update and queued
// destruction. Later tests cover unloading scenes in steps, copying templates with their
// references, reparenting and Euler angles.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    // On an active object Awake and OnEnable run inside AddComponent, before the caller can set
    // the tag, so those two calls are logged under this default.
    std::string tag = "r";
    void Awake() override { g_calls.push_back(tag + ".Awake"); }
    void OnEnable() override { g_calls.push_back(tag + ".OnEnable"); }
    void Start() override { g_calls.push_back(tag + ".Start"); }
    void Update() override { g_calls.push_back(tag + ".Update"); }
    void OnDisable() override { g_calls.push_back(tag + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(tag + ".OnDestroy"); }
    // Listing the tag here is what carries it into a copy made by Instantiate, so the copy already
    // logs under the template's tag when it awakes.
    void Fields(FieldList& f) override { f("tag", tag); }
};

// Overrides nothing, so its phase mask must come out as zero.
class NoUpdate : public Component {};

// Holds one field of each kind that copying treats differently: pointers to an object, a component
// and a transform, a plain number, and a hook with listeners.
class Linker : public Component {
public:
    GameObject* other = nullptr;
    Recorder* recorder = nullptr;
    Transform* child = nullptr;
    int number = 0;
    Hook<int> onValue;
    int received = 0; // run state: never copied
    // Adds instead of assigning, so a listener called twice would show as 10 where 5 is expected.
    void Receive(int v) { received += v; }
    void Fields(FieldList& f) override { f("other", other)("recorder", recorder)("child", child)("number", number)("onValue", onValue); }
};

struct ObjectModel : ::testing::Test {
    World world;
    void SetUp() override { g_calls.clear(); }
    // One step of a sixtieth of a second. Pending Start calls, updates and the end-of-frame
    // destruction all happen in here.
    void Frame() { world.Frame(1.0f / 60.0f); }
};

} // namespace

// AddComponent on an active object runs Awake and OnEnable before it returns. Start waits for the
// first frame, where it comes just before Update, and the second frame must not repeat it.
TEST_F(ObjectModel, CreationEnableAndStartRunInOrderAndStartPrecedesFirstUpdate) {
    GameObject* go = GameObject::Create("a", world);
    auto* r = go->AddComponent<Recorder>();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
    g_calls.clear();
    r->tag = "r";
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Start", "r.Update"}));
    g_calls.clear();
    Frame();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Update"}));
}

// The mask is compared whole: the other callbacks Recorder overrides, such as Awake and Start,
// must add no bits to it.
TEST_F(ObjectModel, PhasesAreCalledOnlyOnComponentsThatImplementThem) {
    GameObject* go = GameObject::Create("a", world);
    auto* n = go->AddComponent<NoUpdate>();
    auto* r = go->AddComponent<Recorder>();
    EXPECT_EQ(n->Phases(), 0u);
    EXPECT_EQ(r->Phases(), static_cast<uint32_t>(kPhaseUpdate));
}

TEST_F(ObjectModel, DeactivatingAParentDisablesChildrenAndStopsTheirUpdates) {
    GameObject* parent = GameObject::Create("p", world);
    GameObject* child = GameObject::Create("c", parent->transform());
    auto* r = child->AddComponent<Recorder>();
    // Gets Start and the first Update out of the way, so that what is logged afterwards comes from
    // the activation changes alone.
    Frame();
    g_calls.clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->ActiveInHierarchy());
    // The child's own flag is untouched by its parent, which is why reactivating the parent alone
    // is enough to enable it again.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.OnDisable"}));
    g_calls.clear();
    Frame();
    EXPECT_TRUE(g_calls.empty());
    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.OnEnable"}));
    EXPECT_TRUE(r->IsActiveAndEnabled());
}

// Adding the component logs nothing while the object is inactive. Activation then runs both calls
// within SetActive, without needing a frame.
TEST_F(ObjectModel, ComponentOnInactiveObjectAwakesOnlyWhenActivated) {
    GameObject* go = GameObject::Create("a", world);
    go->SetActive(false);
    go->AddComponent<Recorder>();
    EXPECT_TRUE(g_calls.empty());
    go->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Awake", "r.OnEnable"}));
}

TEST_F(ObjectModel, DestroyTakesEffectAtTheEndOfTheFrame) {
    GameObject* go = GameObject::Create("a", world);
    go->AddComponent<Recorder>();
    GameObject* child = GameObject::Create("c", go->transform());
    // The tokens can still be asked after the objects are gone, when the raw pointers may no
    // longer be used.
    auto life = go->LifeToken();
    auto childLife = child->LifeToken();
    Frame();
    g_calls.clear();
    Destroy(go);
    Destroy(child); // queued twice through the hierarchy: destroyed once
    EXPECT_TRUE(Alive(life));
    EXPECT_TRUE(g_calls.empty());
    Frame();
    EXPECT_FALSE(Alive(life));
    EXPECT_FALSE(Alive(childLife));
    // The object still gets its Update in the frame that destroys it, and the single OnDestroy
    // shows that queuing the child as well did no harm.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.Update", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(ObjectModel, AQueuedDestroyOfAnObjectWhoseSceneIsUnloadedFirstIsDropped) {
    Scene* scene = world.CreateScene("s", "scenes/s");
    GameObject* root = GameObject::Create("root", scene);
    GameObject* child = GameObject::Create("child", root->transform());
    Recorder* gone = GameObject::Create("other", scene)->AddComponent<Recorder>();
    Frame();
    g_calls.clear();
    // Queued in the frame in which the scene goes away (a press that leaves a screen).
    Destroy(child);
    // This queues a component where the line above queues an object, so the flush meets both kinds
    // of entry after their targets are gone.
    Destroy(gone);
    world.UnloadScene(scene);
    Frame(); // the end-of-frame flush must not touch what the unload freed
    // One call of each, both from the unload. There is no Update, because the scene was gone
    // before the frame ran.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"r.OnDisable", "r.OnDestroy"}));
}

// Even a budget of zero must make progress, or the unload would never end. Within a root the child
// is destroyed before its parent, while disabling goes parent first.
TEST_F(ObjectModel, ASceneUnloadedInStepsIsDisabledWholeFirstThenDestroyedARootAtATime) {
    Scene* scene = world.CreateScene("s", "scenes/s");
    for (const char* name : {"a", "b", "c"}) {
        GameObject* root = GameObject::Create(name, scene);
        root->AddComponent<Recorder>()->tag = name;
        GameObject::Create(std::string(name) + "-child", root->transform())->AddComponent<Recorder>()->tag =
            std::string(name) + "-child";
    }
    // The scene about to go is made the active one below, so the first step has to pass that role
    // on, and this scene is expected to receive it.
    Scene* stays = world.CreateScene("t", "scenes/t");
    world.SetActiveScene(scene);
    Frame();
    g_calls.clear();
    // Nothing to spare: a root per step, every component disabled in the first.
    const std::vector<std::vector<std::string>> callsAfter = {
        {"a.OnDisable", "a-child.OnDisable", "b.OnDisable", "b-child.OnDisable", "c.OnDisable", "c-child.OnDisable",
         "a-child.OnDestroy", "a.OnDestroy"},
        {"b-child.OnDestroy", "b.OnDestroy"},
        {"c-child.OnDestroy", "c.OnDestroy"},
    };
    for (size_t step = 0; step < callsAfter.size(); ++step) {
        SCOPED_TRACE(step);
        const bool gone = world.UnloadSceneStep(*scene, 0);
        EXPECT_EQ(gone, step + 1 == callsAfter.size());
        EXPECT_EQ(g_calls, callsAfter[step]);
        g_calls.clear();
        // The scene pointer is not used again once a step has reported the scene gone.
        if (gone) break;
        EXPECT_FALSE(scene->IsLoaded());
        EXPECT_EQ(world.ActiveScene(), stays) << "what is made meanwhile goes elsewhere";
        EXPECT_EQ(world.FindObjectByName("c"), nullptr) << "nothing of it is found while it goes";
        Frame(); // the frames in between reach nothing of it
        EXPECT_TRUE(g_calls.empty());
    }
    EXPECT_EQ(world.FindSceneByPath("scenes/s"), nullptr);
}

namespace {

// A scene of two roots, the first deep: r{a{a1, a2{a21}}, b, c{c1}} and s{s1}, each with a recorder.
Scene* BuildUnevenScene(World& world, std::vector<std::weak_ptr<const void>>& lives) {
    Scene* scene = world.CreateScene("uneven", "scenes/uneven");
    std::function<void(const std::string&, Transform*, const std::vector<std::string>&)> add;
    struct Node {
        const char* name;
        const char* parent;
    };
    // Parents must stand before their children, because each parent is looked up among the objects
    // already made and a missing name would throw.
    const Node nodes[] = {{"r", nullptr}, {"a", "r"},   {"a1", "a"}, {"a2", "a"}, {"a21", "a2"}, {"b", "r"},
                          {"c", "r"},     {"c1", "c"},  {"s", nullptr}, {"s1", "s"}};
    std::unordered_map<std::string, GameObject*> made;
    for (const Node& n : nodes) {
        GameObject* go = n.parent ? GameObject::Create(n.name, made.at(n.parent)->transform())
                                  : GameObject::Create(n.name, scene);
        go->AddComponent<Recorder>()->tag = n.name;
        made[n.name] = go;
        lives.push_back(go->LifeToken());
    }
    return scene;
}

// Keeps the calls that end in the given suffix, in their order. For "a1.OnDestroy" and
// ".OnDestroy" the lengths are 12 and 10, so the comparison starts at index 2 and matches.
std::vector<std::string> Only(const std::vector<std::string>& calls, const std::string& kind) {
    std::vector<std::string> out;
    for (auto& c : calls)
        if (c.size() > kind.size() && c.compare(c.size() - kind.size(), kind.size(), kind) == 0) out.push_back(c);
    return out;
}

} // namespace

// A whole unload first records the reference order of destruction. The same scene is then rebuilt
// for each share and unloaded in steps, which must give that very order however the work is cut
// up.
TEST_F(ObjectModel, AnUnloadInSharesTakesABigRootApartLeavesFirstAndDestroysInTheWholeUnloadsOrder) {
    std::vector<std::weak_ptr<const void>> lives;
    Scene* whole = BuildUnevenScene(world, lives);
    Frame();
    g_calls.clear();
    world.UnloadScene(whole);
    const std::vector<std::string> wholeOrder = Only(g_calls, ".OnDestroy");
    ASSERT_EQ(wholeOrder.size(), 10u);
    ASSERT_EQ(wholeOrder.front(), "a1.OnDestroy");

    // With ten objects, a share below ten takes one step to disable and then ten divided by the
    // share, rounded up. A share of 3 destroys 3, 3, 3 and 1, so 1 + 4 = 5 steps. A share of 10 or
    // more finishes in a single step.
    struct Case {
        size_t share;
        size_t steps; // the first disables only when the scene is bigger than the share
    } cases[] = {{1, 11}, {2, 6}, {3, 5}, {4, 4}, {9, 3}, {10, 1}, {300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.share);
        lives.clear();
        Scene* scene = BuildUnevenScene(world, lives);
        Frame();
        g_calls.clear();
        size_t steps = 0;
        bool gone = false;
        // The limit of 20 keeps an unload that never finishes from hanging the test; the longest
        // case needs 11.
        while (!gone && steps < 20) {
            const size_t before = scene->ObjectCount();
            // The log is not cleared between steps, because the full order is compared at the end.
            // This mark separates the calls of the current step from the earlier ones.
            const size_t callsBefore = g_calls.size();
            gone = world.UnloadSceneStep(*scene, c.share);
            ++steps;
            if (steps == 1) {
                EXPECT_EQ(Only(g_calls, ".OnDisable").size(), 10u) << "everything is disabled in the first step";
                if (c.share < 10) EXPECT_EQ(scene->ObjectCount(), 10u) << "a big scene's first step only disables";
            }
            if (gone) break;
            EXPECT_LE(before - scene->ObjectCount(), c.share);
            // Every object carries exactly one recorder, so the OnDestroy calls of a step must
            // equal the drop in the object count.
            EXPECT_EQ(Only({g_calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), g_calls.end()}, ".OnDestroy").size(),
                      before - scene->ObjectCount())
                << "every object destroyed is one destroyed whole";
            for (const char* name : {"r", "a", "a2", "c", "s"}) EXPECT_EQ(world.FindObjectByName(name), nullptr);
            Frame();
        }
        EXPECT_TRUE(gone);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(Only(g_calls, ".OnDestroy"), wholeOrder);
        EXPECT_TRUE(Only(g_calls, ".Update").empty()) << "nothing of it runs while it goes";
        for (auto& life : lives) EXPECT_FALSE(Alive(life));
        EXPECT_EQ(world.FindSceneByPath("scenes/uneven"), nullptr);
    }
}

TEST_F(ObjectModel, ObjectsDestroyedInAnyOrderLeaveTheOthersInTheirOrder) {
    // Forward, backward and mixed orders, then one that stops early and leaves o0 and o5 standing.
    const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {3, 0, 5, 1, 4, 2}, {2, 3, 1, 4}};
    for (const auto& order : orders) {
        SCOPED_TRACE(::testing::PrintToString(order));
        Scene* scene = world.CreateScene("order", "scenes/order");
        std::vector<GameObject*> made;
        for (int i = 0; i < 6; ++i) made.push_back(GameObject::Create("o" + std::to_string(i), scene));
        std::vector<bool> destroyed(6, false);
        for (int i : order) {
            Destroy(made[static_cast<size_t>(i)]);
            // Destruction waits for the end of the frame, so the list can only be checked after
            // one has run.
            Frame();
            destroyed[static_cast<size_t>(i)] = true;
            std::vector<std::string> expected, actual;
            for (int k = 0; k < 6; ++k)
                if (!destroyed[static_cast<size_t>(k)]) expected.push_back("o" + std::to_string(k));
            for (auto& o : scene->Objects()) actual.push_back(o->Name());
            EXPECT_EQ(actual, expected);
        }
        world.UnloadScene(scene);
    }
}

TEST_F(ObjectModel, InstantiateCopiesFieldsAndRemapsReferencesIntoTheCopy) {
    GameObject* outside = GameObject::Create("outside", world);
    GameObject* tpl = GameObject::Create("Coin", world);
    // Switched off before any component is added, so nothing on the template awakes. The copy
    // starts inactive too, and its first Awake comes only when it is activated at the end.
    tpl->SetActive(false);
    GameObject* child = GameObject::Create("Body", tpl->transform());
    child->transform().SetLocalPosition({1, 2, 3});
    auto* rec = child->AddComponent<Recorder>();
    rec->tag = "body";
    auto* link = tpl->AddComponent<Linker>();
    link->other = outside;
    link->recorder = rec;
    link->child = &child->transform();
    link->number = 7;
    // A value unlike the default, so that copying it by mistake would be noticed.
    link->received = 99;
    link->onValue.AddListener(link, &Linker::Receive);
    int plainCalls = 0;
    link->onValue.AddListener([&](int) { ++plainCalls; });

    GameObject* copy = Instantiate(*tpl);
    EXPECT_EQ(copy->Name(), "Coin(Clone)");
    EXPECT_FALSE(copy->ActiveSelf());
    auto* cl = copy->GetComponent<Linker>();
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->number, 7);
    EXPECT_EQ(cl->received, 0) << "run state starts from the constructor";
    EXPECT_EQ(cl->other, outside) << "references outside the copied hierarchy stay";
    ASSERT_NE(cl->recorder, nullptr);
    EXPECT_NE(cl->recorder, rec);
    // The recorder sits on the child, so one step up from it must lead to the copy's root and not
    // to the template's.
    EXPECT_EQ(&cl->recorder->gameObject().transform().Parent()->gameObject(), copy);
    EXPECT_EQ(cl->recorder->tag, "body");
    EXPECT_EQ(cl->child, &cl->recorder->transform());
    EXPECT_EQ(cl->child->LocalPosition(), glm::vec3(1, 2, 3));

    // Only the copy's own listener may answer: its count goes from 0 to 5, while the template's
    // stays at 99 and the lambda's at 0.
    cl->onValue.Invoke(5);
    EXPECT_EQ(cl->received, 5) << "member-bound listener remapped to the copy";
    EXPECT_EQ(link->received, 99);
    EXPECT_EQ(plainCalls, 0) << "plain callables are not copied";

    g_calls.clear();
    copy->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"body.Awake", "body.OnEnable"}));
}

// Keeping the placement leaves b at (10, 0, 5), which under a parent yawed by 90 degrees means a
// local position of (-5, 0, 0). Dropping it leaves the local (0, 0, 1) of c as it is, so the
// parent turns it to (1, 0, 0) and moves it by 10 to (11, 0, 0).
TEST_F(ObjectModel, ReparentingKeepsOrDropsTheWorldPlacement) {
    GameObject* a = GameObject::Create("a", world);
    a->transform().SetPosition({10, 0, 0});
    a->transform().SetEulerAngles({0, 90, 0});
    GameObject* b = GameObject::Create("b", world);
    b->transform().SetPosition({10, 0, 5});
    b->transform().SetParent(&a->transform(), true);
    EXPECT_NEAR(glm::distance(b->transform().Position(), glm::vec3(10, 0, 5)), 0, 1e-4);
    GameObject* c = GameObject::Create("c", world);
    c->transform().SetLocalPosition({0, 0, 1});
    c->transform().SetParent(&a->transform(), false);
    // Positive yaw turns +z toward +x.
    EXPECT_NEAR(glm::distance(c->transform().Position(), glm::vec3(11, 0, 0)), 0, 1e-4);
}

TEST(EulerAngles, RoundTripInTheEnginesOrder) {
    const glm::vec3 cases[] = {{0, 0, 0}, {30, 0, 0}, {0, 45, 0}, {0, 0, 350}, {10, 20, 30}, {80, 200, 15}};
    for (const auto& e : cases) {
        glm::vec3 back = QuatToEuler(EulerToQuat(e));
        glm::quat a = EulerToQuat(e), b = EulerToQuat(back);
        // Rotations are compared instead of angles, since different angle triples can describe the
        // same turn. The absolute value is needed because a quaternion and its negative are one
        // rotation.
        EXPECT_NEAR(std::abs(glm::dot(a, b)), 1.0f, 1e-5) << e.x << "," << e.y << "," << e.z;
    }
    // Here the angle itself matters: it must come back as 350 and not as -10.
    EXPECT_NEAR(QuatToEuler(EulerToQuat({0, 0, 350})).z, 350, 1e-3);
}
