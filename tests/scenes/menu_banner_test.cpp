// The menu's banner never covers a run: a returning player's run, which the autopilot starts as soon
// as the menu is there (before the menu's start-up has loaded the banner), rides with a clear screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

#ifdef TOLVAN_RIDER_BINARY
// The active UI elements at the end of a short autopilot ride in the game folder `home`.
nlohmann::json RideAndDump(const fs::path& home, int n) {
    const fs::path dump = home / ("ui-" + std::to_string(n) + ".json");
    const std::string command = "XDG_DATA_HOME='" + home.string() + "' TOLVAN_PREFS_FILE='" + (home / "prefs.json").string() +
                                "' '" TOLVAN_RIDER_BINARY "' --headless --autopilot --seconds 4 --seed 3 --log-level off --ui-dump '" +
                                dump.string() + "' > /dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(dump);
    return nlohmann::json::parse(in, nullptr, false);
}

bool Has(const nlohmann::json& elements, const std::string& path) {
    if (!elements.is_array()) return false;
    for (const auto& e : elements)
        if (e.value("path", "") == path) return true;
    return false;
}

TEST(MenuBanner, AReturningPlayersRunStartedAtOnceByTheAutopilotShowsNoBanner) {
    const fs::path home = fs::temp_directory_path() / ("tolvan-banner-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    RideAndDump(home, 1); // the first start: a new player passes the age gate
    const nlohmann::json second = RideAndDump(home, 2);
    fs::remove_all(home);
    ASSERT_TRUE(Has(second, "HUD/Running")) << "the run is under way";
    EXPECT_FALSE(Has(second, "AdBanner/Banner")) << "the banner belongs to the menu";
}
#endif

} // namespace
