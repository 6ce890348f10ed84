// A plate line longer than the garage's fields allow, from every place the game reads a record from
// (a record file, the device's copy, the service's record): the game starts with its first 8
// characters on the bike and says so in the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "game/character_customization/set_up_selected_player_model.h"
#include "game/server/online_test_support.h"
#include "game/server/save_load/local_record.h"
#include "platform/render/text_mesh.h"
#include "platform/ui/utf8.h"
#include "game/autopilot/autopilot.h"
#include "app/app.h"
#include "support/expected_errors.h"

namespace Tolvan::OnlineTesting {
namespace {

using App::RunGame;
using Scenes::RunOptions;

enum class Source { RecordFile, DeviceCopy, Service };

struct PlateCase {
    const char* name;
    Source source;
    std::string line1, line2;
    std::string shown1, shown2; // what the bike's plate shows
};

std::string Repeat(const std::string& piece, size_t times) {
    std::string s;
    for (size_t i = 0; i < times; ++i) s += piece;
    return s;
}

// Puts `record` where the case's source keeps it, in the data folder `data`; the options of the start.
RunOptions Place(const PlateCase& c, const PlayerData& record, const fs::path& home) {
    RunOptions o;
    o.headless = true;
    o.frames = 600;
    o.stayInMenu = true;
    o.logLevel = "warning";
    const fs::path data = home / "tolvan-rider";
    switch (c.source) {
    case Source::RecordFile: {
        const fs::path file = home / "record.json";
        std::ofstream(file) << ToJsonText(record);
        o.playerRecord = file.string();
        break;
    }
    case Source::DeviceCopy: {
        fs::create_directories(data);
        Server::SaveLoad::LocalRecord copy(data / Scenes::OnlineServices::kLocalRecordFile);
        EXPECT_TRUE(copy.Update(record));
        o.offline = true;
        break;
    }
    case Source::Service: {
        // A first start of the game's online side stores the record on the embedded service.
        OnlineRun run(data);
        EXPECT_TRUE(run.WaitLoaded());
        bool saved = false;
        run.Services().CloudSave()->SaveAsync({{"playerData", ToJson(record)}}, [&](const auto& r) { saved = r.Ok(); });
        EXPECT_TRUE(run.Pump([&] { return saved; }));
        break;
    }
    }
    return o;
}

TEST(StoredPlateTest, ALongPlateLineIsReadAsItsFirstEightCharacters) {
    ExpectLoggedErrors expect{Tolvan::Testing::kServicesOffError};
    const std::string longAscii = Repeat("AB-12", 20000); // 100 KB
    const PlateCase cases[] = {
        {"a record file", Source::RecordFile, longAscii, "749.53", "AB-12AB-", "749.53"},
        {"the device's copy", Source::DeviceCopy, "14-AB", Repeat("\xC3\x85", 300), "14-AB", Repeat("\xC3\x85", 8)},
        {"the service's record", Source::Service, Repeat("XY", 500), Repeat("9", 9), "XYXYXYXY", "99999999"},
        {"eight characters are kept whole", Source::DeviceCopy, "ABCDEFGH", Repeat("\xE2\x82\xAC", 8), "ABCDEFGH",
         Repeat("\xE2\x82\xAC", 8)},
    };
    for (const PlateCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.source == Source::Service && !OnlineServices::EmbeddedAvailable()) continue;
        TempFolder home;
        ::setenv("XDG_DATA_HOME", home.Path().c_str(), 1);
        Platform::Prefs::Open(home.Path() / "prefs.json");
        PlayerData record;
        record.coinCount = 321;
        record.plateNumberLine1 = c.line1;
        record.plateNumberLine2 = c.line2;
        RunOptions o = Place(c, record, home.Path());

        LogCapture log;
        // Every plate the bike showed, and the last one.
        std::set<std::string> lines;
        std::pair<std::string, std::string> last;
        // The game time of a headless start stands still until the record's load has answered, so
        // the service's record has come before the first of these frames. Whether the bike was built
        // before or after it came, the bike shows it (the rider's test holds the answer back until
        // the bike is built, to make the later order sure).
        o.afterFrame = [&](Platform::World& world, Platform::Renderer*) {
            for (auto* model : world.FindObjectsOfType<CharacterCustomization::SetUpSelectedPlayerModel>())
                if (model->plateNumberLine1 && model->plateNumberLine2) {
                    last = {model->plateNumberLine1->Text(), model->plateNumberLine2->Text()};
                    lines.insert(last.first);
                    lines.insert(last.second);
                }
        };
        ASSERT_EQ(RunGame(o), 0);
        if (c.source == Source::Service) ASSERT_TRUE(log.Contains("Loaded player data: "));
        EXPECT_EQ(last, std::make_pair(c.shown1, c.shown2));
        for (const std::string& line : lines) EXPECT_LE(Platform::UI::Utf8Length(line), 8u) << line.substr(0, 40);
        const bool clamped = c.shown1 != c.line1 || c.shown2 != c.line2;
        const int warned = CountStartingWith(log, "PlayerData: 'plateNumberLine1' is longer than 8 characters") +
                           CountStartingWith(log, "PlayerData: 'plateNumberLine2' is longer than 8 characters");
        if (clamped) {
            EXPECT_GE(warned, 1);
        } else {
            EXPECT_EQ(warned, 0);
        }
    }
}

} // namespace
} // namespace Tolvan::OnlineTesting
