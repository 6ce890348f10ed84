/*
 * Polls the online services for a problem with keeping progress and mirrors the answer in a panel.
 * Installation creates the polling component before it looks at the layout, so logging and retries
 * go on even if the layout did not load.
 */
#include "scenes/progress_notice.h"

#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/time.h"
#include "platform/ui/ui_layout.h"
#include "scenes/online_services.h"

namespace Tolvan::Scenes {

using namespace Platform;

void ProgressNotice::Update() {
    // Starting at 1e9, this passes on the first frame and carries that sum into _sinceRetry, so
    // the first problem found is retried at once.
    _sinceCheck += Clock().UnscaledDeltaTime();
    if (_sinceCheck < checkSeconds) return;
    _sinceRetry += _sinceCheck;
    _sinceCheck = 0;
    OnlineServices& online = GetSubsystem<OnlineServices>();
    std::string problem = online.ProgressProblem();
    if (!problem.empty() && _sinceRetry >= retrySeconds) {
        _sinceRetry = 0;
        online.RetryKeepingProgress();
    }
    // The text was read before the retry above, so a retry that succeeds clears the panel at the
    // next check.
    if (problem == _shown) return;
    if (!problem.empty()) Log::Warning("Shown to the player: " + problem);
    else Log::Info("Progress is kept on this device again");
    _shown = std::move(problem);
    if (text) text->text = _shown;
    if (panel) panel->SetActive(!_shown.empty());
}

const UI::LayoutPaths& ProgressNoticeLayoutPaths() {
    static const UI::LayoutPaths table{"ui/progress_notice", {"Panel", "Panel/Text"}};
    return table;
}

void InstallProgressNotice(Scene& scene) {
    GameObject* root = UI::LoadLayout(ProgressNoticeLayoutPaths().layout, scene);
    GameObject* holder = GameObject::Create("ProgressNoticeCheck", &scene);
    auto* notice = holder->AddComponent<ProgressNotice>();
    if (!root) return;
    UI::LayoutRef layout(*root, ProgressNoticeLayoutPaths());
    notice->panel = layout.Find("Panel");
    notice->text = layout.Get<UI::Text>("Panel/Text");
    if (notice->panel) notice->panel->SetActive(false);
}

} // namespace Tolvan::Scenes
