// Drawing in a real window: what lands where on screen, the curved-world bend, particles, batching,
// culling, materials and screenshots. Pixels are read back from the framebuffer.
#include <epoxy/gl.h>

#include <cstdio>
#include <filesystem>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "platform/log.h"
#include "platform/particles/particle_system.h"
#include "platform/render/overlay.h"
#include "render/render_fixture.h"
#include "support/expected_errors.h"

namespace Tolvan::Platform::Testing {
namespace {

// Draws small scenes for a frame or two, reads the picture back and compares pixel colours,
// projected bounds or the renderer's counters with what the scene must give. RenderTest supplies a
// new world and renderer per test on a window that is shared, and the scene comes from
// BuildRideScene or from a bare camera with a few boxes. A change to the world shows only after
// the next Frame call, so the tests that compare pictures capture the first one before they change
// anything. Colour tests such as IsMagenta pick out one object by a colour the rest of the scene
// lacks, with slack for shading.
bool IsMagenta(uint8_t r, uint8_t g, uint8_t b) { return r > 110 && b > 110 && g < 70; }

TEST_F(RenderTest, SkyAtTheTopRoadInTheLowerMiddleBikeWhereItsBoundsProject) {
    RideScene s = BuildRideScene(*world);
    Image img = Frame(2);
    ASSERT_EQ(img.width, 1280);
    ASSERT_EQ(img.height, 720);

    for (int x : {20, 640, 1260}) EXPECT_TRUE(IsSky(img.At(x, 8))) << "sky at the top, column " << x;

    // The lanes beside the bike, a few metres ahead, are asphalt, in the lower half.
    for (float laneX : {-3.0f, 3.0f}) {
        // The point lies on the ground in the lane, 6 m ahead, and the camera tells which pixel
        // shows it. The row is asserted to be inside the image before that pixel is read.
        glm::vec2 p = ToImage(*s.brain, {laneX, 0, 6});
        ASSERT_GT(p.y, img.height * 0.5f);
        ASSERT_LT(p.y, img.height);
        EXPECT_TRUE(IsAsphalt(img.At(static_cast<int>(p.x), static_cast<int>(p.y))))
            << "lane at x = " << laneX << " drawn at " << p.x << ", " << p.y;
    }

    // The bike: its red body shows inside the rectangle its bounds project to, and taking the bike
    // and rider away changes pixels only there.
    Bounds bike = s.bike->GetComponent<MeshRenderer>()->GetBounds();
    // The rider reaches above the bike, so the rectangle must hold both, or the comparison below
    // would find changed pixels outside it.
    bike.Encapsulate(s.driver->GetComponent<MeshRenderer>()->GetBounds());
    auto [lo, hi] = ToImageRect(*s.brain, bike);
    // The image is 1280 wide, so 400 to 880 is a band of 240 pixels to each side of the middle.
    EXPECT_GT(lo.x, 400);
    EXPECT_LT(hi.x, 880);
    EXPECT_GT(hi.y, 360) << "the bike sits in the lower half";
    EXPECT_GT(FindPixels(img, IsBikeRed, lo, hi).count, 300);

    s.bike->SetActive(false);
    Image without = Frame();
    PixelBlob d = Difference(img, without);
    // This must hold before the extremes are compared, since an empty blob has no meaningful
    // corners. The two pixels of slack below allow for edges that round outward.
    ASSERT_GT(d.count, 2000);
    EXPECT_GE(d.min.x, lo.x - 2);
    EXPECT_LE(d.max.x, hi.x + 2);
    EXPECT_GE(d.min.y, lo.y - 2);
    EXPECT_LE(d.max.y, hi.y + 2);
}

// One bend and the way a far pillar should move under it. The shift fields hold only a sign: a
// nonzero one asks for a move of more than 20 pixels, and 0 asks for less than 4 on that axis.
struct BendCase {
    const char* name;
    glm::vec4 curvature;
    // The bend leaves things nearer than this alone: with 200 the pillar at 150 must stay where it
    // is.
    float distance;
    int rowShift;    // expected sign of the pillar's move down the image (+1 down, 0 none)
    int columnShift; // expected sign of its move along the image (-1 left)
};

// GoogleTest finds this overload by its name and prints the case's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const BendCase& c, std::ostream* os) { *os << c.name; }

class BendTest : public RenderTest, public ::testing::WithParamInterface<BendCase> {};

TEST_P(BendTest, FarObjectMovesByTheBend) {
    const BendCase c = GetParam();
    // Fog mixes far colours toward the horizon colour, which could push the pillar out of the
    // range IsMagenta accepts.
    world->Get<RenderSettings>().fog = false;
    BuildRideScene(*world);
    AddBoxModel("tests/pillar", {2, 8, 2}, "#ff00ff");
    // The pillar is 8 tall and centred at height 4, so it stands on the ground.
    AddModel(*world, "Pillar", "tests/pillar", {0, 4, 150});

    PixelBlob flat = FindPixels(Frame(2), IsMagenta);
    ASSERT_GT(flat.count, 50) << "the pillar is visible without a bend";

    // The globals are set only after the flat picture is taken, so both pictures show the same
    // scene and differ by the bend alone. They do not belong to the world; the fixture clears them
    // when the test ends.
    ShaderGlobals::SetVector("_Curvature", c.curvature);
    ShaderGlobals::SetFloat("_Distance", c.distance);
    PixelBlob bent = FindPixels(Frame(), IsMagenta);
    ASSERT_GT(bent.count, 20) << "the bent pillar is still drawn (not culled)";
    const float dy = bent.mean.y - flat.mean.y, dx = bent.mean.x - flat.mean.x;
    if (c.rowShift > 0) {
        EXPECT_GT(dy, 20.0f);
    } else {
        EXPECT_NEAR(dy, 0.0f, 4.0f);
    }
    if (c.columnShift < 0) {
        EXPECT_LT(dx, -20.0f);
    } else {
        EXPECT_NEAR(dx, 0.0f, 4.0f);
    }
}

// The y part of the curvature moves things down the image and the x part moves them left. The
// third case repeats the first one's curvature and changes only the distance, so a pillar that
// stays put there shows the distance at work. The names become part of the test names, which allow
// no spaces.
INSTANTIATE_TEST_SUITE_P(Curvature, BendTest,
                         ::testing::Values(BendCase{"Down", {0, 0.5f / 1000, 0, 0}, 0, 1, 0},
                                           BendCase{"Left", {0.5f / 1000, 0, 0, 0}, 0, 0, -1},
                                           BendCase{"BeyondDistanceOnly", {0, 0.5f / 1000, 0, 0}, 200, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, ObjectAboveTheViewIsBentIntoItNotCulled) {
    // A strong bend brings a far object that sits above the top of the view down into it.
    world->Get<RenderSettings>().fog = false;
    BuildRideScene(*world);
    AddBoxModel("tests/pillar", {4, 4, 4}, "#ff00ff");
    AddModel(*world, "High", "tests/pillar", {0, 110, 200});
    EXPECT_EQ(FindPixels(Frame(2), IsMagenta).count, 0) << "above the view when flat";
    // This is four times the curvature used in BendTest. Culling has to judge the bent position:
    // judged by its flat one, the box would be dropped just when it comes into view.
    ShaderGlobals::SetVector("_Curvature", {0, 2.0f / 1000, 0, 0});
    EXPECT_GT(FindPixels(Frame(), IsMagenta).count, 20);
}

struct ParticleCase {
    const char* name;
    ParticleBlend blend;
    ParticleRenderMode mode;
    ParticleSpace space;
};

void PrintTo(const ParticleCase& c, std::ostream* os) { *os << c.name; }

class ParticleDrawTest : public RenderTest, public ::testing::WithParamInterface<ParticleCase> {};

// The picture without particles is the reference for both halves: the burst must change it near
// the emitter, and clearing must bring it back almost unchanged.
TEST_P(ParticleDrawTest, BurstChangesPixelsAroundTheEmitter) {
    const ParticleCase c = GetParam();
    RideScene s = BuildRideScene(*world);
    GameObject* fx = GameObject::Create("Burst", *world);
    fx->transform().SetPosition({0, 2, 10});
    auto* ps = fx->AddComponent<ParticleSystem>();
    ps->playOnAwake = false;
    // The component is added before playOnAwake can be switched off, so it is also stopped here.
    // From then on particles come only from the Emit call, which lets the counter be compared with
    // exact numbers.
    ps->Stop(true);
    ps->blend = c.blend;
    ps->renderMode = c.mode;
    ps->simulationSpace = c.space;
    ps->lengthScale = 0.3f;
    ps->shape.type = ParticleShapeType::Sphere;
    ps->shape.radius = 0.5f;
    // At no more than 2 m/s a particle moves about 3 cm in the one frame drawn, so the burst is
    // still centred on the emitter. With a lifetime of 5 seconds none of the 150 can expire before
    // it is counted.
    ps->startSpeed = {1, 2};
    ps->startSize = {0.4f, 0.6f};
    ps->startLifetime = {5, 5};
    ps->startColor.min = ps->startColor.max = {1.0f, 0.85f, 0.1f, 1.0f};
    Image before = Frame(2);
    EXPECT_EQ(renderer->Stats().particles, 0);

    ps->Emit(150);
    Image after = Frame();
    EXPECT_EQ(renderer->Stats().particles, 150);
    PixelBlob d = Difference(before, after);
    EXPECT_GT(d.count, 800);
    glm::vec2 centre = ToImage(*s.brain, fx->transform().Position());
    EXPECT_NEAR(d.mean.x, centre.x, 60.0f);
    EXPECT_NEAR(d.mean.y, centre.y, 60.0f);

    ps->Clear();
    PixelBlob gone = Difference(before, Frame());
    EXPECT_LT(gone.count, 50) << "cleared particles are not drawn";
}

// Three combinations stand in for the full grid: between them they use additive and alpha
// blending, billboards and stretched particles, and local and world space.
INSTANTIATE_TEST_SUITE_P(Modes, ParticleDrawTest,
                         ::testing::Values(ParticleCase{"AdditiveBillboards", ParticleBlend::Additive, ParticleRenderMode::Billboard, ParticleSpace::Local},
                                           ParticleCase{"AlphaBillboards", ParticleBlend::Alpha, ParticleRenderMode::Billboard, ParticleSpace::World},
                                           ParticleCase{"AdditiveStretched", ParticleBlend::Additive, ParticleRenderMode::Stretched, ParticleSpace::World}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RenderTest, RepeatedModelsAreOneInstancedDrawAndHiddenOnesAreCulled) {
    GameObject* cam = GameObject::Create("Main Camera", *world);
    cam->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    AddBoxModel("tests/crate", {1, 1, 1}, "#c08040");
    AddBoxModel("tests/post", {0.3f, 2, 0.3f}, "#8080ff");
    // The crates form ten columns and six rows, from x = -9 to 9 and y = -5 to 5, all inside the
    // view. The posts in front are too thin to cover a whole crate, so occlusion does not lower
    // the count.
    for (int i = 0; i < 60; ++i) AddModel(*world, "Crate", "tests/crate", {(i % 10) * 2.0f - 9.0f, (i / 10) * 2.0f - 5.0f, 30});
    for (int i = 0; i < 5; ++i) AddModel(*world, "Post", "tests/post", {i * 3.0f - 6.0f, 0, 20});
    // These share their model with the visible crates, so culling has to work per object and not
    // per model.
    for (int i = 0; i < 7; ++i) AddModel(*world, "Behind", "tests/crate", {0, 0, -20.0f - i});
    Frame(2);
    const RenderStats& st = renderer->Stats();
    EXPECT_EQ(st.meshesDrawn, 65);
    EXPECT_EQ(st.meshesCulled, 7);
    // 60 crates and 5 posts take one instanced draw each, and the sky is the third. The sky counts
    // as a draw call but adds nothing to the triangle count, which is 65 boxes of 12.
    EXPECT_EQ(st.drawCalls, 3) << "one draw per model, plus the sky";
    EXPECT_EQ(st.triangles, 65 * 12);
}

TEST_F(RenderTest, MeshesWhollyBehindANearerSolidBoxAreLeftOutWithTheSamePicture) {
    GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    world->Get<RenderSettings>().fog = false;
    AddBoxModel("tests/wall", {6, 4, 1}, "#404040");
    AddBoxModel("tests/crate", {1, 1, 1}, "#c08040");
    GameObject* wall = AddModel(*world, "Wall", "tests/wall", {0, 0, 12});
    GameObject* crate = AddModel(*world, "Crate", "tests/crate", {0, 0, 20});
    struct Case {
        const char* what;
        glm::vec3 crateAt;
        bool seeThroughWall;
        bool hidden;
    };
    // The camera is at the origin and the wall's front edge is at x = 3, z = 11.5, a slope of
    // 0.261. A crate at x = 4.2, z = 20 reaches at most 4.7 / 19.5 = 0.241 and is hidden although
    // it lies farther out than the wall. At x = 5.4 it reaches 5.9 / 19.5 = 0.303 and sticks out.
    // In depth the front at 11.5 decides: a crate at 12.4 starts at 11.9, behind it, and one at
    // 11.2 starts at 10.7.
    const Case cases[] = {
        {"right behind the wall", {0, 0, 20}, false, true},
        {"behind it, far off", {1.5f, 0.5f, 60}, false, true},
        {"farther out to the side than the wall, but inside its outline from here", {4.2f, 0, 20}, false, true},
        {"sunk into its back", {0, 0, 12.4f}, false, true},
        {"sticking out past its edge", {5.4f, 0, 20}, false, false},
        {"beside it, in the open", {9, 0, 20}, false, false},
        {"in front of it", {0, 0, 8}, false, false},
        {"poking out of its front", {0, 0, 11.2f}, false, false},
        {"behind a wall drawn see-through", {0, 0, 20}, true, false},
    };
    // The crate's colour has far more red than blue, while the wall is grey and the sky is mostly
    // blue, so this condition finds the crate alone.
    auto crateShows = [](const Image& img) {
        return FindPixels(img, [](uint8_t r, uint8_t, uint8_t b) { return r > b + 40; }).count > 0;
    };
    for (const Case& c : cases) {
        crate->transform().SetPosition(c.crateAt);
        auto& look = wall->GetComponent<MeshRenderer>()->GetMaterial();
        // The alpha is written in every round, so the see-through wall of one case cannot carry
        // over into the next.
        look.color = {1, 1, 1, c.seeThroughWall ? 0.5f : 1.0f};
        // The reference picture is drawn with culling off and the second one with it on, with
        // nothing moved in between. Leaving a mesh out is allowed only if not a single pixel
        // changes.
        renderer->occlusionCulling = false;
        const Image all = Frame(2);
        EXPECT_EQ(renderer->Stats().meshesOccluded, 0) << c.what;
        renderer->occlusionCulling = true;
        const Image culled = Frame();
        EXPECT_EQ(renderer->Stats().meshesOccluded, c.hidden ? 1 : 0) << c.what;
        EXPECT_EQ(renderer->Stats().meshesDrawn, c.hidden ? 1 : 2) << c.what;
        EXPECT_EQ(Difference(all, culled, 0).count, 0) << c.what << ": the picture changed";
        // This checks the table itself: in the picture drawn without culling, the crate must be
        // visible exactly when the case says it is not hidden.
        EXPECT_EQ(crateShows(all), !c.hidden) << c.what;
    }
}

// The bend is switched on along both axes here, so the occlusion test has to hold for bent shapes
// and not just for straight ones. Exact equality of the two pictures is the rule, as in the wall
// test.
TEST_F(RenderTest, ARideWithTrafficAheadLooksTheSameWithTheHiddenMeshesLeftOut) {
    RideScene s = BuildRideScene(*world);
    ShaderGlobals::SetVector("_Curvature", {0.2f / 1000, 0.5f / 1000, 0, 0});
    // Traffic in the lanes, one behind another, and houses and trees along the road, turned to it.
    const char* traffic[] = {"models/obstacle_truck", "models/obstacle_car", "models/obstacle_cones", "models/obstacle_barrier",
                             "models/obstacle_bus"};
    // Lanes repeat every three objects and models every five, so across 30 objects each model
    // appears twice in each lane. They stand 6 m apart, from z = 15 to 189.
    for (int i = 0; i < 30; ++i) AddModel(*world, "Traffic", traffic[i % 5], {3.0f * (i % 3 - 1), 0, 15.0f + i * 6.0f});
    const char* scenery[] = {"models/roadside_house", "models/roadside_pine", "models/roadside_round_tree"};
    for (int i = 0; i < 24; ++i) {
        // Even numbers go to the left and odd ones to the right, 10 to 13 m from the middle, and
        // the turn below makes each side face the road.
        GameObject* go = AddModel(*world, "Scenery", scenery[i % 3], {(i % 2 ? 1.0f : -1.0f) * (10.0f + i % 4), 0, 10.0f + i * 6.0f});
        go->transform().SetEulerAngles({0, i % 2 ? -90.0f : 90.0f, 0});
    }
    int occluded = 0;
    // Moving the bike takes the following camera along, so each position gives another view with
    // other things hidden.
    for (float x : {0.0f, -2.5f, 2.5f}) {
        s.bike->transform().SetPosition({x, 0, 0});
        renderer->occlusionCulling = false;
        const Image all = Frame(2);
        renderer->occlusionCulling = true;
        const Image culled = Frame();
        occluded += renderer->Stats().meshesOccluded;
        EXPECT_EQ(Difference(all, culled, 0).count, 0) << "bike at x = " << x;
    }
    // Without this the comparison would also pass if culling never left anything out. The sum over
    // the three views is enough; a single view may hide nothing.
    EXPECT_GT(occluded, 0) << "something in the traffic is hidden behind the truck or the bus";
}

TEST_F(RenderTest, TheSkyFollowsTheHeightOfEachPixelsViewRayAtAnyPitchAndRoll) {
    auto* brain = GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject* view = GameObject::Create("View", *world);
    view->AddComponent<VirtualCamera>();
    // The angles are pitch, yaw and roll in degrees. The set goes from a level camera through
    // pitch alone, pitch with yaw and pitch with roll to all three together, so a sky that follows
    // only the image row fails as soon as the camera rolls.
    for (const glm::vec3 turn : {glm::vec3(0, 0, 0), glm::vec3(12, 0, 0), glm::vec3(-20, 30, 0), glm::vec3(8, 0, 25),
                                 glm::vec3(-10, -40, -35)}) {
        view->transform().SetEulerAngles(turn);
        const Image img = Frame(2);
        // The camera state is read after the frames, so it is the view the picture was drawn with.
        // The world holds no meshes, so no pixel has to be skipped.
        EXPECT_EQ(SkyChannelsOffTheirViewRays(world->Get<RenderSettings>(), img, brain->State()), 0) << "camera turned " << turn.x << ", " << turn.y << ", " << turn.z;
    }
}

TEST_F(RenderTest, ASoftwareRasteriserGetsAManyTriangleFrameInBatches) {
    // This needs a current GL context, which the fixture's window provides. llvmpipe is Mesa's
    // software rasteriser; with another driver the test is skipped, since batching is expected
    // only there.
    const std::string name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (name.find("llvmpipe") == std::string::npos) GTEST_SKIP() << "drawn by " << name;
    GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    AddBoxModel("tests/crate", {0.5f, 0.5f, 0.5f}, "#c08040");
    struct Case {
        int crates;
        bool batched;
    };
    std::vector<GameObject*> crates;
    for (const Case c : {Case{100, false}, Case{3000, true}}) {
        // The crates of the first case stay, so the second adds 2900 to reach 3000. They fill a
        // grid of 60 by 50 with a spacing of 0.6 for a width of 0.5, so none overlap.
        while (static_cast<int>(crates.size()) < c.crates)
            crates.push_back(AddModel(*world, "Crate", "tests/crate",
                                      {(crates.size() % 60) * 0.6f - 18.0f, (crates.size() / 60 % 50) * 0.6f - 15.0f, 40}));
        Frame(2);
        const RenderStats& st = renderer->Stats();
        // 100 crates are 1200 triangles and need no batches; 3000 are 36000 and do. The exact
        // count also shows that splitting the draw neither loses nor repeats a crate.
        EXPECT_EQ(st.triangles, c.crates * 12);
        EXPECT_EQ(st.batches > 0, c.batched) << c.crates << " crates, " << st.batches << " batches";
    }
}

TEST_F(RenderTest, ColourOverrideAndSharedMaterialTint) {
    RideScene s = BuildRideScene(*world);
    s.driver->SetActive(false); // the rider wears red too
    auto* bikeRenderer = s.bike->GetComponent<MeshRenderer>();
    Image plain = Frame(2);
    auto [lo, hi] = ToImageRect(*s.brain, bikeRenderer->GetBounds());
    // The bike must show red at first, or the later checks for no red at all would prove nothing.
    // The bike does not move, so the same rectangle serves every picture.
    ASSERT_GT(FindPixels(plain, IsBikeRed, lo, hi).count, 300);

    bikeRenderer->SetColor({0, 1, 0, 1});
    Image green = Frame();
    EXPECT_EQ(FindPixels(green, IsBikeRed, lo, hi).count, 0) << "the override paints the whole bike";
    EXPECT_GT(FindPixels(green, [](uint8_t r, uint8_t g, uint8_t b) { return g > 120 && r < 60 && b < 60; }, lo, hi).count, 300);

    // A tinting material multiplies the part colours: a blue tint removes the red.
    auto tint = std::make_shared<Material>();
    // The override flag stays off here, so the colours multiply: pure red (1, 0, 0) times blue (0,
    // 0, 1) gives black. SetColor above replaces the part colours instead.
    tint->color = {0, 0, 1, 1};
    bikeRenderer->SetSharedMaterial(tint);
    EXPECT_EQ(FindPixels(Frame(), IsBikeRed, lo, hi).count, 0);
}

TEST_F(RenderTest, HalfTransparentMaterialBlendsOverTheSky) {
    GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    world->Get<RenderSettings>().fog = false;
    AddBoxModel("tests/pane", {40, 40, 1}, "#000000");
    Image sky = Frame(2);
    GameObject* pane = AddModel(*world, "Pane", "tests/pane", {0, 0, 30});
    auto& m = pane->GetComponent<MeshRenderer>()->GetMaterial();
    m.color = {1, 1, 1, 0.5f};
    Image half = Frame();
    const uint8_t* a = sky.At(640, 360);
    const uint8_t* b = half.At(640, 360);
    // A black pane at alpha 0.5 adds nothing of its own and lets half of the sky through, so a
    // channel of 200 must come out near 100. The sky was captured before the pane was placed, and
    // the pane covers the centre pixel.
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(b[ch], a[ch] * 0.5, 4) << "channel " << ch;
}

TEST_F(RenderTest, TexturedMaterialMapsTheImageOntoTheFaces) {
    GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    world->Get<RenderSettings>().fog = false;
    // With full ambient light and no directional light the faces show the texture's colours
    // unshaded, so the limits below can be tight.
    world->Get<RenderSettings>().ambientColor = glm::vec3(1);
    world->Get<RenderSettings>().lightColor = glm::vec3(0);
    // Two pixels: red on the left, green on the right.
    const std::string png = (std::filesystem::temp_directory_path() / "tolvan_render_test_texture.png").string();
    const uint8_t pixels[] = {255, 0, 0, 255, 0, 255, 0, 255};
    // The last argument is the length of a row in bytes: two pixels of four channels.
    ASSERT_TRUE(stbi_write_png(png.c_str(), 2, 1, 4, pixels, 8));
    AddBoxModel("tests/board", {8, 8, 1}, "#ffffff");
    GameObject* board = AddModel(*world, "Board", "tests/board", {0, 0, 20});
    board->GetComponent<MeshRenderer>()->GetMaterial().texture = png;
    Image img = Frame(2);
    auto [lo, hi] = ToImageRect(*CameraBrain::Active(*world), board->GetComponent<MeshRenderer>()->GetBounds());
    const int y = static_cast<int>((lo.y + hi.y) / 2);
    // The samples lie at 20 and 80 percent of the board's width, well away from its edges and from
    // the line where red meets green.
    const uint8_t* left = img.At(static_cast<int>(lo.x + (hi.x - lo.x) * 0.2f), y);
    const uint8_t* right = img.At(static_cast<int>(lo.x + (hi.x - lo.x) * 0.8f), y);
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[1], 60);
    EXPECT_GT(right[1], 200);
    EXPECT_LT(right[0], 60);
    std::filesystem::remove(png);

    LogCapture cap;
    // The texture is looked up while drawing, so the capture is set up before the frame. The left
    // spot had a green value below 60 with the image on it; above 200 now means that the missing
    // file leaves plain white.
    board->GetComponent<MeshRenderer>()->GetMaterial().texture = "textures/no_such_image.png";
    Image plain = Frame();
    EXPECT_TRUE(cap.Contains("Texture 'textures/no_such_image.png' could not be read"));
    EXPECT_GT(plain.At(static_cast<int>(lo.x + (hi.x - lo.x) * 0.2f), y)[1], 200) << "drawn untextured (white)";
}

TEST_F(RenderTest, FogFadesDistantObjectsTowardTheHorizonColour) {
    GameObject::Create("Main Camera", *world)->AddComponent<CameraBrain>();
    GameObject::Create("View", *world)->AddComponent<VirtualCamera>();
    AddBoxModel("tests/wall", {400, 400, 1}, "#000000");
    GameObject* wall = AddModel(*world, "Wall", "tests/wall", {0, 0, 40});
    // Places the wall, draws one frame and returns the blue of the centre pixel. The wall is black
    // and large enough to cover that pixel at each distance used, so any blue in it comes from the
    // fog.
    auto shade = [&](float z, bool fog) {
        world->Get<RenderSettings>().fog = fog;
        wall->transform().SetPosition({0, 0, z});
        return static_cast<int>(Frame().At(640, 360)[2]);
    };
    const int fogBlue = static_cast<int>(world->Get<RenderSettings>().fogColor.b * 255);
    EXPECT_LT(shade(40, true), 10) << "before the fog starts: black";
    const int middle = shade(190, true);
    EXPECT_GT(middle, 60);
    EXPECT_LT(middle, fogBlue - 40) << "half way into the fog: half faded";
    EXPECT_NEAR(shade(300, true), fogBlue, 25) << "near the end of the fog: almost the horizon";
    // At the same distance as the half-faded reading the wall is black again, so that fade was the
    // fog's doing and not the lighting's.
    EXPECT_LT(shade(190, false), 10) << "fog off";
}

TEST_F(RenderTest, ScreenshotWritesAReadablePngOfTheFrame) {
    BuildRideScene(*world);
    Image frame = Frame(2);
    const std::string path = (std::filesystem::temp_directory_path() / "tolvan_render_test_shot.png").string();
    // A file left by an earlier run is deleted first, so the image read back below can only be the
    // one just written.
    std::filesystem::remove(path);
    ASSERT_TRUE(renderer->SaveScreenshot(path));
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, which fixes the layout the
    // pixel comparison below relies on. The buffer belongs to the caller and is released with
    // stbi_image_free.
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr) << "the file reads back as an image";
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // The top row of the file is the top of the screen.
    for (auto [x, y] : {std::pair{640, 5}, std::pair{100, 700}, std::pair{640, 500}})
        for (int c = 0; c < 4; ++c) EXPECT_EQ(data[(y * w + x) * 4 + c], frame.At(x, y)[c]) << x << "," << y;
    stbi_image_free(data);
    std::filesystem::remove(path);
}

TEST_F(RenderTest, AScreenshotThatCannotBeWrittenFailsAndSaysSo) {
    ExpectLoggedErrors expect{"Screenshot could not be written"};
    BuildRideScene(*world);
    Frame();
    struct Case {
        const char* path;
        const char* reason;
    };
    // The two paths fail at different steps, one on opening and one on writing, and each must
    // return false and log the system's own reason. Both rely on Linux: /dev/full accepts being
    // opened and refuses every write as if the disk were full.
    const Case cases[] = {
        {"/nonexistent-folder/shot.png", "No such file or directory"},
        {"/dev/full", "No space left on device"}, // a full disk: opening works, writing does not
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new capture per case keeps the first path's messages from satisfying the checks for
        // the second.
        LogCapture cap;
        EXPECT_FALSE(renderer->SaveScreenshot(c.path));
        EXPECT_TRUE(cap.Contains(std::string("Screenshot could not be written to ") + c.path + ": " + c.reason));
        EXPECT_FALSE(cap.Contains("Screenshot written"));
    }
}

TEST_F(RenderTest, OverlaysDrawAfterTheSceneWithDepthTestOff) {
    // The pass notes the GL state it is handed before it changes anything, so the checks below see
    // what the renderer set up for overlays.
    struct Probe : OverlayPass {
        int calls = 0, width = 0, height = 0;
        bool depthTest = true, blend = false;
        void DrawOverlay(int w, int h) override {
            ++calls;
            width = w;
            height = h;
            depthTest = glIsEnabled(GL_DEPTH_TEST);
            blend = glIsEnabled(GL_BLEND);
            // Paint the top-left corner white.
            glEnable(GL_SCISSOR_TEST);
            // GL counts rows from the bottom, so h - 10 is the strip that ends at the top edge.
            // The scissor limits the clear to that corner; without it the whole scene would turn
            // white.
            glScissor(0, h - 10, 10, 10);
            glClearColor(1, 1, 1, 1);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_SCISSOR_TEST);
        }
    } probe;
    RenderOverlays::Add(&probe);
    BuildRideScene(*world);
    Image img = Frame();
    // The registration holds a pointer to a local object, so it has to be removed before the test
    // returns.
    RenderOverlays::Remove(&probe);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_EQ(probe.width, 1280);
    EXPECT_EQ(probe.height, 720);
    EXPECT_FALSE(probe.depthTest);
    EXPECT_TRUE(probe.blend);
    // Full red tells the painted corner from the sky, whose blue is always above its red. The
    // pixel at (20, 20) lies outside the 10 x 10 corner and must still be sky.
    EXPECT_EQ(img.At(2, 2)[0], 255);
    EXPECT_EQ(img.At(2, 2)[2], 255);
    EXPECT_TRUE(IsSky(img.At(20, 20)));
    // The next frame draws the scene normally again after the pass changed GL state.
    EXPECT_TRUE(IsSky(Frame().At(2, 2)));
}

// Overriding Hidden makes the fixture's SetUp take the offscreen window, which is kept apart from
// the shown one.
class HiddenRenderTest : public RenderTest {
protected:
    bool Hidden() const override { return true; }
};

TEST_F(HiddenRenderTest, OffscreenWindowDrawsTheSameSceneAndTakesScreenshots) {
    EXPECT_TRUE(window->IsHidden());
    RideScene s = BuildRideScene(*world);
    Image img = Frame(2);
    ASSERT_EQ(img.width, 1280);
    EXPECT_TRUE(IsSky(img.At(640, 8)));
    auto [lo, hi] = ToImageRect(*s.brain, s.bike->GetComponent<MeshRenderer>()->GetBounds());
    EXPECT_GT(FindPixels(img, IsBikeRed, lo, hi).count, 300);
    const std::string path = (std::filesystem::temp_directory_path() / "tolvan_render_hidden_shot.png").string();
    ASSERT_TRUE(renderer->SaveScreenshot(path));
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    stbi_image_free(data);
    std::filesystem::remove(path);
}

TEST_F(HiddenRenderTest, HeadlessRunDrawsOnlyForTheScreenshot) {
    // A headless run does not draw its frames; the screenshot draws the state it ends in.
    world->RemoveSystem(renderer.get());
    RideScene s = BuildRideScene(*world);
    for (int i = 0; i < 30; ++i) world->Frame(1.0f / 60.0f);
    s.bike->transform().SetPosition({3, 0, 0}); // moved in the last frame: the camera follows
    world->Frame(1.0f / 60.0f);
    const std::string path = (std::filesystem::temp_directory_path() / "tolvan_render_headless_shot.png").string();
    ASSERT_TRUE(renderer->SaveScreenshot(path));
    int w = 0, h = 0, n = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &n, 4);
    ASSERT_NE(data, nullptr);
    // The file's pixels are put into an Image so that the same helpers work on them. The size is
    // widened before it is multiplied, and the data is copied before the decoder's buffer is
    // freed.
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    std::filesystem::remove(path);
    EXPECT_TRUE(IsSky(img.At(640, 8)));
    // The rectangle comes from the camera and the bike as the last frame left them, so the red
    // must appear where that final state puts it.
    auto [lo, hi] = ToImageRect(*s.brain, s.bike->GetComponent<MeshRenderer>()->GetBounds());
    EXPECT_GT(FindPixels(img, IsBikeRed, lo, hi).count, 300);
}

// A world without a camera must still give a full picture: the sky is drawn from a default view,
// and no mesh is counted.
TEST_F(HiddenRenderTest, WithoutAnyCameraTheSkyStillFillsTheFrame) {
    Image img = Frame();
    EXPECT_TRUE(IsSky(img.At(640, 100)));
    EXPECT_EQ(renderer->Stats().meshesDrawn, 0);
}

} // namespace
} // namespace Tolvan::Platform::Testing
