/*
 * Runs the in-game screens: live counters, the revive countdown, the head start offer, the end
 * screen and the pause panel. Start puts the panels in their hidden state, and the Show and Hide
 * methods then activate, fade and deactivate them with tweens. Counter updates arrive as calls
 * with new totals, while Update watches the shared record for a higher best score. The revive
 * countdown is a routine that shares _elapsedTime with the tap listener, and it raises
 * endGameEventChannel if it runs out. Pausing sets the time scale to 0, so what must move during a
 * pause has to ignore it.
 */
#include "game/ui/in_game/in_game_ui_controller.h"

#include "game/core/extension_methods.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/layers.h"
#include "platform/prefs.h"
#include "platform/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_raycast.h"

namespace Tolvan::Menus::InGame {

using namespace Platform;

namespace {

std::string Formatted(double v) { return ExtensionMethods::SeparateNumberWithComma(v); }

void SetText(UI::Text* t, const std::string& s) {
    if (t) t->text = s;
}

// The group is passed as the tween's target, which is what lets Tweens::Kill on the same group
// stop this fade later. The lambdas keep a raw pointer, so the group has to outlive the tween.
Tween FadeGroup(UI::CanvasGroup& group, float to, float duration) {
    UI::CanvasGroup* g = &group;
    return Tweens::To(group, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, duration);
}

Tween FadeImage(UI::Image& image, float to, float duration) {
    UI::Image* i = &image;
    return Tweens::To(image, [i] { return i->color.a; }, [i](float a) { i->color.a = a; }, to, duration);
}

} // namespace

// A reference left unset stays null, which is why the methods below test each pointer before use
// and simply leave out that part of the screen.
void InGameUIController::Fields(FieldList& f) {
    f("canvas", canvas)("playerDataSO", playerDataSO)("headStartNormalUtilityRectTransform",
                                                       headStartNormalUtilityRectTransform)(
        "headStartSuperUtilityRectTransform", headStartSuperUtilityRectTransform)("headStartParentUtilityCanvasGroup",
                                                                                 headStartParentUtilityCanvasGroup)(
        "coinCountText", coinCountText)("gemCountText", gemCountText)("scoreCountText", scoreCountText)(
        "highScoreCountText", highScoreCountText)("inGameCanvasGroup", inGameCanvasGroup)("endScreenCanvasGroup",
                                                                                       endScreenCanvasGroup)(
        "endScreenScoreGroupRect", endScreenScoreGroupRect)("endScreenScoreGroupCanvasGroup",
                                                             endScreenScoreGroupCanvasGroup)(
        "endScreenCoinCountText", endScreenCoinCountText)("endScreenScoreCountText", endScreenScoreCountText)(
        "endScreenDoubleCoinText", endScreenDoubleCoinText)("reviveScreenCanvasGroup", reviveScreenCanvasGroup)(
        "reviveScreenFillImage", reviveScreenFillImage)("endGameEventChannel", endGameEventChannel)(
        "pauseScreenRectTransform", pauseScreenRectTransform)("sfxSlider", sfxSlider)("musicSlider", musicSlider)(
        "blackBG", blackBG)("onGameAudioPaused", onGameAudioPaused);
}

void InGameUIController::Awake() {
    // SlideIn moves these rects. If a panel has none, the pointer stays null and the panel fades
    // in without moving.
    if (endScreenCanvasGroup) _endScreenRectTransform = endScreenCanvasGroup->gameObject().GetComponent<UI::RectTransform>();
    if (reviveScreenCanvasGroup)
        _reviveScreenRectTransform = reviveScreenCanvasGroup->gameObject().GetComponent<UI::RectTransform>();
}

void InGameUIController::OnEnable() {
    // The listener captures this, so its id is kept and OnDisable removes it; otherwise a tap
    // could call into a component that is no longer enabled.
    _tapListener = GetSubsystem<InputActions>().Drift().onPress.AddListener([this] { OnCountdownTap(); });
    UpdateHighScoreText();
    // Starting from the stored best means Update rewrites the text only for a later rise, not for
    // the value just shown.
    _tempHighScore = playerDataSO ? playerDataSO->playerData.highScore : 0;
}

void InGameUIController::OnDisable() {
    GetSubsystem<InputActions>().Drift().onPress.RemoveListener(_tapListener);
    _tapListener = 0;
    // A countdown left running would raise endGameEventChannel from a disabled controller;
    // stopping it raises nothing.
    StopCountdown();
}

void InGameUIController::Start() {
    if (canvas) canvas->SetActive(false);
    // The high score text is not in this list because it shows the stored best, not a count that
    // starts at zero.
    for (UI::Text* t : {coinCountText, gemCountText, scoreCountText, endScreenCoinCountText, endScreenScoreCountText})
        SetText(t, "0");
    if (endScreenCanvasGroup) {
        endScreenCanvasGroup->alpha = 0;
        endScreenCanvasGroup->interactable = false;
        endScreenCanvasGroup->gameObject().SetActive(false);
    }
    if (inGameCanvasGroup) {
        inGameCanvasGroup->alpha = 1;
        inGameCanvasGroup->interactable = true;
    }
    if (reviveScreenCanvasGroup) {
        reviveScreenCanvasGroup->alpha = 0;
        reviveScreenCanvasGroup->interactable = false;
        reviveScreenCanvasGroup->gameObject().SetActive(false);
    }
    if (blackBG) {
        blackBG->gameObject().SetActive(false);
        // ShowBlackBG fades from whatever alpha the image has, so it must be transparent here for
        // the first dimming to be gradual.
        blackBG->color.a = 0;
    }
    if (pauseScreenRectTransform) pauseScreenRectTransform->gameObject().SetActive(false);
    onGameAudioPaused.Invoke(false);
}

void InGameUIController::Update() {
    if (!playerDataSO) return;
    const double best = playerDataSO->playerData.highScore;
    // Catches a best score that rises in the record itself, for example when a load replaces it:
    // shown 500, record 800, text becomes 800. A lower value leaves the text as it is.
    if (best > _tempHighScore) {
        _tempHighScore = best;
        SetText(highScoreCountText, Formatted(best));
    }
}

void InGameUIController::UpdateHighScoreText() {
    if (playerDataSO) SetText(highScoreCountText, Formatted(playerDataSO->playerData.highScore));
}

void InGameUIController::UpdateCoinCount(double, double coinCount) {
    SetText(coinCountText, Formatted(coinCount));
    // The end screen's copy is kept in step during the run, since ShowEndScreen writes no numbers
    // itself. UpdateScoreText does the same for the score.
    SetText(endScreenCoinCountText, Formatted(coinCount));
}

void InGameUIController::UpdateGemCount(double, double gemCount) { SetText(gemCountText, Formatted(gemCount)); }

void InGameUIController::UpdateScoreText(double, double totalValue) {
    SetText(scoreCountText, Formatted(totalValue));
    SetText(endScreenScoreCountText, Formatted(totalValue));
    // Only the text runs ahead here: with a stored best of 1000 and a total of 1200 it shows
    // 1,200, while the record is left for other code to change.
    if (playerDataSO && totalValue > playerDataSO->playerData.highScore) SetText(highScoreCountText, Formatted(totalValue));
}

// Activates the panel, fades it in and moves it from its position plus offset back to that
// position. The callback runs when the move completes, at once if there is no rect, and not at all
// if the panel is null.
void InGameUIController::SlideIn(UI::CanvasGroup* panel, UI::RectTransform* rect, glm::vec2 offset,
                                 std::function<void()> done, bool ignoreTimeScale) {
    if (!panel) return;
    panel->gameObject().SetActive(true);
    panel->interactable = true;
    Tweens::Kill(*panel);
    panel->alpha = 0;
    FadeGroup(*panel, 1, 0.5f);
    if (!rect) {
        if (done) done();
        return;
    }
    Tweens::Kill(*rect);
    // The resting position is copied before the shift, because it is the end point of the move.
    const glm::vec2 p = rect->anchoredPosition;
    rect->anchoredPosition = p + offset;
    UI::RectTransform* r = rect;
    Tween move = Tweens::To(*rect, [r] { return r->anchoredPosition; }, [r](glm::vec2 v) { r->anchoredPosition = v; }, p, 0.5f)
                     .SetEase(Ease::OutBack)
                     .SetIgnoreTimeScale(ignoreTimeScale);
    if (done) move.OnComplete(std::move(done));
}

// ---- revive ----

void InGameUIController::ShowReviveScreen() {
    SlideIn(reviveScreenCanvasGroup, _reviveScreenRectTransform, {0, START_OFFSET}, nullptr, false);
    // An earlier countdown must end first, or two routines would both advance _elapsedTime and the
    // time would run out early.
    StopCountdown();
    _countdownActive = true;
    _reviveScreenFillCoroutine = StartRoutine(ReviveCountdown());
}

Routine InGameUIController::ReviveCountdown() {
    _elapsedTime = 0;
    while (_elapsedTime < REVIVE_COUNTDOWN) {
        // The fill grows from 0 towards 1 as time passes. The time is a member, not a local, so
        // that OnCountdownTap can push it forward between frames.
        if (reviveScreenFillImage) reviveScreenFillImage->SetFillAmount(_elapsedTime / REVIVE_COUNTDOWN);
        _elapsedTime += Clock().DeltaTime();
        co_await NextFrame{};
    }
    // The flag and handle are cleared before the event, so a listener that calls HideReviveScreen
    // finds nothing to stop; with the handle still set, StopCountdown would try to stop the very
    // routine that is raising the event.
    _countdownActive = false;
    _reviveScreenFillCoroutine.Reset();
    endGameEventChannel.Invoke();
}

void InGameUIController::OnCountdownTap() {
    if (!CountdownRunning()) return;
    // A tap that lands on anything in the UI layer is meant for that element, so it does not hurry
    // the countdown.
    for (const UIHit& hit : UIRaycast::RaycastAll(GetSubsystem<InputActions>().DriftDirection().ReadVector2()))
        if (hit.layer == Layers::UI) return;
    // Each tap adds half of the time already elapsed: 2 seconds become 3, then 4.5. A tap at the
    // very start, with 0 elapsed, changes nothing.
    _elapsedTime += _elapsedTime * 0.5f;
}

void InGameUIController::StopCountdown() {
    if (_reviveScreenFillCoroutine.Valid()) StopRoutine(_reviveScreenFillCoroutine);
    _reviveScreenFillCoroutine.Reset();
    _countdownActive = false;
}

void InGameUIController::HideReviveScreen() {
    // Stopping comes before the null test, so the countdown cannot end the game even when there is
    // no panel to fade.
    StopCountdown();
    if (!reviveScreenCanvasGroup) return;
    // Presses are refused from the start of the fade, not only once the panel is inactive half a
    // second later.
    reviveScreenCanvasGroup->interactable = false;
    Tweens::Kill(*reviveScreenCanvasGroup);
    UI::CanvasGroup* g = reviveScreenCanvasGroup;
    FadeGroup(*g, 0, 0.5f).OnComplete([g] { g->gameObject().SetActive(false); });
}

// ---- head start ----

void InGameUIController::ShowHeadStartUtility() {
    // Fifteen loops of 0.5 seconds last 7.5 seconds, the same as the delay below, so a change to
    // one needs a change to the other.
    for (UI::RectTransform* r : {headStartNormalUtilityRectTransform, headStartSuperUtilityRectTransform})
        if (r) Tweens::Scale(r->transform(), 1.2f, 0.5f).SetLoops(15, LoopType::Yoyo).SetEase(Ease::InOutSine);
    Tweens::DelayedCall(this, 7.5f, [this] { HideHeadStartUtility(); }).SetIgnoreTimeScale();
}

void InGameUIController::HideHeadStartUtility() {
    if (!headStartParentUtilityCanvasGroup) return;
    UI::CanvasGroup* g = headStartParentUtilityCanvasGroup;
    // A leaving offer takes no more presses and lets them through to what lies under it.
    g->interactable = false;
    g->blocksRaycasts = false;
    // The offer may already be gone when the delayed call from ShowHeadStartUtility arrives; an
    // inactive group needs no second fade.
    if (!g->gameObject().ActiveSelf()) return;
    Tweens::Kill(*g);
    FadeGroup(*g, 0, 0.5f).OnComplete([g] { g->gameObject().SetActive(false); });
}

// ---- end ----

void InGameUIController::ShowEndScreen() {
    if (inGameCanvasGroup) {
        UI::CanvasGroup* g = inGameCanvasGroup;
        FadeGroup(*g, 0, 0.25f).SetIgnoreTimeScale().OnComplete([g] { g->gameObject().SetActive(false); });
    }
    ShowBlackBG();
    // The score block lands with a small pop, settling from a little larger than its size; never from larger
    // than the screen (a block ten times its size showed its numbers giant and cut off).
    if (endScreenScoreGroupRect) endScreenScoreGroupRect->transform().SetLocalScale(glm::vec3(END_SCORE_START_SCALE));
    // The score block stays invisible while the panel slides in; the callback below fades it in.
    if (endScreenScoreGroupCanvasGroup) endScreenScoreGroupCanvasGroup->alpha = 0;
    if (endScreenDoubleCoinText) endScreenDoubleCoinText->SetActive(true);
    SlideIn(
        endScreenCanvasGroup, _endScreenRectTransform, {0, -START_OFFSET},
        [this] {
            // Runs once the panel has landed, bringing the block from END_SCORE_START_SCALE to its
            // full size of 1.
            if (endScreenScoreGroupRect)
                Tweens::Scale(endScreenScoreGroupRect->transform(), 1.0f, 0.5f).SetEase(Ease::OutBack).SetIgnoreTimeScale();
            if (endScreenScoreGroupCanvasGroup) FadeGroup(*endScreenScoreGroupCanvasGroup, 1, 1.0f);
        },
        true);
}

// ---- dimming and pause ----

void InGameUIController::ShowBlackBG() {
    if (!blackBG) return;
    blackBG->gameObject().SetActive(true);
    Tweens::Kill(*blackBG);
    // The fade ignores the time scale because PauseGame sets it to 0 right after calling this,
    // which would freeze the dimming at its first step.
    FadeImage(*blackBG, BLACK_BG_ALPHA, 0.25f).SetIgnoreTimeScale();
}

void InGameUIController::HideBlackBG() {
    if (!blackBG) return;
    // Ends a dimming still under way, so that two tweens do not pull the same alpha in opposite
    // directions.
    Tweens::Kill(*blackBG);
    UI::Image* bg = blackBG;
    FadeImage(*bg, 0, 0.25f).SetIgnoreTimeScale().OnComplete([bg] { bg->gameObject().SetActive(false); });
}

void InGameUIController::PauseGame() {
    ShowBlackBG();
    if (pauseScreenRectTransform) pauseScreenRectTransform->gameObject().SetActive(true);
    // The sliders are filled from Prefs at each pause, with 1 as the value when none is stored.
    if (sfxSlider) sfxSlider->SetValue(Prefs::GetFloat("SFXVolume", 1));
    if (musicSlider) musicSlider->SetValue(Prefs::GetFloat("MusicVolume", 1));
    onGameAudioPaused.Invoke(true);
    Clock().SetTimeScale(0);
    _paused = true;
}

void InGameUIController::ResumeGame() {
    HideBlackBG();
    if (pauseScreenRectTransform) pauseScreenRectTransform->gameObject().SetActive(false);
    // The volumes are written before the event, so a listener that reads them from Prefs on
    // resuming finds the new values.
    StoreVolumes();
    onGameAudioPaused.Invoke(false);
    // Resuming sets normal speed outright; a different scale in use before the pause is not
    // brought back.
    Clock().SetTimeScale(1);
    _paused = false;
}

// Uses the same keys that PauseGame reads, so the two must change together. A missing slider
// leaves its stored volume untouched.
void InGameUIController::StoreVolumes() {
    if (sfxSlider) Prefs::SetFloat("SFXVolume", sfxSlider->Value());
    if (musicSlider) Prefs::SetFloat("MusicVolume", musicSlider->Value());
}

} // namespace Tolvan::Menus::InGame
