/*
 * Gathers what the end screen tells about a run. BeginRun has to come first: it clears the top
 * speed and notes the best score to beat, then Update raises the top speed frame by frame.
 * ShowSummary writes the texts and, for a new best, schedules Celebrate.
 */
#include "game/ui/in_game/run_summary.h"

#include <algorithm>

#include "game/core/extension_methods.h"
#include "game/ui/in_game/speedometer.h"
#include "platform/game_object.h"
#include "platform/tween/tween.h"

namespace Tolvan::Menus::InGame {

using namespace Platform;

void RunSummary::BeginRun() {
    _begun = true;
    _topSpeed = 0;
    // Held as a number of its own, so a best score stored during the run does not change what this
    // run is compared with.
    _bestBefore = playerDataSO ? playerDataSO->playerData.highScore : 0;
    if (newBest) newBest->SetActive(false);
}

void RunSummary::Update() {
    if (kart && kart->Enabled()) _topSpeed = std::max(_topSpeed, kart->MeasuredSpeed());
}

bool RunSummary::IsNewBest() const {
    // A tie is no new best, and with an old best of 0 a score of 0.4 is not celebrated either.
    return _begun && score && score->GetScore() > _bestBefore && score->GetScore() >= 1.0;
}

void RunSummary::ShowSummary() {
    const double distance = score ? score->Distance() : 0;
    if (distanceText) distanceText->text = ExtensionMethods::SeparateNumberWithComma(distance) + " m";
    if (topSpeedText) topSpeedText->text = Speedometer::SpeedText(_topSpeed) + " km/h";
    if (!IsNewBest()) return;
    Tweens::DelayedCall(this, CELEBRATE_DELAY, [this] { Celebrate(); }).SetIgnoreTimeScale();
}

void RunSummary::Celebrate() {
    onNewBest.Invoke();
    if (!newBest) return;
    newBest->SetActive(true);
    newBest->transform().SetLocalScale(glm::vec3(2.0f));
    Tweens::Scale(newBest->transform(), 1.0f, 0.35f).SetEase(Ease::OutBack).SetIgnoreTimeScale();
    for (UI::RectTransform* spark : burstSparks) {
        if (!spark) continue;
        const glm::vec2 home = spark->anchoredPosition;
        GameObject& sparkObject = spark->gameObject();
        // A spark laid out at (100, 0) starts at (20, 0) and flies to (250, 0).
        spark->anchoredPosition = home * 0.2f;
        sparkObject.transform().SetLocalScale(glm::vec3(1.0f));
        sparkObject.SetActive(true);
        Tweens::To(*spark, [spark] { return spark->anchoredPosition; }, [spark](glm::vec2 v) { spark->anchoredPosition = v; },
                   home * BURST_REACH, BURST_TIME)
            .SetEase(Ease::OutQuad)
            .SetIgnoreTimeScale();
        Tweens::Scale(sparkObject.transform(), 0.0f, BURST_TIME)
            .SetEase(Ease::InQuad)
            .SetIgnoreTimeScale()
            .OnComplete([spark, home] {
                spark->gameObject().SetActive(false);
                // Back to the laid-out place, since the next burst reads its `home` from there.
                spark->anchoredPosition = home;
            });
    }
}

} // namespace Tolvan::Menus::InGame
