// Models from content files, their bounds, and materials shared or owned by a renderer. No
// drawing here: this is the CPU side that game code uses headless too.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/assets/asset_registry.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/render/mesh_renderer.h"
#include "platform/assets/model.h"
#include "platform/world.h"

namespace Tolvan::Platform {
namespace {

// Feeds small JSON part lists through the asset registry and checks what ModelLibrary builds from
// them: triangle counts, bounds, winding, vertex colours and log messages. AddModelEntry wraps a
// parts array in a model entry and stores it in the process-wide registry, and a test then asks
// ModelLibrary for the same address. The registry keeps those entries from test to test while the
// fixtures clear the library, so new entries need addresses of their own. The last group puts such
// models on MeshRenderers in a fresh world and checks placed bounds, the list of active renderers
// and who owns a material.
void AddModelEntry(const std::string& address, const char* partsJson) {
    AssetEntry e;
    e.address = address;
    e.type = "model";
    e.data = nlohmann::ordered_json::parse(std::string(R"({"type": "model", "parts": )") + partsJson + "}");
    AssetRegistry::Get().Add(std::move(e));
}

// The registry is scanned only when it is still empty, so the content files are read once per
// process and entries added by earlier tests stay. ModelLibrary is cleared both before and after
// each test, so no test sees models, or remembered misses, from another.
class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
        ModelLibrary::Get().Clear();
    }
    void TearDown() override { ModelLibrary::Get().Clear(); }
};

// In this left-handed frame a face seen from outside must run counter-clockwise on screen, which
// makes cross(b - a, c - a) point into the shape: the renderer culls the other side.
void ExpectOutwardFacing(const Model& m) {
    // The test for "outside" is the direction from the middle of the bounds to the middle of the
    // triangle. That suits convex shapes; a hollow or bent model could have correct faces that
    // look back at its centre.
    const glm::vec3 centre = m.bounds.center;
    int wrong = 0;
    for (size_t i = 0; i < m.indices.size(); i += 3) {
        const glm::vec3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                        c = m.vertices[m.indices[i + 2]].position;
        const glm::vec3 n = glm::cross(b - a, c - a);
        // A triangle with no area has no facing, so it is passed over instead of being judged by a
        // rounding error.
        if (glm::length(n) < 1e-9f) continue;
        // The cross product must point inward, so a positive dot product with the outward
        // direction means the triangle is wound the wrong way. Example: a top face above the
        // centre needs a cross product that points down.
        if (glm::dot(n, (a + b + c) / 3.0f - centre) > 0) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << m.address;
}

// Each shape is built at (1, 2, 3), so the bounds must be centred on the part's position and not
// on the origin. The sizes differ between axes where the shape allows it, which would expose
// swapped axes; a box of 2 x 1 x 4 must come back as exactly that.
TEST_F(ModelTest, EveryShapeBuildsClosedOutwardFacingGeometryOfItsSize) {
    struct Case {
        const char* shape;
        glm::vec3 size;
    };
    for (const Case& c : {Case{"box", {2, 1, 4}}, Case{"cylinder", {1, 2, 1}}, Case{"sphere", {1, 1, 1}},
                          Case{"capsule", {0.5f, 2, 0.5f}}}) {
        const std::string address = std::string("tests/shape_") + c.shape;
        // The joined string is a temporary that lives until the call ends, which is long enough
        // because AddModelEntry parses the text before it returns.
        AddModelEntry(address, (std::string(R"([{"shape": ")") + c.shape + R"(", "position": [1, 2, 3], "size": [)" +
                                std::to_string(c.size.x) + "," + std::to_string(c.size.y) + "," + std::to_string(c.size.z) + "]}]")
                                   .c_str());
        auto m = ModelLibrary::Get().Find(address);
        ASSERT_TRUE(m) << c.shape;
        EXPECT_GT(m->TriangleCount(), 0u) << c.shape;
        EXPECT_NEAR(glm::distance(m->bounds.center, glm::vec3(1, 2, 3)), 0.0f, 1e-4f) << c.shape;
        EXPECT_NEAR(glm::distance(m->bounds.Size(), c.size), 0.0f, 1e-3f) << c.shape;
        ExpectOutwardFacing(*m);
        // Normals are checked per vertex with ASSERT, so one bad shape stops the test at its first
        // faulty normal instead of printing a failure for every vertex.
        for (auto& v : m->vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-4f) << c.shape;
    }
}

TEST_F(ModelTest, RotationSizeAndColourOfAPart) {
    // A wheel: a cylinder turned onto the x axis.
    AddModelEntry("tests/wheel", R"([{"shape": "cylinder", "rotation": [0, 0, 90], "size": [0.6, 0.2, 0.6], "color": "#ff8000"}])");
    auto m = ModelLibrary::Get().Find("tests/wheel");
    ASSERT_TRUE(m);
    // A cylinder's length lies along y, so size (0.6, 0.2, 0.6) is a disc 0.2 thick. The turn of
    // 90 degrees about z lays that thickness along x and leaves the 0.6 diameter on y and z.
    EXPECT_NEAR(m->bounds.Size().x, 0.2f, 1e-4f);
    EXPECT_NEAR(m->bounds.Size().y, 0.6f, 1e-3f);
    EXPECT_NEAR(m->bounds.Size().z, 0.6f, 1e-3f);
    EXPECT_EQ(m->vertices[0].color[0], 255);
    // The hex pair 80 is 128, so the middle channel shows that colour bytes arrive unchanged and
    // in red, green, blue order.
    EXPECT_EQ(m->vertices[0].color[1], 128);
    EXPECT_EQ(m->vertices[0].color[2], 0);
}

TEST_F(ModelTest, FacesLongAlongTheRoadAreSplitSoTheBendCanFollowThem) {
    AddModelEntry("tests/long_road", R"([{"shape": "plane", "size": [10, 0, 30], "color": [0.2, 0.2, 0.2]}])");
    auto m = ModelLibrary::Get().Find("tests/long_road");
    ASSERT_TRUE(m);
    // Pieces at most 6 m long along the road (z), whole across it: 5 rows.
    EXPECT_EQ(m->TriangleCount(), 5u * 2u);
    ExpectOutwardFacing(*m);
    // Turned across the road it needs no cuts; a 30 m pole along the road does.
    AddModelEntry("tests/cross_road", R"([{"shape": "plane", "rotation": [0, 90, 0], "size": [10, 0, 30]}])");
    // After the quarter turn the 10 m side runs along z. At most 6 m per piece gives two rows of
    // two triangles.
    EXPECT_EQ(ModelLibrary::Get().Find("tests/cross_road")->TriangleCount(), 2u * 2u);
    AddModelEntry("tests/pole", R"([{"shape": "cylinder", "rotation": [90, 0, 0], "size": [0.2, 30, 0.2], "segments": 6}])");
    // Six sides, each cut into 30 / 6 = 5 pieces of two triangles, make 60, and the two caps add
    // six triangles each: 72 in total. The caps lie across the road and are not cut.
    EXPECT_EQ(ModelLibrary::Get().Find("tests/pole")->TriangleCount(), 6u * 5u * 2u + 2u * 6u);
}

TEST_F(ModelTest, FacesThatAnotherOpaqueBoxCoversAreLeftOut) {
    // A unit box has 12 triangles, a 12-sided cylinder 48 (24 on its side, 12 on each cap).
    struct Case {
        const char* what;
        const char* parts;
        size_t triangles;
    };
    // Counts start from the full shapes and lose two triangles per hidden box face. Two touching
    // boxes: 24 - 2 - 2 = 20. The box at x = 2 with width 1 starts at 1.5 and ends at 2.5, while
    // the big one stops at 2, so its bottom is half uncovered and stays. The axle runs from x =
    // 0.3 to 1.3 and the box ends at 0.5, so one cap of 12 triangles is inside, but the side
    // sticks out and is kept whole.
    const Case cases[] = {
        {"two boxes side by side lose the faces between them",
         R"([{"shape": "box", "position": [0, 0, 0]}, {"shape": "box", "position": [1, 0, 0]}])", 20},
        {"boxes level with each other keep their tops and bottoms",
         R"([{"shape": "box", "position": [0, 0, 0]}, {"shape": "box", "position": [2, 0, 0]}])", 24},
        {"a small box standing on a big one loses only its bottom",
         R"([{"shape": "box", "size": [4, 1, 4]}, {"shape": "box", "position": [0, 1, 0]}])", 22},
        {"a box inside another is gone",
         R"([{"shape": "box", "size": [4, 4, 4]}, {"shape": "box", "size": [1, 1, 1]}])", 12},
        {"inside a turned box too",
         R"([{"shape": "box", "rotation": [0, 45, 0], "size": [4, 4, 4]}, {"shape": "box", "rotation": [0, 10, 0]}])", 12},
        {"a see-through box hides nothing",
         R"([{"shape": "box", "size": [4, 4, 4], "color": [1, 1, 1, 0.5]}, {"shape": "box"}])", 24},
        {"a box only partly in front of a face leaves it",
         R"([{"shape": "box", "size": [4, 1, 4]}, {"shape": "box", "position": [2, 1, 0], "size": [1, 1, 1]}])", 24},
        {"an axle's end inside a box loses that cap",
         R"([{"shape": "box"}, {"shape": "cylinder", "rotation": [0, 0, 90], "position": [0.8, 0, 0], "size": [0.2, 1, 0.2]}])",
         12 + 48 - 12},
        {"a plane under a box is hidden, one on top is not",
         R"([{"shape": "box", "position": [0, 0.5, 0]}, {"shape": "plane", "size": [0.5, 0, 0.5]}, {"shape": "plane", "position": [0, 1, 0], "size": [0.5, 0, 0.5]}])",
         12 + 0 + 2},
    };
    for (const Case& c : cases) {
        // The loop variable is a reference into the array, so the pointer difference is the case's
        // index. The first case therefore becomes tests/cover_0, which is looked up again after
        // the loop; a new case put in front of it would change what that check sees.
        const std::string address = std::string("tests/cover_") + std::to_string(&c - cases);
        AddModelEntry(address, c.parts);
        auto m = ModelLibrary::Get().Find(address);
        ASSERT_TRUE(m) << c.what;
        EXPECT_EQ(m->TriangleCount(), c.triangles) << c.what;
        // Every vertex left is used by a triangle, and the bounds are those of all the parts.
        std::vector<bool> used(m->vertices.size(), false);
        // The at() call throws on an index past the last vertex, so an index left pointing at a
        // removed vertex fails the test instead of writing out of range.
        for (uint32_t i : m->indices) used.at(i) = true;
        EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << c.what;
    }
    // What is left of two boxes side by side is still the closed outside of both.
    auto pair = ModelLibrary::Get().Find("tests/cover_0");
    // The boxes span -0.5 to 0.5 and 0.5 to 1.5 along x, which gives a joint width of 2. The pair
    // is still convex, so the outward check applies to it.
    EXPECT_NEAR(glm::distance(pair->bounds.Size(), glm::vec3(2, 1, 1)), 0.0f, 1e-4f);
    ExpectOutwardFacing(*pair);
}

// A faulty part must not cost the model its other parts. An unknown shape, a size of two numbers,
// a zero size and a non-object are dropped, while an unreadable colour only falls back to white.
// The capture has to exist before the lookup, or the messages would be missed. Parts are numbered
// from 0, so the string at the end is part 4.
TEST_F(ModelTest, FaultyPartsAreLeftOutAndReported) {
    LogCapture cap;
    AddModelEntry("tests/faulty", R"([
        {"shape": "pyramid", "size": [1, 1, 1]},
        {"shape": "box", "size": [1, 1]},
        {"shape": "box", "size": [0, 1, 1]},
        {"shape": "box", "size": [1, 1, 1], "color": "red"},
        "not a part"])");
    auto m = ModelLibrary::Get().Find("tests/faulty");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->TriangleCount(), 12u) << "only the box with the unreadable colour is built (white)";
    EXPECT_EQ(m->vertices[0].color[0], 255);
    EXPECT_TRUE(cap.Contains("unknown shape 'pyramid'"));
    EXPECT_TRUE(cap.Contains("not three numbers"));
    EXPECT_TRUE(cap.Contains("not positive"));
    EXPECT_TRUE(cap.Contains("unreadable color"));
    EXPECT_TRUE(cap.Contains("part 4 is not an object"));
}

// The second lookup returns null again without a second warning, so code that asks for a missing
// model every frame does not flood the log.
TEST_F(ModelTest, MissingModelIsReportedOnceAndDrawsNothing) {
    LogCapture cap;
    EXPECT_EQ(ModelLibrary::Get().Find("models/no_such_model"), nullptr);
    EXPECT_EQ(ModelLibrary::Get().Find("models/no_such_model"), nullptr);
    EXPECT_EQ(cap.Count(LogLevel::Warning, "Model 'models/no_such_model' not found"), 1);
}

// These two models come from the scanned content files, not from AddModelEntry. The ranges leave
// room to reshape them, and the last comparison uses each model's own space, so it relies on bike
// and driver being modelled around the same origin.
TEST_F(ModelTest, TheStartingBikeAndDriverAreContent) {
    auto bike = ModelLibrary::Get().Find("models/lead_normal");
    auto driver = ModelLibrary::Get().Find("models/ninja_lead");
    ASSERT_TRUE(bike);
    ASSERT_TRUE(driver);
    // A bike about two metres long standing on the ground; the rider sits above it.
    EXPECT_NEAR(bike->bounds.Min().y, 0.0f, 0.01f);
    EXPECT_GT(bike->bounds.Size().z, 1.6f);
    EXPECT_LT(bike->bounds.Size().z, 2.4f);
    EXPECT_LT(bike->bounds.Size().x, 1.0f);
    EXPECT_GT(driver->bounds.Max().y, bike->bounds.Max().y);
}

class RendererComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (AssetRegistry::Get().Count() == 0) AssetRegistry::Get().ScanDefault();
        world = std::make_unique<World>();
        world->SetActiveScene(world->CreateScene("s", "s"));
        // The registry outlives the fixture, so the box is added only by the first test that needs
        // it.
        if (!AssetRegistry::Get().Find("tests/unit_box")) AddModelEntry("tests/unit_box", R"([{"shape": "box", "size": [1, 2, 4]}])");
        ModelLibrary::Get().Clear();
    }
    std::unique_ptr<World> world;
};

TEST_F(RendererComponentTest, BoundsFollowThePlacementAlsoOnInactiveTemplates) {
    GameObject* go = GameObject::Create("Template", *world);
    go->SetActive(false);
    auto* r = go->AddComponent<MeshRenderer>();
    r->model = "tests/unit_box";
    go->transform().SetPosition({10, 0, 5});
    go->transform().SetEulerAngles({0, 90, 0});
    go->transform().SetLocalScale({2, 2, 2});
    // The box of 1 x 2 x 4 doubles to 2 x 4 x 8 and then turns a quarter about y, which gives 8 x
    // 4 x 2. The bounds come straight from the transform and the model, with no frame run and the
    // object inactive.
    Bounds b = r->GetBounds();
    EXPECT_NEAR(glm::distance(b.center, glm::vec3(10, 0, 5)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(b.Size(), glm::vec3(8, 4, 2)), 0.0f, 1e-4f) << "turned a quarter: x and z swap";
    r->model = "tests/none";
    EXPECT_EQ(r->GetBounds().Size(), glm::vec3(0));
}

// The list must follow both switches, the component's own and the object's. Changes show at once
// without a frame, except for Destroy, after which the test runs one frame before it looks.
TEST_F(RendererComponentTest, OnlyActiveEnabledRenderersAreListed) {
    auto listed = [this](MeshRenderer* r) {
        auto& a = MeshRenderer::Active(*world);
        return std::find(a.begin(), a.end(), r) != a.end();
    };
    GameObject* go = GameObject::Create("Thing", *world);
    auto* r = go->AddComponent<MeshRenderer>();
    EXPECT_TRUE(listed(r));
    r->SetEnabled(false);
    EXPECT_FALSE(listed(r));
    r->SetEnabled(true);
    go->SetActive(false);
    EXPECT_FALSE(listed(r));
    go->SetActive(true);
    EXPECT_TRUE(listed(r));
    Destroy(go);
    world->Frame(1.0f / 60.0f);
    // The component may be gone by now; the lambda only compares the pointer with the list's
    // entries and does not follow it.
    EXPECT_FALSE(listed(r));
}

TEST_F(RendererComponentTest, OwnMaterialIsACopyThatLeavesTheSharedOneAlone) {
    auto shared = std::make_shared<Material>();
    shared->color = {1, 0, 0, 1};
    auto* a = GameObject::Create("A", *world)->AddComponent<MeshRenderer>();
    auto* b = GameObject::Create("B", *world)->AddComponent<MeshRenderer>();
    a->SetSharedMaterial(shared);
    b->SetSharedMaterial(shared);
    // The first call gives this renderer a material of its own, copied from the shared one, and
    // later calls return that same object. Code that only wants to read should not call it, since
    // the renderer stops following the shared material from then on.
    Material& own = a->GetMaterial();
    own.color.a = 0.25f;
    EXPECT_EQ(&a->GetMaterial(), &own) << "taken once";
    EXPECT_FLOAT_EQ(shared->color.a, 1.0f);
    EXPECT_EQ(b->material, shared);
    EXPECT_EQ(own.color.r, 1.0f) << "the copy starts from the shared one";
    // SetColor works on the renderer's own material too: the override flag appears there and stays
    // off on the shared one.
    a->SetColor({0, 1, 0, 1});
    EXPECT_TRUE(a->material->overrideColor);
    EXPECT_FALSE(shared->overrideColor);

    // A copy of the object shares the original's material until it takes its own.
    GameObject* copy = Instantiate(b->gameObject());
    auto* c = copy->GetComponent<MeshRenderer>();
    EXPECT_EQ(c->material, shared);
    c->GetMaterial().color = {0, 0, 1, 1};
    EXPECT_EQ(shared->color, glm::vec4(1, 0, 0, 1));
}

} // namespace
} // namespace Tolvan::Platform
