#include "scenes/install/run_flow.h"

#include "game/coin/coin_counter.h"
#include "game/core/play_time_tracker.h"
#include "game/core/score_counter.h"
#include "game/event_channels/event_subscribers.h"
#include "game/gem/gem_counter.h"
#include "game/movement/increase_speed.h"
#include "game/movement/kart_controller.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/ui/ui_raycast.h"
#include "platform/ui/text.h"
#include "platform/tween/tween.h"
#include "scenes/run_options.h"
#include "scenes/install/main_menu.h"
#include "scenes/online_services.h"
#include "scenes/install/addresses.h"

namespace Tolvan::Scenes {

using namespace Platform;
using Menus::MainMenu::MenuLoadingText;
using Menus::MainMenu::StartRunOnPress;

bool StartsRunAtOnce(const RunOptions& o) {
    if (o.replay) return o.replay->startsRunAtOnce;
    return (o.autopilot || !o.inputScript.empty()) && !o.stayInMenu;
}

bool RetriesByItself(const RunOptions& o) { return o.replay ? o.replay->retriesByItself : o.autopilot; }

void SaveRecordOn(Hook<>& hook) {
    auto recordChanged = Assets::Shared<SimpleEventChannel>(kRecordChangedChannel);
    hook.AddListener([recordChanged] { recordChanged->RaiseEvent(); });
}

RunStateMachine* InstallRunFlow(Scene& scene, const RunFlowParts& parts) {
    const RunOptions& options = CurrentRunOptions(scene.GetWorld());
    GameObject* flow = GameObject::Create("RunFlow", &scene);
    flow->SetActive(false);
    auto* run = flow->AddComponent<RunStateMachine>();
    run->startGameEventChannel = Assets::Shared<SimpleEventChannel>(kStartGameChannel);
    run->playerDataLoadedChannel = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    run->runEndedEventChannel = Assets::Shared<SimpleEventChannel>(kRunEndedChannel);
    run->startAtOnce = StartsRunAtOnce(options);

    auto subscribe = [flow](const std::shared_ptr<SimpleEventChannel>& channel) {
        auto* sub = flow->AddComponent<SimpleEventSubscriber>();
        sub->simpleEventChannel = channel;
        return sub;
    };
    subscribe(run->playerDataLoadedChannel)->onEventRaised.AddListener(run, &RunStateMachine::OnPlayerDataLoaded);
    subscribe(run->startGameEventChannel)->onEventRaised.AddListener(run, &RunStateMachine::OnStartGameRaised);
    flow->AddComponent<StartRunOnPress>()->runStateMachine = run;

    // The riding begins with the run.
    run->onRunStarted.AddListener([parts] {
        for (Component* c : {static_cast<Component*>(parts.kart), static_cast<Component*>(parts.ramp),
                             static_cast<Component*>(parts.score)})
            if (c) c->SetEnabled(true);
    });

    // How long the run lasted, in game time.
    auto* playTime = flow->AddComponent<PlayTimeTracker>();
    run->onRunStarted.AddListener(playTime, &PlayTimeTracker::GetStartTime);
    run->onRunEnded.AddListener(playTime, &PlayTimeTracker::GetEndTime);

    // The end of a run: the run's coins and gems into the record, the best score, the leaderboard;
    // then the run-ended channel, on which the persistent scene's saver sends the record.
    if (parts.coins) run->onRunEnded.AddListener(parts.coins, &Coin::CoinCounter::AddCurrentCoinCountToCache);
    if (parts.gems) run->onRunEnded.AddListener(parts.gems, &Gem::GemCounter::AddCurrentGemCountToCache);
    // What still comes after that reaches the record as it comes, and is saved again.
    if (parts.coins) SaveRecordOn(parts.coins->onAddedAfterRunEnd);
    if (parts.gems) SaveRecordOn(parts.gems->onAddedAfterRunEnd);
    if (parts.score && parts.leaderboardUpdater)
        OnlineServices::WireEndOfRun(run->onRunEnded, *parts.score, *parts.leaderboardUpdater);
    // A best score that has not reached the leaderboard yet is sent again at every menu.
    if (parts.leaderboardUpdater)
        run->onMenu.AddListener(parts.leaderboardUpdater, &Server::PlayerLeaderboardScoreUpdater::SendPendingScore);
    if (parts.retryDelay >= 0) {
        auto retry = Assets::Shared<SimpleEventChannel>(kRetryChannel);
        const float delay = parts.retryDelay;
        run->onRunEnded.AddListener([run, retry, delay] {
            Tweens::DelayedCall(run, delay, [retry] { retry->RaiseEvent(); });
        });
    }
    flow->SetActive(true);
    return run;
}

void RegisterRunFlowTypes() {
    RegisterRunStateMachineType();
    Component::Register<StartRunOnPress>("StartRunOnPress");
    Component::Register<MenuLoadingText>("MenuLoadingText");
}

} // namespace Tolvan::Scenes
