/*
 * Builds the HUD of a run and ties it to the game in two steps. InstallHud loads the layout, fills
 * the controller with its elements and subscribes the displays to the kart and the counters.
 * WireHudToRun comes second: it needs that controller and links the run's events to the screens,
 * and the controller's end-of-game channel back to the run. RunSummary and PauseInput sit on the
 * controller's own object, which is how the second step finds them. Most links are listeners
 * holding plain pointers, so the linked objects must live as long as the events that call them.
 */
#include "scenes/install/hud.h"

#include "game/ui/in_game/run_summary.h"
#include "game/ui/in_game/speedometer.h"

#include "game/advertisement/advertisement.h"
#include "game/advertisement/advertisement_subscriber.h"
#include "game/coin/coin_counter.h"
#include "platform/log.h"
#include "scenes/install/main_menu.h"
#include "game/level/scene_loader.h"
#include "game/core/score_counter.h"
#include "game/gem/gem_counter.h"
#include "game/movement/kart_controller.h"
#include "game/ui/in_game/nitro_bar_ui_updater.h"
#include "game/ui/custom_button.h"
#include "game/ui/in_game/in_game_ui_controller.h"
#include "platform/game_object.h"
#include "platform/input/input_actions.h"
#include "platform/platform_events.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"

namespace Tolvan::Scenes {

using namespace Platform;
using Menus::CustomButton;
using Menus::InGame::InGameUIController;
using Menus::InGame::PauseInput;

namespace {

// A path that yields no CustomButton is passed over silently, so a button that does nothing may
// simply have a wrong path.
void OnClick(const UI::LayoutRef& layout, const std::string& path, std::function<void()> fn) {
    if (auto* b = layout.Get<CustomButton>(path)) b->onClick.AddListener(std::move(fn));
}

// Called at each click, not once at setup, so the loader need not exist yet when the HUD is built.
// With no loader the click does nothing.
SceneLoader* Loader(World& world) { return world.FindObjectOfType<SceneLoader>(); }

// The persistent scene's ads, also while they wait for the age gate (inactive).
Monetization::Advertisement* FindAds(World& world) { return world.FindObjectOfType<Monetization::Advertisement>(true); }

// The HUD's buttons: boost, pause and resume, home, retry.
void WireHudButtons(const UI::LayoutRef& hud, InGameUIController* c) {
    // Touch players boost with the button as keyboard players do with Space.
    OnClick(hud, "Running/BoostButton", [c] {
        // Press and release come together, so one click is a whole tap and the action isn't left
        // held down.
        InputAction& boost = c->GetSubsystem<InputActions>().Boost();
        boost.Press(InputActions::kFeed);
        boost.Release(InputActions::kFeed);
    });
    OnClick(hud, "Running/PauseButton", [c] { c->PauseGame(); });
    OnClick(hud, "Pause/Resume", [c] { c->ResumeGame(); });
    OnClick(hud, "Pause/Home", [c] {
        if (SceneLoader* l = Loader(c->GetWorld())) l->GoHome();
    });
    OnClick(hud, "End/Retry", [c] {
        if (SceneLoader* l = Loader(c->GetWorld())) l->Retry();
    });
    OnClick(hud, "End/Home", [c] {
        if (SceneLoader* l = Loader(c->GetWorld())) l->GoHome();
    });
}

// The end screen's distance, top speed and new best.
void AddRunSummary(GameObject& object, const UI::LayoutRef& hud, const HudParts& parts) {
    // Added to the controller's object, because WireHudToRun looks for it there with GetComponent.
    auto* summary = object.AddComponent<Menus::InGame::RunSummary>();
    summary->kart = parts.kart;
    summary->score = parts.score;
    summary->playerDataSO = parts.playerData;
    summary->distanceText = hud.Get<UI::Text>("End/RunStats/Distance");
    summary->topSpeedText = hud.Get<UI::Text>("End/RunStats/TopSpeed");
    summary->newBest = hud.Find("End/NewBest");
    // The sparks are the direct children of the new-best element. A child without a RectTransform
    // is left out, and with no such element the list gets nothing.
    if (summary->newBest)
        for (Transform* spark : summary->newBest->transform().Children())
            if (auto* rect = spark->gameObject().GetComponent<UI::RectTransform>()) summary->burstSparks.push_back(rect);
}

} // namespace

const UI::LayoutPaths& HudLayoutPaths() {
    // Built on the first call and shared by every later one, so the returned reference stays valid
    // for layout references made from it. InstallHeadStarts uses this table as well, which is why
    // it holds amount and price paths that nothing here binds.
    static const UI::LayoutPaths table{
        "ui/hud",
        {"HeadStart", "HeadStart/HeadStartNormal", "HeadStart/HeadStartNormal/Amount", "HeadStart/HeadStartNormal/Price",
         "HeadStart/HeadStartNormal/Price/PriceText", "HeadStart/HeadStartSuper", "HeadStart/HeadStartSuper/Amount",
         "HeadStart/HeadStartSuper/Price", "HeadStart/HeadStartSuper/Price/PriceText", "Running", "Running/Coins",
         "Running/Gems", "Running/Score", "Running/HighScore", "Running/NitroBarBack/NitroBar", "Running/BoostButton",
         "Running/Speed", "Running/PauseButton", "End", "End/ScoreGroup", "End/ScoreGroup/Coins", "End/ScoreGroup/Score",
         "End/ScoreGroup/DoubleCoin", "End/RunStats/Distance", "End/RunStats/TopSpeed", "End/NewBest", "End/Retry",
         "End/Home", "Revive", "Revive/RingBack/Ring", "Revive/WatchVideo", "Pause", "Pause/SfxSlider", "Pause/MusicSlider", "Pause/Resume",
         "Pause/Home", "BlackBG"}};
    return table;
}

InGameUIController* InstallHud(Scene& scene, const HudParts& parts) {
    GameObject* root = UI::LoadLayout(HudLayoutPaths().layout, scene);
    // Leaves before the controller is created or any listener is added, so a missing layout leaves
    // nothing half wired.
    if (!root) return nullptr;
    UI::LayoutRef hud(*root, HudLayoutPaths());

    GameObject* object = GameObject::Create("InGameUI", &scene);
    // Off until the end of the function, so the controller, the run summary and the pause input go
    // live together with their fields set. Anything added to this object belongs before the
    // SetActive(true) below.
    object->SetActive(false);
    auto* c = object->AddComponent<InGameUIController>();
    c->canvas = root;
    c->playerDataSO = parts.playerData;
    c->headStartNormalUtilityRectTransform = hud.Get<UI::RectTransform>("HeadStart/HeadStartNormal");
    c->headStartSuperUtilityRectTransform = hud.Get<UI::RectTransform>("HeadStart/HeadStartSuper");
    c->headStartParentUtilityCanvasGroup = hud.Get<UI::CanvasGroup>("HeadStart");
    c->coinCountText = hud.Get<UI::Text>("Running/Coins");
    c->gemCountText = hud.Get<UI::Text>("Running/Gems");
    c->scoreCountText = hud.Get<UI::Text>("Running/Score");
    c->highScoreCountText = hud.Get<UI::Text>("Running/HighScore");
    c->inGameCanvasGroup = hud.Get<UI::CanvasGroup>("Running");
    c->endScreenCanvasGroup = hud.Get<UI::CanvasGroup>("End");
    c->endScreenScoreGroupRect = hud.Get<UI::RectTransform>("End/ScoreGroup");
    c->endScreenScoreGroupCanvasGroup = hud.Get<UI::CanvasGroup>("End/ScoreGroup");
    c->endScreenCoinCountText = hud.Get<UI::Text>("End/ScoreGroup/Coins");
    c->endScreenScoreCountText = hud.Get<UI::Text>("End/ScoreGroup/Score");
    c->endScreenDoubleCoinText = hud.Find("End/ScoreGroup/DoubleCoin");
    c->reviveScreenCanvasGroup = hud.Get<UI::CanvasGroup>("Revive");
    c->reviveScreenFillImage = hud.Get<UI::Image>("Revive/RingBack/Ring");
    c->pauseScreenRectTransform = hud.Get<UI::RectTransform>("Pause");
    c->sfxSlider = hud.Get<UI::Slider>("Pause/SfxSlider");
    c->musicSlider = hud.Get<UI::Slider>("Pause/MusicSlider");
    c->blackBG = hud.Get<UI::Image>("BlackBG");

    // The same helper serves the main menu's settings, so both pairs of sliders raise the same two
    // volume channels. It accepts null sliders.
    WireVolumeSliders(c->sfxSlider, c->musicSlider);

    if (auto* bar = hud.Get<UI::Image>("Running/NitroBarBack/NitroBar")) {
        auto* nitro = bar->gameObject().AddComponent<Movement::NitroBarUIUpdater>();
        nitro->fillImage = bar;
        // Without a kart nothing would feed the bar, so neither the drift listener nor the boost
        // button is set.
        if (parts.kart) {
            parts.kart->whileDrift.AddListener(nitro, &Movement::NitroBarUIUpdater::ChangeFillAmount);
            nitro->boostButton = hud.Get<CustomButton>("Running/BoostButton"); // ready with a full bar
        }
    }
    if (auto* speed = hud.Get<UI::Text>("Running/Speed")) {
        auto* meter = speed->gameObject().AddComponent<Menus::InGame::Speedometer>();
        meter->kart = parts.kart;
        meter->speedText = speed;
    }
    // Each counter is optional; a null one only means that its text gets no updates from here.
    if (parts.coins) parts.coins->onCoinIncrease.AddListener(c, &InGameUIController::UpdateCoinCount);
    if (parts.gems) parts.gems->onGemIncrease.AddListener(c, &InGameUIController::UpdateGemCount);
    if (parts.score) parts.score->onScoreIncrease.AddListener(c, &InGameUIController::UpdateScoreText);

    WireHudButtons(hud, c);
    AddRunSummary(*object, hud, parts);

    // Its "running" test is still unset here; WireHudToRun supplies it once there is a run to ask.
    auto* pause = object->AddComponent<PauseInput>();
    pause->controller = c;
    object->SetActive(true);
    return c;
}

void WireHudToRun(InGameUIController& hud, RunStateMachine& run, PowerUps::Shield::TakeDamage* damage) {
    run.endRunDelay = 0; // the revive screen's countdown ends the run
    InGameUIController* c = &hud;
    run.onRunStarted.AddListener([c] {
        // The canvas comes on first, as the head-start group shown next is one of its elements.
        if (c->canvas) c->canvas->SetActive(true);
        c->ShowHeadStartUtility();
        if (auto* ads = FindAds(c->GetWorld())) ads->DestroyBanner(); // the banner belongs to the menu
    });
    // "Watch a video to revive": the revive joins the video's reward while the revive screen is up.
    if (GameObject* revive = hud.reviveScreenCanvasGroup ? &hud.reviveScreenCanvasGroup->gameObject() : nullptr) {
        auto* subscriber = revive->AddComponent<Monetization::AdvertisementSubscriber>();
        // Revive hangs on the reward subscription, not on the click, so pressing the button alone
        // revives nobody.
        if (damage) subscriber->subscribeToRewardAd.AddListener(damage, &PowerUps::Shield::TakeDamage::Revive);
        if (auto* watch = revive->transform().Find("WatchVideo"))
            if (auto* button = watch->gameObject().GetComponent<CustomButton>())
                button->onClick.AddListener([subscriber] {
                    // The search also finds ads that are switched off, so being found isn't
                    // enough: they must be active and enabled too, or the click ends with a log
                    // line.
                    Monetization::Advertisement* ads = FindAds(subscriber->GetWorld());
                    if (!ads || !ads->IsActiveAndEnabled()) {
                        Log::Info("Rewarded Video is not available");
                        return;
                    }
                    // The subscriber needs its ads object before it subscribes, and it subscribes
                    // before the video is shown, so that the reward finds it listening.
                    subscriber->advertisement = ads;
                    subscriber->Subscribe();
                    ads->ShowRewardedVideo();
                });
    }
    // A crash takes the head-start offer away: nothing boosts the wreck, and the revive screen lies bare.
    run.onDying.AddListener(c, &InGameUIController::HideHeadStartUtility);
    // Dying and dead are separate events: the first removes the head-start offer, the second
    // brings up the revive screen.
    run.onDead.AddListener(c, &InGameUIController::ShowReviveScreen);
    run.onRevived.AddListener(c, &InGameUIController::HideReviveScreen);
    // The one link from the HUD back to the run: when the controller raises this channel, the run
    // is told to end.
    hud.endGameEventChannel.AddListener(&run, &RunStateMachine::EndRun);
    // The revive screen gives way to the end screen.
    run.onRunEnded.AddListener(c, &InGameUIController::HideReviveScreen);
    run.onRunEnded.AddListener(c, &InGameUIController::ShowEndScreen);
    // Found only if it sits on the controller's object, as InstallHud arranges; a HUD without one
    // just shows no summary. It hears both the start and the end of a run.
    if (auto* summary = hud.gameObject().GetComponent<Menus::InGame::RunSummary>()) {
        run.onRunStarted.AddListener(summary, &Menus::InGame::RunSummary::BeginRun);
        run.onRunEnded.AddListener(summary, &Menus::InGame::RunSummary::ShowSummary);
    }
    if (auto* pause = hud.gameObject().GetComponent<PauseInput>()) {
        RunStateMachine* r = &run;
        // Asks for the state at each call instead of storing it, so the answer follows the run
        // through death, revival and end. The run must outlive the pause input.
        pause->running = [r] { return r->State() == RunState::Running; };
    }
}

} // namespace Tolvan::Scenes
