/*
 * Builds the main menu from its layout: balances, leaderboard, settings, pop-ups, age gate and the
 * ways into the garage. InstallMainMenu loads the layout, creates the menu's manager switched off,
 * and lets one helper per group of screens bind elements and clicks. The age gate and the starter
 * live on a second object, and the starter is handed the menu, the gate and the channel that tells
 * of loaded player data. That channel and the player record are shared by several of the parts.
 * The volume slider helper is also used by the run's HUD.
 */
#include "scenes/install/main_menu.h"

#include "game/advertisement/advertisement.h"
#include "game/advertisement/advertisement_subscriber.h"
#include "game/advertisement/age_gate_check.h"
#include "game/advertisement/main_menu_starter.h"
#include "game/core/run_state_machine.h"
#include "game/level/scene_loader.h"
#include "game/event_channels/event_subscribers.h"
#include "game/event_channels/float_event_channel.h"
#include "game/server/authentication.h"
#include "game/server/leaderboard/leaderboard.h"
#include "game/server/leaderboard/tier.h"
#include "game/ui/custom_button.h"
#include "game/ui/main_menu/main_menu_ui_manager.h"
#include "platform/assets/assets.h"
#include "platform/game_object.h"
#include "platform/tween/tween.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"
#include "scenes/install/garage.h"
#include "scenes/online_services.h"
#include "scenes/install/run_flow.h"
#include "scenes/install/addresses.h"

namespace Tolvan::Scenes {

using namespace Platform;
using Menus::CustomButton;
using Menus::MainMenu::MainMenuUIManager;
using Menus::MainMenu::MenuLoadingText;
using Monetization::AgeGateCheck;
using Monetization::LoadMenuBanner;
using Monetization::MainMenuStarter;

namespace {

// When the path gives no CustomButton the handler is dropped without a word, so the rest of the
// menu still works.
void OnClick(const UI::LayoutRef& layout, const std::string& path, std::function<void()> fn) {
    if (auto* b = layout.Get<CustomButton>(path)) b->onClick.AddListener(std::move(fn));
}

// Inactive objects are skipped unless asked for. The age gate asks for them, since the ads it
// looks for may still be switched off.
template <class T>
T* Find(World& world, bool includeInactive = false) {
    return world.FindObjectOfType<T>(includeInactive);
}

// The gate's slider chooses the age and its confirm button passes it.
void WireAgeGate(const UI::LayoutRef& m, AgeGateCheck& gate) {
    gate.ageGateRect = m.Get<UI::RectTransform>("AgeGate/Panel");
    gate.ageGateCanvasGroup = m.Get<UI::CanvasGroup>("AgeGate");
    gate.ageGateText = m.Get<UI::Text>("AgeGate/Panel/Age");
    gate.confirmButton = m.Get<CustomButton>("AgeGate/Panel/Confirm");
    UI::Slider* slider = m.Get<UI::Slider>("AgeGate/Panel/AgeSlider");
    // Each move of the slider goes straight to the gate, so confirming needs to pass no age along.
    if (slider) slider->onValueChanged.AddListener(&gate, &AgeGateCheck::SetAge);
    AgeGateCheck* g = &gate;
    // Confirming only calls Pass; the fade, the ads and the saving all hang on onAgeGatePassed.
    OnClick(m, "AgeGate/Panel/Confirm", [g] { g->Pass(); });
    UI::CanvasGroup* group = gate.ageGateCanvasGroup;
    gate.onAgeGatePassed.AddListener([group, g] {
        // If the gate's panel isn't showing there is nothing to fade, but the ads below are still
        // seen to.
        if (group && group->gameObject().ActiveSelf()) {
            // Input stops at once, so the button can't be pressed again during the fade. The fade
            // takes 0.25 seconds from the present alpha to 0, and only then is the object switched
            // off; doing that sooner would cut the fade short.
            group->interactable = false;
            Tweens::To(*group, [group] { return group->alpha; }, [group](float a) { group->alpha = a; }, 0.0f, 0.25f)
                .OnComplete([group] { group->gameObject().SetActive(false); });
        }
        // The ads read the age when they are enabled; the banner follows once they have started.
        if (auto* ads = Find<Monetization::Advertisement>(g->GetWorld(), true); ads && !ads->IsActiveAndEnabled()) {
            // Only ads that aren't running get here, so passing the gate with running ads asks for
            // no further banner.
            ads->gameObject().SetActive(true);
            // The 0.2 seconds ignore the time scale, so slowed or stopped game time doesn't hold
            // the banner back.
            Tweens::DelayedCall(ads, 0.2f, [ads] { LoadMenuBanner(*ads); }).SetIgnoreTimeScale();
        }
    });
    // The age given is kept at once (after the listener above has taken the slider's last value).
    SaveRecordOn(gate.onAgeGatePassed);
}

void WireLeaderboard(const UI::LayoutRef& m, MainMenuUIManager& menu,
                     const std::shared_ptr<Server::SaveLoad::PlayerDataSO>& playerData) {
    menu.leaderboardRect = m.Get<UI::RectTransform>("Leaderboard/Panel");
    menu.leaderboardCanvasGroup = m.Get<UI::CanvasGroup>("Leaderboard");
    menu.timeTillReset = m.Get<UI::Text>("Leaderboard/Panel/ResetTime");
    menu.tabGroup = m.Get<Menus::Tab::TabGroup>("Leaderboard/Panel/Tabs");
    // The loop runs from tier 0 up to and including Bronze, so a tier numbered after Bronze would
    // get no board until this bound is moved.
    for (int i = 0; i <= static_cast<int>(Server::Tier::Bronze); ++i) {
        std::string name(Server::TierName(static_cast<Server::Tier>(i)));
        // The layout's names begin with a capital: "gold" becomes "Gold", which gives
        // "Leaderboard/Panel/Tabs/GoldTab/Indicator". The cast to unsigned char is needed because
        // toupper is undefined for negative char values.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        // Added before the check for a missing list, and even when null, so that entry i stays the
        // indicator of tier i. Skipping one would shift all the later tiers.
        menu.leaderboardPlayerIndicator.push_back(m.Find("Leaderboard/Panel/Tabs/" + name + "Tab/Indicator"));
        const std::string list = "Leaderboard/Panel/Lists/" + name + "/Viewport/Content";
        GameObject* content = m.Find(list);
        if (!content) continue;
        // Each tier has a board of its own on its list's content object, all reading the same
        // player record.
        auto* board = content->AddComponent<Server::Leaderboard>();
        board->tierID = static_cast<Server::Tier>(i);
        board->playerDataSO = playerData;
        board->leaderboardRecordUI = m.Get<Server::LeaderboardRecordUI>(list + "/Row");
        // Comes last, when the board already knows its tier, record and row.
        OnlineServices::Attach(*board);
    }
    MainMenuUIManager* c = &menu;
    OnClick(m, "Buttons/Leaderboard", [c] { c->ShowLeaderboard(); });
    OnClick(m, "Leaderboard/Panel/Close", [c] { c->HideLeaderboard(); });
}

void WireSettings(const UI::LayoutRef& m, MainMenuUIManager& menu) {
    menu.settingsRect = m.Get<UI::RectTransform>("Settings/Panel");
    menu.settingsCanvasGroup = m.Get<UI::CanvasGroup>("Settings");
    menu.sfxSlider = m.Get<UI::Slider>("Settings/Panel/SfxSlider");
    menu.musicSlider = m.Get<UI::Slider>("Settings/Panel/MusicSlider");
    menu.playerIDText = m.Get<UI::Text>("Settings/Panel/PlayerId");
    menu.tiltToSteerToggle = m.Get<UI::Toggle>("Settings/Panel/TiltToSteer");
    // Sliders missing from the layout are accepted here, while the toggle below needs its own
    // check.
    WireVolumeSliders(menu.sfxSlider, menu.musicSlider);
    if (menu.tiltToSteerToggle) menu.tiltToSteerToggle->onValueChanged.AddListener(&menu, &MainMenuUIManager::ToggleTiltToSteer);
    MainMenuUIManager* c = &menu;
    OnClick(m, "Buttons/Settings", [c] { c->ShowSettings(); });
    OnClick(m, "Settings/Panel/Close", [c] { c->HideSettings(); });
}

void WirePopups(const UI::LayoutRef& m, MainMenuUIManager& menu) {
    menu.noInternetScreenRect = m.Get<UI::RectTransform>("NoInternet/Panel");
    menu.noInternetCanvasGroup = m.Get<UI::CanvasGroup>("NoInternet");
    menu.noInternetOverlay = m.Find("NoInternetOverlay");
    menu.linkConflictScreenRect = m.Get<UI::RectTransform>("LinkConflict/Panel");
    menu.linkConflictCanvasGroup = m.Get<UI::CanvasGroup>("LinkConflict");
    menu.notEnoughCoinScreenRect = m.Get<UI::RectTransform>("NotEnoughCoin/Panel");
    menu.notEnoughCoinCanvasGroup = m.Get<UI::CanvasGroup>("NotEnoughCoin");
    menu.purchaseSuccessfulScreenRect = m.Get<UI::RectTransform>("PurchaseSuccessful/Panel");
    menu.purchaseSuccessfulCanvasGroup = m.Get<UI::CanvasGroup>("PurchaseSuccessful");
    menu.blackBG = m.Get<UI::Image>("BlackBG");
    MainMenuUIManager* c = &menu;
    OnClick(m, "NoInternet/Panel/Ok", [c] { c->HideNoInternetScreen(); });
    OnClick(m, "NotEnoughCoin/Panel/Ok", [c] { c->HideNotEnoughCoin(); });
    OnClick(m, "PurchaseSuccessful/Panel/Ok", [c] { c->HidePurchaseSuccessful(); });
    OnClick(m, "LinkConflict/Panel/Cancel", [c] { c->HideLinkConflictScreen(); });
    // Looked up once, while the menu is being built, so it must exist by then; the scene loader,
    // by contrast, is searched for at each click. If it is null, the handlers below still do their
    // menu part.
    auto* auth = Find<Server::Authentication>(menu.GetWorld());
    OnClick(m, "LinkConflict/Panel/SwitchAccount", [c, auth] {
        // The pop-up closes whether or not there is an account service to switch. Cancel closes it
        // too, but leaves the account as it is.
        c->HideLinkConflictScreen();
        if (auth) auth->SwitchToNewCloudAccount();
    });
    // The conflict pop-up opens from this event; no button in the menu leads to it.
    if (auth) auth->onLinkConflict.AddListener(c, &MainMenuUIManager::ShowLinkConflictScreen);
    OnClick(m, "Google/GoogleButton", [c, auth] {
        if (auth) auth->LinkOrUnlinkGoogle();
        // Runs after the link request, and also when there was no service to ask.
        c->DelayCheck();
    });
    // The garage, and the same scene opened at its shop tab.
    OnClick(m, "Buttons/Garage", [c] {
        if (auto* l = Find<SceneLoader>(c->GetWorld())) l->LoadGarageScene();
    });
    OnClick(m, "Buttons/Shop", [c] {
        if (auto* l = Find<SceneLoader>(c->GetWorld())) {
            // The request must come before the load, because it applies to the next garage opened.
            // It is made only once a loader is found, so a click that goes nowhere doesn't send a
            // later visit to the shop tab.
            OpenGarageAtShop();
            l->LoadGarageScene();
        }
    });
}

} // namespace

// Links each slider to a volume channel instead of to the audio itself, so any screen can offer
// the same controls. A slider or a channel that is missing leaves the other one working.
void WireVolumeSliders(UI::Slider* sfx, UI::Slider* music) {
    auto raise = [](UI::Slider* slider, const char* address) {
        if (!slider) return;
        auto channel = Assets::Shared<FloatEventChannel>(address);
        // The listener holds a shared pointer, which keeps the channel alive for as long as the
        // slider can raise it.
        if (channel) slider->onValueChanged.AddListener([channel](float v) { channel->RaiseEvent(v); });
    };
    raise(sfx, kSfxVolumeChannel);
    raise(music, kMusicVolumeChannel);
}

const UI::LayoutPaths& MainMenuLayoutPaths() {
    // Made once and then shared. The tier paths must match, capitals included, what
    // WireLeaderboard puts together from the tier names, so a renamed or added tier needs its
    // indicator, content and row entries changed here.
    static const UI::LayoutPaths table{
        "ui/main_menu",
        {"TapToPlay", "Balances/Coins", "Balances/Gems", "Google/GoogleButton", "Google/GoogleButton/Text",
         "Google/Status", "Buttons/Leaderboard", "Buttons/Settings", "Buttons/Garage", "Buttons/Shop",
         "AgeGate", "AgeGate/Panel", "AgeGate/Panel/Age", "AgeGate/Panel/Confirm", "AgeGate/Panel/AgeSlider",
         "Leaderboard", "Leaderboard/Panel", "Leaderboard/Panel/ResetTime", "Leaderboard/Panel/Tabs",
         "Leaderboard/Panel/Close",
         "Leaderboard/Panel/Tabs/ChampionTab/Indicator", "Leaderboard/Panel/Lists/Champion/Viewport/Content",
         "Leaderboard/Panel/Lists/Champion/Viewport/Content/Row", "Leaderboard/Panel/Tabs/DiamondTab/Indicator",
         "Leaderboard/Panel/Lists/Diamond/Viewport/Content", "Leaderboard/Panel/Lists/Diamond/Viewport/Content/Row",
         "Leaderboard/Panel/Tabs/GoldTab/Indicator", "Leaderboard/Panel/Lists/Gold/Viewport/Content",
         "Leaderboard/Panel/Lists/Gold/Viewport/Content/Row", "Leaderboard/Panel/Tabs/SilverTab/Indicator",
         "Leaderboard/Panel/Lists/Silver/Viewport/Content", "Leaderboard/Panel/Lists/Silver/Viewport/Content/Row",
         "Leaderboard/Panel/Tabs/BronzeTab/Indicator", "Leaderboard/Panel/Lists/Bronze/Viewport/Content",
         "Leaderboard/Panel/Lists/Bronze/Viewport/Content/Row",
         "Settings", "Settings/Panel", "Settings/Panel/SfxSlider", "Settings/Panel/MusicSlider",
         "Settings/Panel/PlayerId", "Settings/Panel/TiltToSteer", "Settings/Panel/Close", "NoInternet",
         "NoInternet/Panel", "NoInternet/Panel/Ok", "NoInternetOverlay", "LinkConflict", "LinkConflict/Panel",
         "LinkConflict/Panel/Cancel", "LinkConflict/Panel/SwitchAccount", "NotEnoughCoin", "NotEnoughCoin/Panel",
         "NotEnoughCoin/Panel/Ok", "PurchaseSuccessful", "PurchaseSuccessful/Panel", "PurchaseSuccessful/Panel/Ok",
         "BlackBG"}};
    return table;
}

void InstallMainMenu(Scene& scene) {
    GameObject* root = UI::LoadLayout(MainMenuLayoutPaths().layout, scene);
    // Without the layout nothing else is created, neither gate nor starter.
    if (!root) return;
    UI::LayoutRef m(*root, MainMenuLayoutPaths());
    // One channel for three listeners: the loading text, the balance update and the starter.
    auto loaded = Assets::Shared<SimpleEventChannel>(kPlayerDataLoadedChannel);
    if (auto* hint = m.Get<UI::Text>("TapToPlay")) {
        auto* loading = hint->gameObject().AddComponent<MenuLoadingText>();
        loading->text = hint;
        // The wording in the layout is kept as the text for when loading is done, so it is changed
        // in the layout and not in code.
        loading->readyText = hint->text;
        loading->playerDataLoadedChannel = loaded;
    }
    auto playerData = Assets::Shared<Server::SaveLoad::PlayerDataSO>(kPlayerDataAddress);

    GameObject* object = GameObject::Create("MainMenuUI", &scene);
    // Unlike the HUD, the menu isn't switched on again in this function; it goes to the starter
    // still inactive.
    object->SetActive(false);
    auto* menu = object->AddComponent<MainMenuUIManager>();
    menu->playerDataSO = playerData;
    const OnlineServices& online = OnlineServices::Of(scene.GetWorld());
    menu->identity = online.Identity();
    menu->coinText = m.Get<UI::Text>("Balances/Coins");
    menu->gemText = m.Get<UI::Text>("Balances/Gems");
    menu->buttonText = m.Get<UI::Text>("Google/GoogleButton/Text");
    menu->statusText = m.Get<UI::Text>("Google/Status");
    menu->tapToPlayRect = m.Get<UI::RectTransform>("TapToPlay");
    menu->connectivityProbeUrl = online.ConnectivityProbeUrl();
    // A record loaded again while the menu is up (a switch of cloud account) changes the balances
    // shown: they count to the new ones. The first load is the one that starts the menu.
    auto* reloaded = object->AddComponent<SimpleEventSubscriber>();
    // The subscriber sits on the menu's inactive object, in keeping with its task of handling
    // later loads and not the first.
    reloaded->simpleEventChannel = loaded;
    reloaded->onEventRaised.AddListener(menu, &MainMenuUIManager::UpdateCurrencyText);
    WireLeaderboard(m, *menu, playerData);
    WireSettings(m, *menu);
    WirePopups(m, *menu);

    // A separate object that isn't switched off, because the gate and the starter have work to do
    // while the menu is still inactive.
    GameObject* gateObject = GameObject::Create("AgeGate", &scene);
    auto* gate = gateObject->AddComponent<AgeGateCheck>();
    gate->playerDataSO = playerData;
    WireAgeGate(m, *gate);

    // Added once the gate has its elements and listeners, so the starter is given a gate that is
    // ready for use.
    auto* starter = gateObject->AddComponent<MainMenuStarter>();
    starter->menu = object;
    starter->ageGate = gate;
    starter->playerDataLoadedChannel = loaded;
}

// Belongs before InstallMainMenu, since the layout's leaderboard rows need their type registered
// when the layout is loaded.
void RegisterMainMenuTypes() {
    OnlineServices::RegisterTypes(); // the leaderboard rows of the menu's layout
    Component::Register<MainMenuUIManager>("MainMenuUIManager");
    Component::Register<AgeGateCheck>("AgeGateCheck");
    Component::Register<Monetization::Advertisement>("Advertisement");
    Component::Register<MainMenuStarter>("MainMenuStarter");
    Component::Register<Monetization::AdvertisementSubscriber>("AdvertisementSubscriber");
}

} // namespace Tolvan::Scenes
