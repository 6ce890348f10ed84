#pragma once
// What the end screen says about the run beside its score: the distance ridden and the top speed
// the bike's body reached, and, when the score beats the best that stood when the run began, a
// "NEW BEST" caption that pops in with a burst of sparks (and `onNewBest`, for its sound).
#include <memory>
#include <vector>

#include "game/core/score_counter.h"
#include "game/movement/kart_controller.h"
#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace Tolvan::Menus::InGame {

class RunSummary : public Platform::Component {
public:
    static constexpr float CELEBRATE_DELAY = 0.6f; // unscaled seconds: once the end screen has slid in
    static constexpr float BURST_TIME = 0.8f;
    static constexpr float BURST_REACH = 2.5f; // the sparks fly this many times their laid-out distance

    Movement::KartController* kart = nullptr;
    ScoreCounter* score = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::UI::Text* distanceText = nullptr;
    Platform::UI::Text* topSpeedText = nullptr;
    Platform::GameObject* newBest = nullptr;      // shown only for a new best
    std::vector<Platform::UI::RectTransform*> burstSparks; // laid out around the caption; they fly outward
    Platform::Hook<> onNewBest;

    void Fields(Platform::FieldList& f) override {
        f("kart", kart)("score", score)("playerDataSO", playerDataSO)("distanceText", distanceText)(
            "topSpeedText", topSpeedText)("newBest", newBest)("burstSparks", burstSparks)("onNewBest", onNewBest);
    }
    void Update() override;

    // At the run's start: the best to beat is the one that stands now.
    void BeginRun();
    // At the run's end: fills the texts and celebrates a new best.
    void ShowSummary();

    float TopSpeed() const { return _topSpeed; }
    bool IsNewBest() const;

private:
    void Celebrate();
    float _topSpeed = 0;
    double _bestBefore = 0;
    bool _begun = false;
};

} // namespace Tolvan::Menus::InGame
