/*
 * Joins a crash's run-ended event to the online services and its retry event to the scene loader.
 */
#include "game/core/scene_loader.h"
#include "game/server/leaderboard/player_leaderboard_score_updater.h"
#include "game/server/save_load/saver.h"
#include "scenes/online_services.h"
#include "game/core/score_counter.h"
#include "platform/world.h"
#include "scenes/run_flow.h"
#include "scenes/scenes.h"

namespace Tolvan::Scenes {

void WireEndOfRun(FrontCrash& crash, ScoreCounter& score) {
    auto& world = Platform::World::Get();
    auto* saver = world.FindObjectOfType<Server::SaveLoad::Saver>();
    auto* updater = score.gameObject().GetComponent<Server::PlayerLeaderboardScoreUpdater>();
    // The saver may be anywhere in the world, the updater on the score's own object; if either is
    // absent, only the retry is wired.
    if (saver && updater) OnlineServices::WireEndOfRun(crash.onRunEnded, score, *updater, *saver);
    crash.onRetry.AddListener([] {
        if (auto* loader = Platform::World::Get().FindObjectOfType<SceneLoader>()) loader->Retry();
    });
}

} // namespace Tolvan::Scenes
