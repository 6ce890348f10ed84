/*
 * Animates the garage's currency labels and panels with tweens. Labels are set at once when the
 * screen is enabled, and later calls to UpdateCurrencyText count from the number on display to the
 * record's balance. Panels share PopupUI and CloseUI for fade and scale, and FadeImage for the
 * dark background behind them. The show and hide methods come in pairs, and hiding deactivates
 * objects only when their fade completes.
 */
#include "game/character_customization/customization_ui_manager.h"

#include <cstdlib>
#include <string>

#include "game/core/extension_methods.h"
#include "platform/game_object.h"

namespace Tolvan::CharacterCustomization {

using namespace Platform;

void CustomizationUIManager::Fields(FieldList& f) {
    f("playerData", playerData)("coinText", coinText)("gemText", gemText)("notEnoughCoinScreenRect",
                                                                          notEnoughCoinScreenRect)(
        "notEnoughCoinFadeGroup", notEnoughCoinFadeGroup)("purchaseSuccessfulScreenRect", purchaseSuccessfulScreenRect)(
        "purchaseSuccessfulFadeGroup", purchaseSuccessfulFadeGroup)("upgradeUIRect", upgradeUIRect)(
        "upgradeUIFadeGroup", upgradeUIFadeGroup)("upgradeUIBlackBG", upgradeUIBlackBG)("blackBG", blackBG);
}

void CustomizationUIManager::OnEnable() {
    if (!playerData) return;
    // A count left over from before would overwrite the exact balances set below.
    _coinCount.Kill();
    _gemCount.Kill();
    if (coinText) coinText->text = ExtensionMethods::SeparateNumberWithComma(playerData->playerData.coinCount);
    if (gemText) gemText->text = ExtensionMethods::SeparateNumberWithComma(playerData->playerData.gemCount);
}

// Turns "12,500" into 12500. A label with no leading number, such as an empty one, gives 0.
double CustomizationUIManager::ShownNumber(const UI::Text& label) {
    std::string digits;
    for (char c : label.text)
        if (c != ',') digits += c;
    return std::strtod(digits.c_str(), nullptr);
}

void CustomizationUIManager::CountTo(UI::Text* label, double to, Tween& tween) {
    if (!label) return;
    // Starts from the visible number, so an interrupted count continues smoothly: a label at 700
    // on its way from 1,000 to 400 runs on from 700 when the target becomes 200.
    const double from = ShownNumber(*label);
    tween.Kill();
    // The tween runs the progress; the balance itself is interpolated in double precision so that
    // large balances show every digit while they count.
    tween = Tweens::Float(*this, 0.0f, 1.0f, COUNT_TIME, [label, from, to](float t) {
        // The last step uses the target itself, so rounding cannot leave the label slightly off.
        // Halfway from 1,000 to 400 gives 700.
        const double value = t >= 1.0f ? to : from + (to - from) * static_cast<double>(t);
        label->text = ExtensionMethods::SeparateNumberWithComma(value);
    });
}

void CustomizationUIManager::UpdateCurrencyText() {
    if (!playerData) return;
    CountTo(coinText, playerData->playerData.coinCount, _coinCount);
    CountTo(gemText, playerData->playerData.gemCount, _gemCount);
}

void CustomizationUIManager::PopupUI(UI::CanvasGroup* group, UI::RectTransform* area) {
    if (group) {
        group->gameObject().SetActive(true);
        // The object is activated and made transparent before the fade, so each popup starts from
        // nothing even if an earlier one left it opaque.
        group->alpha = 0;
        Tweens::Field(*group, group->alpha, 1.0f, POPUP_TIME);
    }
    if (area) {
        area->transform().SetLocalScale(glm::vec3(0));
        Tweens::Scale(area->transform(), 1.0f, POPUP_TIME).SetEase(Ease::OutBack);
    }
}

void CustomizationUIManager::CloseUI(UI::CanvasGroup* group, UI::RectTransform* area) {
    if (group) {
        GameObject* go = &group->gameObject();
        // Deactivation waits for the fade to end; doing it at once would make the panel vanish
        // without animation.
        Tweens::Field(*group, group->alpha, 0.0f, POPUP_TIME).OnComplete([go] { go->SetActive(false); });
    }
    if (area) Tweens::Scale(area->transform(), 0.0f, POPUP_TIME).SetEase(Ease::InBack);
}

// The flag picks the direction: false activates the image before fading it in, true deactivates it
// after fading it out. The fade begins at the image's present alpha.
void CustomizationUIManager::FadeImage(UI::Image* image, float to, bool deactivateAtEnd) {
    if (!image) return;
    if (!deactivateAtEnd) image->gameObject().SetActive(true);
    Tween t = Tweens::To(
        *image, [image] { return image->color.a; }, [image](float a) { image->color.a = a; }, to, POPUP_TIME);
    if (deactivateAtEnd) {
        GameObject* go = &image->gameObject();
        t.OnComplete([go] { go->SetActive(false); });
    }
}

void CustomizationUIManager::ShowBlackBG() { FadeImage(blackBG, BLACK_BG_ALPHA, false); }
void CustomizationUIManager::HideBlackBG() { FadeImage(blackBG, 0.0f, true); }

void CustomizationUIManager::ShowNotEnoughCoin() {
    PopupUI(notEnoughCoinFadeGroup, notEnoughCoinScreenRect);
    ShowBlackBG();
}
void CustomizationUIManager::HideNotEnoughCoin() {
    CloseUI(notEnoughCoinFadeGroup, notEnoughCoinScreenRect);
    HideBlackBG();
}
void CustomizationUIManager::ShowPurchaseSuccessful() {
    PopupUI(purchaseSuccessfulFadeGroup, purchaseSuccessfulScreenRect);
    ShowBlackBG();
}
void CustomizationUIManager::HidePurchaseSuccessful() {
    CloseUI(purchaseSuccessfulFadeGroup, purchaseSuccessfulScreenRect);
    HideBlackBG();
}
// Uses a background of its own, so closing a not-enough or success popup over the upgrade panel
// fades blackBG and leaves the panel's darkening in place.
void CustomizationUIManager::ShowUpgradeUI() {
    PopupUI(upgradeUIFadeGroup, upgradeUIRect);
    FadeImage(upgradeUIBlackBG, BLACK_BG_ALPHA, false);
}
void CustomizationUIManager::HideUpgradeUI() {
    CloseUI(upgradeUIFadeGroup, upgradeUIRect);
    FadeImage(upgradeUIBlackBG, 0.0f, true);
}

} // namespace Tolvan::CharacterCustomization
