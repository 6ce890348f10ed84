// The garage as a player sees it: the selected bike and driver on the stand, the driver's hands on
// the bars, the plate behind.
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "game/character_customization/set_up_selected_player_model.h"
#include "platform/assets/assets.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"
#include "render/render_fixture.h"
#include "scenes/scenes.h"

namespace Tolvan::Platform::Testing {
namespace {

TEST_F(RenderTest, TheGarageShowsTheSelectedRiderOnTheStand) {
    const auto prefs = std::filesystem::temp_directory_path() / ("tolvan-garage-render-" + std::to_string(::getpid()) + ".json");
    Prefs::Open(prefs);
    Scenes::RegisterAll();
    Assets::Install(*world);
    Tweens::Install(*world);
    AsyncHandle h = Assets::LoadSceneAsync(Scenes::kGarageAddress, LoadSceneMode::Additive);
    Image img = Frame(20);
    ASSERT_EQ(h.Status(), AsyncStatus::Succeeded);
    if (const char* out = std::getenv("TOLVAN_GARAGE_SHOT"))
        stbi_write_png(out, img.width, img.height, 4, img.pixels.data(), img.width * 4);
    auto* model = world->FindObjectOfType<CharacterCustomization::SetUpSelectedPlayerModel>();
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->currentSpawnedBikeModel, nullptr);
    // The red starting bike fills a good part of the middle of the picture.
    int red = 0;
    for (int y = img.height / 4; y < img.height * 3 / 4; ++y)
        for (int x = img.width / 4; x < img.width * 3 / 4; ++x) {
            const uint8_t* p = img.At(x, y);
            if (p[0] > 80 && p[0] > 2 * p[1] && p[0] > 2 * p[2]) ++red; // red, lit or in shade
        }
    EXPECT_GT(red, img.width * img.height / 200);
    h.Release();
    std::filesystem::remove(prefs);
}

} // namespace
} // namespace Tolvan::Platform::Testing
