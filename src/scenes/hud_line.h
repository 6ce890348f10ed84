#pragma once
// A plain HUD line: the run's score, the best score and the coins of this run.
#include <memory>

#include "platform/component.h"

#include "game/coin/coin_counter.h"
#include "game/core/score_counter.h"
#include "game/server/save_load/player_data_so.h"
#include "platform/ui/text.h"

namespace Tolvan::Scenes {

class HudLine : public Platform::Component {
public:
    Platform::UI::Text* text = nullptr;
    ScoreCounter* scoreCounter = nullptr;
    Coin::CoinCounter* coinCounter = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    void Fields(Platform::FieldList& f) override {
        f("text", text)("scoreCounter", scoreCounter)("coinCounter", coinCounter)("playerDataSO", playerDataSO);
    }
    void LateUpdate() override;
};

} // namespace Tolvan::Scenes
