/*
 * Drives the main menu: balances, account link status, connectivity check, volume sliders and
 * popups. Start fills the texts and controls, hides some of the panels and launches the probe,
 * whose answer arrives later through a callback. Popups share PopupUI and CloseUI for the panel
 * and one dark background behind it, and PopupOpen judges by that background alone. Volumes travel
 * from the preferences to the sliders in Start and back in StoreVolumes.
 */
#include "game/ui/main_menu/main_menu_ui_manager.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/fetch.h>
#else
#include <httplib.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "game/core/extension_methods.h"
#include "game/movement/kart_controller.h"
#include "game/server/leaderboard/tier.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/main_thread.h"
#include "platform/prefs.h"
#include "platform/tween/tween.h"

namespace Tolvan::Menus::MainMenu {

using namespace Platform;

namespace {

constexpr glm::vec4 kRed{1, 0, 0, 1};
constexpr glm::vec4 kGreen{0, 1, 0, 1};

std::string Formatted(double v) { return ExtensionMethods::SeparateNumberWithComma(v); }

// The group itself is the tween's target, which lets PopupUI and CloseUI stop a running fade with
// Tweens::Kill on the group.
Tween FadeGroup(UI::CanvasGroup& group, float to, float duration) {
    UI::CanvasGroup* g = &group;
    return Tweens::To(group, [g] { return g->alpha; }, [g](float a) { g->alpha = a; }, to, duration);
}

// The number a balance text shows ("12,345" -> 12345); 0 when it shows none.
double ShownNumber(const UI::Text* text) {
    if (!text) return 0;
    std::string digits;
    for (char c : text->text)
        if (c != ',') digits.push_back(c);
    // stod throws when the text does not begin with a number or the number is out of range; both
    // count as 0.
    try {
        return digits.empty() ? 0 : std::stod(digits);
    } catch (...) {
        return 0;
    }
}

} // namespace

// Works in whole days since the epoch plus the time of day, with days turning over at midnight
// UTC. Wednesday 18:00 has 6 hours left in the day and four full days (Thursday to Sunday) after
// it, so it gives "4d 6h".
std::string TimeUntilNextMonday(std::chrono::system_clock::time_point now) {
    using namespace std::chrono;
    const auto secondsSinceEpoch = duration_cast<seconds>(now.time_since_epoch()).count();
    constexpr int64_t kDay = 86400;
    int64_t day = secondsSinceEpoch / kDay, timeOfDay = secondsSinceEpoch % kDay;
    // Division truncates toward zero, so a time before 1970 leaves a negative remainder: one
    // second before the epoch becomes day -1 at 86399 instead of day 0 at -1.
    if (timeOfDay < 0) {
        timeOfDay += kDay;
        --day;
    }
    const int64_t left = kDay - timeOfDay; // seconds left in the day
    const int hours = static_cast<int>(left / 3600);
    // 1 January 1970 was a Thursday; the week counts Sunday = 0.
    const int dayOfWeek = static_cast<int>(((day + 4) % 7 + 7) % 7);
    // Full days between the end of today and Monday: Sunday (0) gives 0, Monday (1) gives 6,
    // Saturday (6) gives 1.
    const int days = (7 - dayOfWeek) % 7;
    // The last hour counts its minutes (rounded up, so the last one reads 1m) rather than "0h".
    if (days == 0 && hours == 0) return std::to_string(std::min<int64_t>((left + 59) / 60, 59)) + "m";
    std::string text = std::to_string(hours) + "h";
    if (days >= 1) text = std::to_string(days) + "d " + text;
    return text;
}

// Asks the address with one GET and passes `done` whether it answered with a status below 400. The
// answer comes on the main thread, so `done` may touch the UI.
void ProbeConnectivity(const std::string& url, std::chrono::milliseconds timeout, std::function<void(bool ok)> done) {
    const auto scheme = url.find("://");
    const auto slash = scheme == std::string::npos ? std::string::npos : url.find('/', scheme + 3);
    const std::string base = slash == std::string::npos ? url : url.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : url.substr(slash);
    if (url.rfind("http://", 0) != 0 || base.size() <= 7) {
        Log::Warningf("Connectivity probe: '{}' is not an http:// address", url);
        // Posted rather than called directly, so the caller gets this answer the same way as one
        // from the network thread.
        MainThread::Post([done] { done(false); });
        return;
    }
#ifdef __EMSCRIPTEN__
    // The page asks through the browser's fetch; the answer comes on the main thread.
    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strcpy(attr.requestMethod, "GET");
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = static_cast<unsigned long>(timeout.count());
    // The fetch carries only a raw pointer, so the callback moves to the heap; `finish` deletes it
    // after the call.
    attr.userData = new std::function<void(bool)>(std::move(done));
    auto finish = [](emscripten_fetch_t* fetch) {
        auto* callback = static_cast<std::function<void(bool)>*>(fetch->userData);
        // Status 0 means no HTTP answer arrived at all. It is read before the close, which frees
        // the fetch.
        const bool ok = fetch->status > 0 && fetch->status < 400;
        emscripten_fetch_close(fetch);
        (*callback)(ok);
        delete callback;
    };
    attr.onsuccess = finish;
    attr.onerror = finish;
    emscripten_fetch(&attr, url.c_str());
    (void)base, (void)path;
#else
    // The request blocks, so it runs on a thread of its own. The thread is detached and outlives
    // this call, which is why its captures are copies.
    std::thread([base, path, timeout, done] {
        httplib::Client client(base);
        // The timeout applies to connecting and to reading separately, so an answer can take
        // longer than one timeout.
        client.set_connection_timeout(timeout);
        client.set_read_timeout(timeout);
        httplib::Result result = client.Get(path.c_str());
        // The result is empty when the request itself failed, so it has to be tested before its
        // status is read.
        const bool ok = result && result->status < 400;
        MainThread::Post([done, ok] { done(ok); });
    }).detach();
#endif
}

void MainMenuUIManager::Fields(FieldList& f) {
    f("coinText", coinText)("gemText", gemText)("buttonText", buttonText)("statusText", statusText)(
        "noInternetScreenRect", noInternetScreenRect)("noInternetCanvasGroup", noInternetCanvasGroup)(
        "noInternetOverlay", noInternetOverlay)("linkConflictScreenRect", linkConflictScreenRect)(
        "linkConflictCanvasGroup", linkConflictCanvasGroup)("notEnoughCoinScreenRect", notEnoughCoinScreenRect)(
        "notEnoughCoinCanvasGroup", notEnoughCoinCanvasGroup)("purchaseSuccessfulScreenRect", purchaseSuccessfulScreenRect)(
        "purchaseSuccessfulCanvasGroup", purchaseSuccessfulCanvasGroup)("leaderboardRect", leaderboardRect)(
        "leaderboardCanvasGroup", leaderboardCanvasGroup)("timeTillReset", timeTillReset)("tabGroup", tabGroup)(
        "playerDataSO", playerDataSO)("leaderboardPlayerIndicator", leaderboardPlayerIndicator)("settingsRect", settingsRect)(
        "settingsCanvasGroup", settingsCanvasGroup)("sfxSlider", sfxSlider)("musicSlider", musicSlider)(
        "playerIDText", playerIDText)("tiltToSteerToggle", tiltToSteerToggle)("blackBG", blackBG)(
        "tapToPlayRect", tapToPlayRect)("connectivityProbeUrl", connectivityProbeUrl);
}

// Writes the balances at once; UpdateCurrencyText is the one that counts up or down to them.
void MainMenuUIManager::OnEnable() {
    if (!playerDataSO) return;
    if (coinText) coinText->text = Formatted(playerDataSO->playerData.coinCount);
    if (gemText) gemText->text = Formatted(playerDataSO->playerData.gemCount);
}

void MainMenuUIManager::Start() {
    Check();
    if (timeTillReset) timeTillReset->text = "Reset after: " + TimeUntilNextMonday(clock());
    if (playerDataSO && playerDataSO->PlayerScore)
        if (auto tier = Server::TierFromName(playerDataSO->PlayerScore->tierId)) {
            const int index = static_cast<int>(*tier);
            if (tabGroup) tabGroup->SetDefaultTab(index);
            // Indicators are looked up by the tier's number, so their order has to follow the tier
            // enum. With a list too short for the tier, no indicator is lit.
            if (index < static_cast<int>(leaderboardPlayerIndicator.size()) && leaderboardPlayerIndicator[index])
                leaderboardPlayerIndicator[index]->SetActive(true);
        }
    if (buttonText) buttonText->text = "CONNECT";
    if (statusText) {
        statusText->text = "Not Linked";
        statusText->color = kRed;
    }
    if (leaderboardCanvasGroup) leaderboardCanvasGroup->gameObject().SetActive(false);
    if (blackBG) blackBG->gameObject().SetActive(false);
    if (noInternetCanvasGroup) noInternetCanvasGroup->gameObject().SetActive(false);
    if (noInternetOverlay) noInternetOverlay->SetActive(false);
    // With no stored volume, both sliders start at 1.
    if (sfxSlider) sfxSlider->SetValue(Prefs::GetFloat("SFXVolume", 1));
    if (musicSlider) musicSlider->SetValue(Prefs::GetFloat("MusicVolume", 1));
    if (playerIDText) playerIDText->text = "Player ID: " + (identity ? identity->PlayerId() : std::string());
    if (tiltToSteerToggle) tiltToSteerToggle->SetIsOn(Movement::TiltToSteerOn(GetWorld()));
    StartProbe();
    if (tapToPlayRect)
        Tweens::Scale(tapToPlayRect->transform(), 1.2f, 0.5f).SetLoops(-1, LoopType::Yoyo).SetEase(Ease::InOutSine);
}

// ---- link status ----

void MainMenuUIManager::Check() {
    // The unlinked state is shown first and replaced only by a good answer, so signed-out players
    // and failed requests keep it.
    if (buttonText) buttonText->text = "CONNECT";
    if (statusText) {
        statusText->text = "Not Linked";
        statusText->color = kRed;
    }
    if (!identity || !identity->IsSignedIn()) return;
    identity->GetPlayerInfo(_lifetime.Wrap([this](const Services::ServiceResult<nlohmann::ordered_json>& info) {
        if (!info.Ok()) return;
        const auto& body = *info.value;
        // A missing, null or empty `googleId` counts as not linked.
        if (!body.contains("googleId") || body["googleId"].is_null()) return;
        // The type is tested first because get<std::string> throws on a value of another type.
        if (body["googleId"].is_string() && body["googleId"].get<std::string>().empty()) return;
        if (statusText) {
            statusText->text = "Linked";
            statusText->color = kGreen;
        }
        if (buttonText) buttonText->text = "DISCONNECT";
    }));
}

// The background covers the menu for the 3 seconds before the status is asked again, so PopupOpen
// reports true meanwhile.
void MainMenuUIManager::DelayCheck() {
    ShowBlackBG();
    StartRoutine(DelayCheckRoutine());
}

Routine MainMenuUIManager::DelayCheckRoutine() {
    co_await WaitSeconds{3.0f};
    Check();
    HideBlackBG();
}

// ---- connectivity ----

std::string MainMenuUIManager::ProbeUrl() const {
    if (!connectivityProbeUrl.empty()) return connectivityProbeUrl;
    return {};
}

// Each outcome sets `_probeFinished`: no address, a good answer, or a failure, which also brings
// up the no-internet screen.
void MainMenuUIManager::StartProbe() {
    const std::string url = ProbeUrl();
    auto failed = [this] {
        _probeFinished = true;
        PopupUI(noInternetCanvasGroup, noInternetScreenRect);
        ShowBlackBG();
        if (noInternetOverlay) noInternetOverlay->SetActive(true);
    };
    if (url.empty()) {
        _probeFinished = true; // the game runs offline by choice: nothing to tell the player
        return;
    }
    // `failed` is captured by copy, as the local one is gone by the time the answer arrives.
    ProbeConnectivity(url, std::chrono::milliseconds(5000), _lifetime.Wrap([this, failed](bool ok) {
        if (!ok) {
            Log::Infof("Connectivity probe: {} did not answer", ProbeUrl());
            failed();
            return;
        }
        _probeFinished = true;
    }));
}

void MainMenuUIManager::HideNoInternetScreen() {
    CloseUI(noInternetCanvasGroup, noInternetScreenRect);
    HideBlackBG();
}

// ---- popups ----

void MainMenuUIManager::PopupUI(UI::CanvasGroup* group, UI::RectTransform* rect) {
    if (group) {
        // A close still fading would otherwise finish and switch the reopened panel off.
        Tweens::Kill(*group);
        group->gameObject().SetActive(true);
        group->alpha = 0;
        FadeGroup(*group, 1, 0.25f);
    }
    if (rect) {
        Tweens::Kill(rect->gameObject());
        rect->transform().SetLocalScale(glm::vec3(0));
        Tweens::Scale(rect->transform(), 1.0f, 0.25f).SetEase(Ease::OutBack);
    }
}

// Fades from whatever alpha the panel has now, so closing a half-opened panel does not jump. The
// object stays active for the 0.25 s of the fade, since an inactive one would vanish at once.
void MainMenuUIManager::CloseUI(UI::CanvasGroup* group, UI::RectTransform* rect) {
    if (group) {
        Tweens::Kill(*group);
        UI::CanvasGroup* g = group;
        FadeGroup(*g, 0, 0.25f).OnComplete([g] { g->gameObject().SetActive(false); });
    }
    if (rect) {
        Tweens::Kill(rect->gameObject());
        Tweens::Scale(rect->transform(), 0.0f, 0.25f).SetEase(Ease::InBack);
    }
}

// Unlike PopupUI this does not reset the alpha, so showing it again during a hide carries on from
// the current darkness without a flash.
void MainMenuUIManager::ShowBlackBG() {
    if (!blackBG) return;
    Tweens::Kill(*blackBG);
    blackBG->gameObject().SetActive(true);
    UI::Image* bg = blackBG;
    Tweens::To(*bg, [bg] { return bg->color.a; }, [bg](float a) { bg->color.a = a; }, BLACK_BG_ALPHA, 0.25f);
}

void MainMenuUIManager::HideBlackBG() {
    if (!blackBG) return;
    Tweens::Kill(*blackBG);
    UI::Image* bg = blackBG;
    Tweens::To(*bg, [bg] { return bg->color.a; }, [bg](float a) { bg->color.a = a; }, 0.0f, 0.25f).OnComplete([bg] {
        bg->gameObject().SetActive(false);
    });
}

// Stays true until the background's fade-out ends, 0.25 s after a popup starts to close.
bool MainMenuUIManager::PopupOpen() const { return blackBG && blackBG->gameObject().ActiveInHierarchy(); }

// The Show and Hide pairs move panel and background together; a popup that left out the background
// would go unnoticed by PopupOpen.
void MainMenuUIManager::ShowLeaderboard() {
    PopupUI(leaderboardCanvasGroup, leaderboardRect);
    ShowBlackBG();
}
void MainMenuUIManager::HideLeaderboard() {
    CloseUI(leaderboardCanvasGroup, leaderboardRect);
    HideBlackBG();
}
void MainMenuUIManager::ShowSettings() {
    PopupUI(settingsCanvasGroup, settingsRect);
    ShowBlackBG();
}
void MainMenuUIManager::HideSettings() {
    CloseUI(settingsCanvasGroup, settingsRect);
    HideBlackBG();
    // Has to come before the save, so that the save includes the new volumes.
    StoreVolumes();
    Prefs::SaveInBackground();
}
bool MainMenuUIManager::SettingsShown() const { return settingsRect && settingsRect->gameObject().ActiveInHierarchy(); }
// The keys must match those Start reads. A missing slider leaves its stored volume as it was.
void MainMenuUIManager::StoreVolumes() {
    if (sfxSlider) Prefs::SetFloat("SFXVolume", sfxSlider->Value());
    if (musicSlider) Prefs::SetFloat("MusicVolume", musicSlider->Value());
}
void MainMenuUIManager::ShowLinkConflictScreen() {
    PopupUI(linkConflictCanvasGroup, linkConflictScreenRect);
    ShowBlackBG();
}
void MainMenuUIManager::HideLinkConflictScreen() {
    CloseUI(linkConflictCanvasGroup, linkConflictScreenRect);
    HideBlackBG();
}
void MainMenuUIManager::ShowNotEnoughCoin() {
    PopupUI(notEnoughCoinCanvasGroup, notEnoughCoinScreenRect);
    ShowBlackBG();
}
void MainMenuUIManager::HideNotEnoughCoin() {
    CloseUI(notEnoughCoinCanvasGroup, notEnoughCoinScreenRect);
    HideBlackBG();
}
void MainMenuUIManager::ShowPurchaseSuccessful() {
    PopupUI(purchaseSuccessfulCanvasGroup, purchaseSuccessfulScreenRect);
    ShowBlackBG();
}
void MainMenuUIManager::HidePurchaseSuccessful() {
    CloseUI(purchaseSuccessfulCanvasGroup, purchaseSuccessfulScreenRect);
    HideBlackBG();
}

// Only sets the preference; in this class the save is requested by HideSettings.
void MainMenuUIManager::ToggleTiltToSteer(bool on) { Prefs::SetInt("TiltToSteer", on ? 1 : 0); }

// Counts each balance from the number on screen to the stored one over 2 seconds.
void MainMenuUIManager::UpdateCurrencyText() {
    if (!playerDataSO) return;
    auto count = [this](UI::Text* text, double target) {
        if (!text) return;
        // Stops a count still running, so the new one goes on from the number it had reached and
        // the two do not both write the text.
        Tweens::Kill(*text);
        // Rounded at each step, so the passing values show as whole numbers.
        Tweens::Float(*text, static_cast<float>(ShownNumber(text)), static_cast<float>(target), 2.0f,
                      [text](float v) { text->text = Formatted(std::round(v)); });
    };
    count(coinText, playerDataSO->playerData.coinCount);
    count(gemText, playerDataSO->playerData.gemCount);
}

} // namespace Tolvan::Menus::MainMenu
