#pragma once
// The gameplay scene's overlay: the running counters (coins, gems, score, best), the head-start
// offer at the start of a run, the pause screen with its volume sliders, the revive screen with its
// countdown ring, and the end screen. Scene wiring calls its show and hide operations; it raises
// `endGameEventChannel` itself when the revive countdown runs out.
#include <memory>
#include <vector>

#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/hook.h"
#include "platform/routine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace Tolvan::Menus::InGame {

class InGameUIController : public Platform::Component {
public:
    static constexpr float BLACK_BG_ALPHA = 0.8f;
    static constexpr float START_OFFSET = 50;
    static constexpr float END_SCORE_START_SCALE = 1.15f; // the end screen's score block settles from this scale
    static constexpr float REVIVE_COUNTDOWN = 5; // seconds of game time

    Platform::GameObject* canvas = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    Platform::UI::RectTransform* headStartNormalUtilityRectTransform = nullptr;
    Platform::UI::RectTransform* headStartSuperUtilityRectTransform = nullptr;
    Platform::UI::CanvasGroup* headStartParentUtilityCanvasGroup = nullptr;
    Platform::UI::Text* coinCountText = nullptr;
    Platform::UI::Text* gemCountText = nullptr;
    Platform::UI::Text* scoreCountText = nullptr;
    Platform::UI::Text* highScoreCountText = nullptr;
    Platform::UI::CanvasGroup* inGameCanvasGroup = nullptr;
    Platform::UI::CanvasGroup* endScreenCanvasGroup = nullptr;
    Platform::UI::RectTransform* endScreenScoreGroupRect = nullptr;
    Platform::UI::CanvasGroup* endScreenScoreGroupCanvasGroup = nullptr;
    Platform::UI::Text* endScreenCoinCountText = nullptr;
    Platform::UI::Text* endScreenScoreCountText = nullptr;
    Platform::GameObject* endScreenDoubleCoinText = nullptr;
    Platform::UI::CanvasGroup* reviveScreenCanvasGroup = nullptr;
    Platform::UI::Image* reviveScreenFillImage = nullptr;
    Platform::Hook<> endGameEventChannel; // ends the run
    Platform::UI::RectTransform* pauseScreenRectTransform = nullptr;
    Platform::UI::Slider* sfxSlider = nullptr;
    Platform::UI::Slider* musicSlider = nullptr;
    Platform::UI::Image* blackBG = nullptr;
    // The game's audio is paused (true) or goes on (false); the HUD's own sounds always play.
    Platform::Hook<bool> onGameAudioPaused;

    void Fields(Platform::FieldList& f) override;

    void ShowReviveScreen();
    void HideReviveScreen();
    void ShowHeadStartUtility();
    void HideHeadStartUtility();
    void ShowEndScreen();
    void PauseGame();
    void ResumeGame();
    void ShowBlackBG();
    void HideBlackBG();
    void UpdateHighScoreText();
    void UpdateCoinCount(double coinValue, double coinCount);
    void UpdateGemCount(double gemValue, double gemCount);
    void UpdateScoreText(double increaseValue, double totalValue);
    // A "Drift" press while the countdown runs: a tap outside the HUD's controls shortens it.
    void OnCountdownTap();

    bool IsPaused() const { return _paused; }
    // Keeps the pause screen's volumes in the preferences (as resuming does).
    void StoreVolumes();
    bool CountdownRunning() const { return _reviveScreenFillCoroutine.Valid() && _countdownActive; }
    float ElapsedTime() const { return _elapsedTime; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    Platform::Routine ReviveCountdown();
    void SlideIn(Platform::UI::CanvasGroup* panel, Platform::UI::RectTransform* rect, glm::vec2 offset,
                 std::function<void()> done, bool ignoreTimeScale);
    void StopCountdown();
    Platform::UI::RectTransform* _endScreenRectTransform = nullptr;
    Platform::UI::RectTransform* _reviveScreenRectTransform = nullptr;
    Platform::RoutineHandle _reviveScreenFillCoroutine;
    bool _countdownActive = false;
    float _elapsedTime = 0;
    double _tempHighScore = 0;
    bool _paused = false;
    uint64_t _tapListener = 0;
};

} // namespace Tolvan::Menus::InGame
