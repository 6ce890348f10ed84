// Settings changed in a session are on disk once the game has stopped: a volume moved on the pause
// screen or in the menu's settings panel, left open when the game closes, is the volume of the next start.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/prefs.h"
#include "app/app.h"
#include "support/expected_errors.h"

namespace {

namespace fs = std::filesystem;
using Tolvan::Platform::Prefs;
using Tolvan::App::RunGame;
using Tolvan::Scenes::RunOptions;

struct OpenScreen {
    const char* name;
    bool stayInMenu;
    const char* script;
};
const OpenScreen kScreens[] = {
    {"pause screen", false, "3 key Escape press\n3.1 key Escape release\n3.5 drag HUD/Pause/MusicSlider -120 0\n"},
    {"settings panel", true,
     "1 drag MainMenu/AgeGate/Panel/AgeSlider 100 0\n1.5 click MainMenu/AgeGate/Panel/Confirm\n2 click MainMenu/Buttons/Settings\n3 drag MainMenu/Settings/Panel/MusicSlider -150 0\n"},
};

// One game a process: each screen is its own case.
struct PrefsAtExit : ::testing::TestWithParam<OpenScreen> {
    // The game starts with its online services off.
    ExpectLoggedErrors servicesOff{Tolvan::Testing::kServicesOffError};
};

TEST_P(PrefsAtExit, AVolumeMovedOnAScreenLeftOpenIsStoredWhenTheGameStops) {
    const OpenScreen& screen = GetParam();
    {
        const fs::path dir = fs::temp_directory_path() / ("tolvan-prefs-exit-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path prefs = dir / "prefs.json", script = dir / "session.txt";
        Prefs::Open(prefs);
        Prefs::DeleteAll();
        ASSERT_TRUE(Prefs::Save());
        std::ofstream(script) << screen.script;

        RunOptions o;
        o.headless = true;
        o.autopilot = !screen.stayInMenu; // the autopilot would start the run from the menu
        o.offline = true;
        o.stayInMenu = screen.stayInMenu;
        o.seconds = 5;
        o.logLevel = "off";
        o.inputScript = script.string();
        ASSERT_EQ(RunGame(o, nullptr), 0);

        // What a new start reads from the file.
        Prefs::Open(prefs);
        ASSERT_TRUE(Prefs::HasKey("MusicVolume")) << "the moved slider's value reached the file";
        EXPECT_LT(Prefs::GetFloat("MusicVolume", 1), 0.5f);
        EXPECT_FLOAT_EQ(Prefs::GetFloat("SFXVolume", 1), 1.0f) << "the slider left alone keeps its value";
        fs::remove_all(dir);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, PrefsAtExit, ::testing::ValuesIn(kScreens),
                         [](const ::testing::TestParamInfo<OpenScreen>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

} // namespace
