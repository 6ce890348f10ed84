// The curved-world parameters handed to the renderer each frame.
#include <gtest/gtest.h>

#include "game/shader/curved_world.h"
#include "platform/game_object.h"
#include "platform/render/shader_globals.h"
#include "platform/time.h"
#include "platform/world.h"

using namespace Tolvan;
using namespace Tolvan::Platform;

// Checks that CurvedWorld hands its curvature and distance to the shader globals _Curvature and
// _Distance, first when the component is enabled and then again in each frame. The curvature is
// divided by curvatureScaleUnit, so {2, -4, 8} with a unit of 2 arrives as {1, -2, 4, 0}, while a
// unit of 0 leaves it undivided.
TEST(CurvedWorld, CurvatureIsDividedByTheScaleUnitUnlessItIsZero) {
    struct Case {
        glm::vec3 curvature;
        float unit;
        float distance;
        glm::vec4 expected;
    };
    const Case cases[] = {
        {{0, 0.5f, 0}, 1000.0f, 0.0f, {0, 0.5f / 1000.0f, 0, 0}},
        {{0, 0.5f, 0}, 0.0f, 0.0f, {0, 0.5f, 0, 0}},
        {{2, -4, 8}, 2.0f, 12.5f, {1, -2, 4, 0}},
    };
    World world;
    // The globals are static and not part of the World, so they are emptied before and after the
    // test.
    ShaderGlobals::Clear();
    GameObject* go = GameObject::Create("CurvedWorld", world);
    auto* curved = go->AddComponent<Shader::CurvedWorld>();
    EXPECT_EQ(ShaderGlobals::GetVector("_Curvature", glm::vec4(-1)), glm::vec4(0, 0.5f / 1000.0f, 0, 0))
        << "set as soon as it is enabled, with the defaults";
    for (const Case& c : cases) {
        curved->curvature = c.curvature;
        curved->curvatureScaleUnit = c.unit;
        curved->distance = c.distance;
        world.Frame(1.0f / 60.0f);
        EXPECT_EQ(ShaderGlobals::GetVector("_Curvature"), c.expected) << c.unit;
        EXPECT_FLOAT_EQ(ShaderGlobals::GetFloat("_Distance", -1), c.distance) << c.unit;
    }
    ShaderGlobals::Clear();
}
