#pragma once
// The main menu between runs: the coin and gem balances, the Google link status and its button
// caption, the leaderboard panel (one tab per tier, the player's tier preselected, the countdown to
// the weekly reset), the settings panel (volumes, tilt-to-steer, the player id), the pulsing
// tap-to-play label, the popups over the dim background, and a one-off connectivity probe that
// covers the menu with the no-internet popup when the service cannot be reached.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/progress/player_data_so.h"
#include "game/ui/tab/tab_group.h"
#include "platform/component.h"
#include "platform/routine.h"
#include "platform/services/identity_client.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace Tolvan::Menus::MainMenu {

// The text after "Reset after: ": hours left in the day (truncated), with "{days}d " in front when
// one or more whole days remain before the weekly reset at Monday 00:00 UTC; in the last hour before
// the reset, the minutes left instead ("56m", rounded up). `now` is any instant;
// the count is in UTC, as the leaderboard resets, so every time zone shows the same wait.
std::string TimeUntilNextMonday(std::chrono::system_clock::time_point now);

// A plain GET of `url` on a worker thread; `done(ok)` runs on the main thread, ok = an answer came
// and its status was not an error. A `url` that is not "http://host[:port]/path" fails.
void ProbeConnectivity(const std::string& url, std::chrono::milliseconds timeout, std::function<void(bool ok)> done);

class MainMenuUIManager : public Platform::Component {
public:
    static constexpr float BLACK_BG_ALPHA = 0.8f;

    Platform::UI::Text* coinText = nullptr;
    Platform::UI::Text* gemText = nullptr;
    Platform::UI::Text* buttonText = nullptr;
    Platform::UI::Text* statusText = nullptr;
    Platform::UI::RectTransform* noInternetScreenRect = nullptr;
    Platform::UI::CanvasGroup* noInternetCanvasGroup = nullptr;
    Platform::GameObject* noInternetOverlay = nullptr;
    Platform::UI::RectTransform* linkConflictScreenRect = nullptr;
    Platform::UI::CanvasGroup* linkConflictCanvasGroup = nullptr;
    Platform::UI::RectTransform* notEnoughCoinScreenRect = nullptr;
    Platform::UI::CanvasGroup* notEnoughCoinCanvasGroup = nullptr;
    Platform::UI::RectTransform* purchaseSuccessfulScreenRect = nullptr;
    Platform::UI::CanvasGroup* purchaseSuccessfulCanvasGroup = nullptr;
    Platform::UI::RectTransform* leaderboardRect = nullptr;
    Platform::UI::CanvasGroup* leaderboardCanvasGroup = nullptr;
    Platform::UI::Text* timeTillReset = nullptr;
    Tab::TabGroup* tabGroup = nullptr;
    std::shared_ptr<Server::SaveLoad::PlayerDataSO> playerDataSO;
    std::vector<Platform::GameObject*> leaderboardPlayerIndicator; // one per tier, in tier order
    Platform::UI::RectTransform* settingsRect = nullptr;
    Platform::UI::CanvasGroup* settingsCanvasGroup = nullptr;
    Platform::UI::Slider* sfxSlider = nullptr;
    Platform::UI::Slider* musicSlider = nullptr;
    Platform::UI::Text* playerIDText = nullptr;
    Platform::UI::Toggle* tiltToSteerToggle = nullptr;
    Platform::UI::Image* blackBG = nullptr;
    Platform::UI::RectTransform* tapToPlayRect = nullptr;
    // The page the connectivity probe asks for; empty: the cloud service's health page.
    std::string connectivityProbeUrl;

    void Fields(Platform::FieldList& f) override;

    // Set in code by the app's online services; null: the link status stays "Not Linked".
    std::shared_ptr<Platform::Services::IdentityClient> identity;
    // The clock of the reset countdown (tests set it).
    std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };

    void OnEnable() override;
    void Start() override;

    void ShowLeaderboard();
    void HideLeaderboard();
    void ShowSettings();
    void HideSettings();
    bool SettingsShown() const;
    // Keeps the settings panel's volumes in the preferences (as closing the panel does).
    void StoreVolumes();
    void ShowLinkConflictScreen();
    void HideLinkConflictScreen();
    // No store lives on the menu: every purchase is made in the garage, which replaces the menu and
    // shows its own not-enough-coins and purchase-successful popups. These two popups of the menu
    // open only when called (their Ok buttons close them).
    void ShowNotEnoughCoin();
    void HideNotEnoughCoin();
    void ShowPurchaseSuccessful();
    void HidePurchaseSuccessful();
    void HideNoInternetScreen();
    void DelayCheck();
    void Check();
    void ToggleTiltToSteer(bool on);
    // Counts the shown balances to the record's over 2 seconds; the scene calls it whenever the
    // record loads again while the menu is up (a switch of cloud account).
    void UpdateCurrencyText();

    void PopupUI(Platform::UI::CanvasGroup* group, Platform::UI::RectTransform* rect);
    void CloseUI(Platform::UI::CanvasGroup* group, Platform::UI::RectTransform* rect);
    void ShowBlackBG();
    void HideBlackBG();

    // A popup or the dim background is up (the menu's tap-to-play waits).
    bool PopupOpen() const;
    bool ProbeFinished() const { return _probeFinished; }

private:
    Platform::Routine DelayCheckRoutine();
    void StartProbe();
    std::string ProbeUrl() const;
    bool _probeFinished = false;
    Platform::Services::Lifetime _lifetime;
};

} // namespace Tolvan::Menus::MainMenu
