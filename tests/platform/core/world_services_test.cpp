// Each world keeps its own input, layer matrix, cameras, sound, screen cover, look and ad network:
// what one world changes is gone with it, and the next world starts as the first did.
#include <gtest/gtest.h>

#include "platform/ads/ad_mediation.h"
#include "platform/audio/audio_listener.h"
#include "platform/audio/audio_system.h"
#include "platform/camera/camera_brain.h"
#include "platform/camera/virtual_camera.h"
#include "platform/game_object.h"
#include "platform/input/input.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/physics/physics.h"
#include "platform/render/render_settings.h"
#include "platform/screen_fade.h"
#include "platform/world.h"

using namespace Tolvan::Platform;

namespace {

// What a world's services read, as seen from outside.
struct Seen {
    bool boostHeld;
    glm::vec2 move;
    bool hasTilt;
    // Read from the layer matrix for the Player and Enemy layers; true in a new world.
    bool playerMeetsEnemy;
    size_t virtualCameras;
    bool hasBrain;
    int maxVoices;
    bool listenerPaused;
    float listenerVolume;
    bool hasListener;
    // The cover's alpha: 0 leaves the picture in sight, 1 hides it.
    float cover;
    // Tells whether the world has a RenderSettings at all, not what is in it.
    bool hasLook;
    bool hasAdNetwork;
};

// The values are listed in the order of Seen's fields. Two neighbouring bools in the wrong order
// would still compile, so a new field has to go to the same place in both. RenderSettings and the
// ad network are asked for with TryGetSubsystem and Peek, because Get would make them and the look
// itself would change the result.
Seen Look(World& world) {
    const int player = Layers::NameToLayer("Player"), enemy = Layers::NameToLayer("Enemy");
    return {world.Get<InputActions>().Boost().IsPressed(),
            world.Get<InputActions>().Move().ReadVector2(),
            world.Get<Input>().HasAccelerometer(),
            Physics::LayersCollide(world, player, enemy),
            VirtualCamera::Active(world).size(),
            CameraBrain::Active(world) != nullptr,
            AudioSystem::MaxVoices(world),
            AudioListener::Pause(world),
            AudioListener::Volume(world),
            AudioListener::Active(world) != nullptr,
            ScreenFade::Alpha(world),
            world.TryGetSubsystem<RenderSettings>() != nullptr,
            Ads::AdMediation::Peek(world) != nullptr};
}

// Holds the expected state of an untouched world in one place, so the first world and the one
// after it are measured by the same values.
void ExpectFresh(World& world) {
    const Seen s = Look(world);
    EXPECT_FALSE(s.boostHeld);
    EXPECT_EQ(s.move, glm::vec2(0));
    EXPECT_FALSE(s.hasTilt);
    EXPECT_TRUE(s.playerMeetsEnemy);
    EXPECT_EQ(s.virtualCameras, 0u);
    EXPECT_FALSE(s.hasBrain);
    EXPECT_EQ(s.maxVoices, AudioSystem::kDefaultVoices);
    EXPECT_FALSE(s.listenerPaused);
    EXPECT_EQ(s.listenerVolume, 1.0f);
    EXPECT_FALSE(s.hasListener);
    EXPECT_EQ(s.cover, 0.0f);
    EXPECT_FALSE(s.hasLook);
    EXPECT_FALSE(s.hasAdNetwork);
}

// Changes every service of `world` away from how a new world has it.
void Change(World& world) {
    // Pressed and never released, so the button is still held when the state is read a frame
    // later.
    world.Get<InputActions>().FeedPress("Boost");
    world.Get<InputActions>().FeedValue("Move", {1, 0});
    world.Get<Input>().SimulateAccelerometer(glm::vec3(0, 0, 1));
    Physics::IgnoreLayerCollision(world, Layers::NameToLayer("Player"), Layers::NameToLayer("Enemy"));
    CameraBrain::Install(world);
    Scene* scene = world.CreateScene("s", "s");
    world.SetActiveScene(scene);
    GameObject* camera = GameObject::Create("Camera", scene);
    camera->AddComponent<CameraBrain>();
    camera->AddComponent<AudioListener>();
    GameObject::Create("Follow", scene)->AddComponent<VirtualCamera>();
    AudioSystem::SetMaxVoices(world, 2);
    AudioListener::SetPause(world, true);
    AudioListener::SetVolume(world, 0.25f);
    // A cover of length 0 is complete at once, and the callback that never reports ready keeps it
    // from lifting, so alpha stays 1.
    ScreenFade::Cover(world, 0, {}, [] { return false; });
    // The Get is what counts, since it makes the settings that Look checks for; the fog value is
    // not read back.
    world.Get<RenderSettings>().fog = false;
    Ads::AdMediation::Get(world).SetMetaData("is_child_directed", "true");
}

} // namespace

TEST(WorldServices, ANewWorldStartsWithNoneOfWhatTheLastWorldChanged) {
    {
        // Lives in a block of its own so that it is destroyed before the next world is made.
        World first;
        ExpectFresh(first);
        Change(first);
        first.Frame(1.0f / 60.0f);
        const Seen s = Look(first);
        // Checks that each change really took hold; without this, a fresh second world would prove
        // nothing. ASSERT ends the test here, before that comparison.
        ASSERT_TRUE(s.boostHeld);
        ASSERT_EQ(s.move, glm::vec2(1, 0));
        ASSERT_TRUE(s.hasTilt);
        ASSERT_FALSE(s.playerMeetsEnemy);
        ASSERT_EQ(s.virtualCameras, 1u);
        ASSERT_TRUE(s.hasBrain);
        ASSERT_EQ(s.maxVoices, 2);
        ASSERT_TRUE(s.listenerPaused);
        ASSERT_EQ(s.listenerVolume, 0.25f);
        ASSERT_TRUE(s.hasListener);
        ASSERT_EQ(s.cover, 1.0f);
        ASSERT_TRUE(s.hasLook);
        ASSERT_TRUE(s.hasAdNetwork);
    }
    World next;
    ExpectFresh(next);
}
