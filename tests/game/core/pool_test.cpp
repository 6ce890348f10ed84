// Object pools: last in first out, capacity, pool membership by name, cleaning.
#include <gtest/gtest.h>

#include "game/core/pool_initializer.h"
#include "game/core/scene_object_pool.h"
#include "platform/routine.h"
#include "platform/tween/tween.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

namespace {
// The template is switched off in SetUp, so a copy found active in a test was switched on by the
// pool and did not simply inherit that state. Each test builds its own pools, so no kept copies
// carry over from one test to another.
struct Pools : ::testing::Test {
    World world;
    GameObject* tpl = nullptr;
    void SetUp() override {
        tpl = GameObject::Create("Coin", world);
        tpl->SetActive(false);
    }
};
} // namespace

TEST_F(Pools, GetsCreateCopiesAndAReleasedCopyComesBackActive) {
    PoolInitializer pool(tpl, false, 20);
    GameObject* a = pool.GetObject();
    GameObject* b = pool.GetObject();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.CountAll(), 2);
    EXPECT_TRUE(a->ActiveSelf());
    pool.ReleaseObject(a);
    EXPECT_FALSE(a->ActiveSelf());
    // The pool already keeps a released copy, so this get must reuse it. CountAll therefore stays
    // at 2 below instead of growing to 3.
    EXPECT_EQ(pool.GetObject(), a);
    EXPECT_TRUE(a->ActiveSelf());
    EXPECT_EQ(pool.CountAll(), 2);
}

TEST_F(Pools, LastReleasedIsFirstHandedOut) {
    PoolInitializer pool(tpl, false, 20);
    GameObject* a = pool.GetObject();
    GameObject* b = pool.GetObject();
    pool.ReleaseObject(a);
    pool.ReleaseObject(b);
    // Kept copies work as a stack: a goes in first and b on top of it, so b comes out before a.
    EXPECT_EQ(pool.GetObject(), b);
    EXPECT_EQ(pool.GetObject(), a);
}

TEST_F(Pools, AReleaseBeyondCapacityDeactivatesAndDestroysTheCopy) {
    PoolInitializer pool(tpl, false, 20);
    std::vector<GameObject*> copies;
    // All 21 copies are out at the same time, one more than the capacity of 20. The capacity
    // limits how many released copies are kept, not how many can be handed out.
    for (int i = 0; i < 21; ++i) copies.push_back(pool.GetObject());
    for (int i = 0; i < 20; ++i) pool.ReleaseObject(copies[i]);
    // The token is taken while the copy still exists, because it is what tells later whether the
    // object is gone without touching the pointer.
    auto life = copies[20]->LifeToken();
    pool.ReleaseObject(copies[20]);
    // Reading the copy here relies on destruction waiting for the frame. After world.Frame below,
    // only the token may be asked.
    EXPECT_FALSE(copies[20]->ActiveSelf());
    EXPECT_EQ(pool.CountInactive(), 20);
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(Alive(life));
}

TEST_F(Pools, MembershipIsBySubstringOfTheTemplateName) {
    GameObject* other = GameObject::Create("Truck", world);
    other->SetActive(false);
    GameObject* longer = GameObject::Create("CoinBig", world);
    longer->SetActive(false);
    PoolInitializer coins(tpl, false, 20);
    PoolInitializer trucks(other, false, 20);
    PoolInitializer bigCoins(longer, false, 20);
    GameObject* c = coins.GetObject();
    GameObject* t = trucks.GetObject();
    GameObject* big = bigCoins.GetObject();
    // The test for membership looks for the template's name inside the object's name. "CoinBig"
    // contains "Coin", so coins claims big as well, while "Coin" does not contain "CoinBig", so
    // the reverse check fails. Template names that share a part cannot be told apart this way.
    EXPECT_TRUE(coins.IsFromPool(c));
    EXPECT_FALSE(coins.IsFromPool(t));
    EXPECT_TRUE(coins.IsFromPool(big)) << "a template whose name is part of another's claims its copies";
    EXPECT_FALSE(bigCoins.IsFromPool(c));
}

TEST_F(Pools, CleanPoolDestroysKeptCopiesOnly) {
    PoolInitializer pool(tpl, false, 20);
    GameObject* out = pool.GetObject();
    GameObject* kept = pool.GetObject();
    pool.ReleaseObject(kept);
    auto keptLife = kept->LifeToken();
    pool.CleanPool();
    world.Frame(1.0f / 60.0f);
    EXPECT_FALSE(Alive(keptLife));
    // A copy still in use is not held by the pool, so cleaning leaves it alone and its user stays
    // responsible for it.
    EXPECT_TRUE(out->ActiveSelf());
    EXPECT_EQ(pool.CountInactive(), 0);
}

TEST_F(Pools, SceneObjectPoolReparentsReleasedCopiesKeepingTheirWorldPosition) {
    GameObject* holder = GameObject::Create("CoinPool", world);
    holder->transform().SetPosition({5, 0, 0});
    // The holder is off while the template is assigned, so the component first becomes active with
    // its field already set.
    holder->SetActive(false);
    auto* sp = holder->AddComponent<SceneObjectPool>();
    sp->templateObject = tpl;
    holder->SetActive(true);
    GameObject* c = sp->GetFromPool();
    c->transform().SetPosition({1, 2, 3});
    sp->ReleaseToPool(c);
    EXPECT_EQ(c->transform().Parent(), &holder->transform());
    // The holder stands at (5, 0, 0), so keeping the world position (1, 2, 3) means the local
    // position must become (-4, 2, 3) on reparenting.
    EXPECT_NEAR(glm::distance(c->transform().Position(), glm::vec3(1, 2, 3)), 0, 1e-5);
    EXPECT_FALSE(c->ActiveSelf());
}

namespace {
// A component whose routine moves its object after a second.
struct LateMover : Component {
    Routine MoveLater() {
        co_await WaitSeconds{1.0f};
        transform().SetLocalPosition({0, 50, 0});
    }
};
} // namespace

TEST_F(Pools, AGivenBackCopyLosesItsTweensAndRoutinesAndDoesNotRiseAndVanishInItsNextUse) {
    Tweens::Install(world);
    // The wheel is added to the template before the pool exists, so the copy brings its own wheel
    // and its own LateMover.
    GameObject* part = GameObject::Create("Wheel", tpl->transform());
    part->AddComponent<LateMover>();
    PoolInitializer pool(tpl, false, 20);
    GameObject* obstacle = pool.GetObject();
    GameObject* wheel = &obstacle->transform().GetChild(0)->gameObject();
    // Lifted off the road as a boost clears it: it rises, then goes back and is switched off.
    Transform& t = obstacle->transform();
    Tweens::LocalMove(t, glm::vec3(0, 10, 0), 1.5f).OnComplete([&t] {
        t.SetLocalPosition(glm::vec3(0));
        t.gameObject().SetActive(false);
    });
    Tweens::LocalMove(wheel->transform(), glm::vec3(5, 0, 0), 1.5f);
    wheel->GetComponent<LateMover>()->StartRoutine(wheel->GetComponent<LateMover>()->MoveLater());
    // Thirty frames are half a second: the 1.5 second tweens and the one second routine are all
    // still pending when the copy is released.
    for (int i = 0; i < 30; ++i) world.Frame(1.0f / 60);
    ASSERT_GT(t.LocalPosition().y, 1.0f);
    // Its piece is put away mid-rise and the copy is laid again at once.
    pool.ReleaseObject(obstacle);
    // The wheel has a tween of its own, so the release has to reach the children as well as the
    // root of the copy.
    EXPECT_FALSE(Tweens::IsTweening(*obstacle));
    EXPECT_FALSE(Tweens::IsTweening(*wheel));
    // The rest of the test means something only if the very same object comes back, hence the
    // assert.
    ASSERT_EQ(pool.GetObject(), obstacle);
    t.SetLocalPosition({3, 0, 200});
    wheel->transform().SetLocalPosition(glm::vec3(0));
    // Three seconds is well past the one second left on the tweens and the half second left on the
    // routine, so anything that survived the release would have written its position by now.
    for (int i = 0; i < 180; ++i) world.Frame(1.0f / 60);
    EXPECT_TRUE(obstacle->ActiveSelf()) << "switched off by the tween of its last use";
    EXPECT_EQ(t.LocalPosition(), glm::vec3(3, 0, 200));
    EXPECT_EQ(wheel->transform().LocalPosition(), glm::vec3(0));
}
