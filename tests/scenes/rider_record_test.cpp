// The run's rider when the player's record comes after the gameplay scene has been built (a slow
// connection, a record only the service holds): once it has come, the bike shows the record's plate
// and the selection the record owns, and the selection kept on the device is not lost meanwhile.
#include <gtest/gtest.h>

#include <httplib.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "booted_game.h"
#include "game/character_customization/set_up_selected_player_model.h"
#include "game/event_channels/simple_event_channel.h"
#include "game/movement/ragdoll_controller.h"
#include "game/movement/take_damage.h"
#include "game/progress/player_data.h"
#include "platform/game_object.h"
#include "platform/render/text_mesh.h"
#include "scenes/install/run_flow.h"
#include "support/expected_errors.h"

namespace {

using namespace Tolvan;
using namespace Tolvan::Platform;
using CharacterCustomization::SetUpSelectedPlayerModel;

// A service that signs in at once and holds the record's answer until the test lets it go.
class HeldRecordService {
public:
    explicit HeldRecordService(const Server::SaveLoad::PlayerData& record) : _answer(_release.get_future().share()) {
        const std::string items = nlohmann::json{{"items", {{"playerData", {{"value", Server::SaveLoad::ToJson(record)}}}}}}.dump();
        _server.Post("/v1/auth/anonymous", [](const httplib::Request&, httplib::Response& r) {
            r.set_content(R"({"playerId":"p-1","accessToken":"access-1","expiresIn":3600,"playerName":"Rider"})",
                          "application/json");
        });
        _server.Get("/v1/save/items", [this, items](const httplib::Request&, httplib::Response& r) {
            _answer.wait();
            r.set_content(items, "application/json");
        });
        _server.Get("/health", [](const httplib::Request&, httplib::Response& r) { r.set_content("{}", "application/json"); });
        _port = _server.bind_to_any_port("127.0.0.1");
        _serving = std::thread([this] { _server.listen_after_bind(); });
    }
    ~HeldRecordService() {
        Release();
        _server.stop();
        _serving.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    void Release() {
        if (_released) return;
        _released = true;
        _release.set_value();
    }

private:
    httplib::Server _server;
    std::promise<void> _release;
    std::shared_future<void> _answer;
    bool _released = false;
    int _port = 0;
    std::thread _serving;
};

Server::SaveLoad::PlayerData ServiceRecord() {
    Server::SaveLoad::PlayerData record;
    record.plateNumberLine1 = "TR-2027";
    record.plateNumberLine2 = "FAST-LANE-2027"; // longer than the plate's 8 characters
    for (const char* id : {"lead_normal", "ninja_lead", "nitro_blue", "street_viper", "blue_racer", "nitro_flame"})
        record.nonConsumableItems[id] = true;
    return record;
}

struct RecordAfterTheRider : BootedGame {
    HeldRecordService service{ServiceRecord()};
    void BeforeBoot() override {
        // What the player chose on this device, owned only by the record the service holds.
        Prefs::SetString(SetUpSelectedPlayerModel::BIKE_KEY, "street_viper");
        Prefs::SetString(SetUpSelectedPlayerModel::DRIVER_KEY, "blue_racer");
        Prefs::SetString(SetUpSelectedPlayerModel::NITRO_KEY, "nitro_flame");
    }
    Scenes::OnlineOptions Online() override {
        Scenes::OnlineOptions online;
        online.cloudUrl = service.Url();
        online.dataDir = dir / "data";
        online.headless = true;
        // The answer is held for as long as the scene takes to build.
        online.readTimeout = std::chrono::minutes(2);
        return online;
    }
    void TearDown() override {
        service.Release();
        BootedGame::TearDown();
    }
    // The run's rider (the garage preview has no damage component).
    SetUpSelectedPlayerModel* Rider() {
        for (auto* model : world->FindObjectsOfType<SetUpSelectedPlayerModel>())
            if (model->takeDamage) return model;
        return nullptr;
    }
    // Frames, each leaving the service's threads a moment, until `done` holds (a cap on the count).
    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 6000 && !done(); ++i) {
            Frames(1);
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }
    static std::string Placed(GameObject* model) { return model ? model->Name() : "(none)"; }
    // How many placed copies a parent holds.
    static int Placed(GameObject& parent) {
        int copies = 0;
        for (size_t i = 0; i < parent.transform().ChildCount(); ++i) {
            const std::string& name = parent.transform().GetChild(i)->gameObject().Name();
            if (name.ends_with("(Clone)")) ++copies;
        }
        return copies;
    }
};

TEST_F(RecordAfterTheRider, TheBikeShowsTheRecordsPlateAndSelectionOnceItHasCome) {
    ExpectLoggedErrors expect{"Getting the player name failed"};
    auto loaded = Assets::Shared<SimpleEventChannel>(Scenes::kPlayerDataLoadedChannel);
    ASSERT_TRUE(loaded);
    // The rider is built and its bike placed while the record's answer is still held.
    ASSERT_TRUE(FramesUntil([&] {
        SetUpSelectedPlayerModel* rider = Rider();
        return rider && rider->currentSpawnedBikeModel;
    }));
    SetUpSelectedPlayerModel* rider = Rider();
    ASSERT_EQ(loaded->RaiseCount(), 0u) << "the record's answer is held";
    ASSERT_TRUE(rider->plateNumberLine1 && rider->plateNumberLine2);

    service.Release();
    ASSERT_TRUE(FramesUntil([&] { return loaded->RaiseCount() > 0; }));
    Frames(2);
    EXPECT_EQ(rider->plateNumberLine1->Text(), "TR-2027");
    EXPECT_EQ(rider->plateNumberLine2->Text(), "FAST-LAN");
    // The selection kept on the device stays, and the rider is put together from it.
    EXPECT_EQ(Prefs::GetString(SetUpSelectedPlayerModel::BIKE_KEY), "street_viper");
    EXPECT_EQ(Prefs::GetString(SetUpSelectedPlayerModel::DRIVER_KEY), "blue_racer");
    EXPECT_EQ(Prefs::GetString(SetUpSelectedPlayerModel::NITRO_KEY), "nitro_flame");
    const bool placed = FramesUntil([&] {
        return Placed(rider->currentSpawnedBikeModel) == "Viper(Clone)" &&
               Placed(rider->currentSpawnedDriverModel) == "Racer(Clone)" &&
               Placed(rider->currentSpawnedNitroEffect) == "nitro_flame(Clone)";
    });
    ASSERT_TRUE(placed) << "bike " << Placed(rider->currentSpawnedBikeModel) << ", driver "
                        << Placed(rider->currentSpawnedDriverModel) << ", nitro " << Placed(rider->currentSpawnedNitroEffect);
    Frames(2); // one model of each kind from the end of the frame on
    EXPECT_EQ(Placed(*rider->parentOfBikeModel), 1);
    EXPECT_EQ(Placed(*rider->parentOfDriverModel), 1);
    EXPECT_EQ(Placed(*rider->parentOfNitroEffect), 1);
    // The new driver falls as a ragdoll at a crash too.
    auto* ragdoll = rider->currentSpawnedDriverModel->GetComponent<Movement::RagdollController>();
    ASSERT_TRUE(ragdoll);
    rider->takeDamage->onPlayerDying.Invoke();
    EXPECT_TRUE(ragdoll->IsActive());
}

} // namespace
