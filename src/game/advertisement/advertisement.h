#pragma once
// The game's side of the ad-mediation SDK: tells it whether the player is a child (from the age in
// the record, read when this component is enabled, so enable it only after the age gate), starts it
// with the app key for rewarded videos and the banner, passes the app's pause state on, shows
// rewarded videos and the banner, and logs every SDK event. A granted reward calls every hook in
// `RewardedVideoCallback`.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"

namespace Tolvan::Monetization {

class Advertisement : public Platform::Component {
public:
    // Identifies the game to the ad-mediation service; a shipped build sets its own.
    static constexpr const char* DEFAULT_APP_KEY = "1a2b3c4d5";

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    std::string appKey = DEFAULT_APP_KEY;
    // Raised (each as a whole) when the SDK grants the reward of a rewarded video.
    std::vector<Platform::Hook<>*> RewardedVideoCallback;

    void Fields(Platform::FieldList& f) override { f("playerDataSO", playerDataSO)("appKey", appKey); }

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void ShowRewardedVideo();
    void LoadBanner();
    void DestroyBanner();

private:
    void Subscribe();
    void Unsubscribe();
    std::vector<std::function<void()>> _unsubscribe; // one per listener on the SDK's events
    uint64_t _pauseListener = 0;
};

} // namespace Tolvan::Monetization
