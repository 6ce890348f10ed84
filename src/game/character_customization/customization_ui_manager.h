#pragma once
// The garage screen's balances and popups: the coin and gem labels count up or down to the record
// after every purchase, and the not-enough, purchase-successful and bike upgrade panels pop up over
// a darkened background.
#include <memory>

#include "game/progress/player_data_so.h"
#include "platform/component.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace Tolvan::CharacterCustomization {

class CustomizationUIManager : public Platform::Component {
public:
    static constexpr float BLACK_BG_ALPHA = 0.8f;
    static constexpr float POPUP_TIME = 0.25f;  // seconds of a panel's fade and scale
    static constexpr float COUNT_TIME = 2.0f;   // seconds of a balance count

    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerData;
    Platform::UI::Text* coinText = nullptr;
    Platform::UI::Text* gemText = nullptr;
    Platform::UI::RectTransform* notEnoughCoinScreenRect = nullptr;
    Platform::UI::CanvasGroup* notEnoughCoinFadeGroup = nullptr;
    Platform::UI::RectTransform* purchaseSuccessfulScreenRect = nullptr;
    Platform::UI::CanvasGroup* purchaseSuccessfulFadeGroup = nullptr;
    Platform::UI::RectTransform* upgradeUIRect = nullptr;
    Platform::UI::CanvasGroup* upgradeUIFadeGroup = nullptr;
    Platform::UI::Image* upgradeUIBlackBG = nullptr;
    Platform::UI::Image* blackBG = nullptr;

    void Fields(Platform::FieldList& f) override;

    // Counts both labels from the number they show to the record's balances.
    void UpdateCurrencyText();
    void ShowUpgradeUI();
    void HideUpgradeUI();
    void ShowPurchaseSuccessful();
    void HidePurchaseSuccessful();
    void ShowNotEnoughCoin();
    void HideNotEnoughCoin();
    void PopupUI(Platform::UI::CanvasGroup* group, Platform::UI::RectTransform* area);
    void CloseUI(Platform::UI::CanvasGroup* group, Platform::UI::RectTransform* area);
    void ShowBlackBG();
    void HideBlackBG();

    void OnEnable() override;

    // The number a balance label shows: its text without the separators.
    static double ShownNumber(const Platform::UI::Text& label);

private:
    void CountTo(Platform::UI::Text* label, double to, Platform::Tween& tween);
    static void FadeImage(Platform::UI::Image* image, float to, bool deactivateAtEnd);
    Platform::Tween _coinCount, _gemCount;
};

} // namespace Tolvan::CharacterCustomization
