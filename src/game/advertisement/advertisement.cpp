/*
 * Connects the game to the ad-mediation SDK: enabling sends the child flags and adds listeners to
 * the SDK's events, while Start checks the integration and initialises the SDK. Each of those
 * listeners leaves a function in `_unsubscribe` that removes it again, and disabling runs them.
 * The granted reward is the one SDK event passed on to the game, through `RewardedVideoCallback`;
 * the others are only logged.
 */
#include "game/advertisement/advertisement.h"

#include <algorithm>

#include "platform/ads/ad_mediation.h"
#include "platform/log.h"
#include "platform/platform_events.h"

namespace Tolvan::Monetization {

using namespace Platform;
using Ads::AdInfo;
using Ads::AdMediation;

namespace {

// Adds a listener to one of the SDK's events; the answer takes it off again while that SDK is in use.
template <class... A, class F>
std::function<void()> Listen(World& world, Hook<A...>& hook, F fn) {
    const uint64_t id = hook.AddListener(std::function<void(A...)>(std::move(fn)));
    AdMediation* sdk = AdMediation::Peek(world);
    // `hook` is a reference into the SDK that was current at subscription. If the world now has
    // another SDK or none, that hook may be gone, so the remover leaves it untouched.
    return [&world, &hook, id, sdk] {
        if (AdMediation::Peek(world) == sdk) hook.RemoveListener(id);
    };
}

} // namespace

void Advertisement::OnEnable() {
    // The SDK treats a child's data differently; 13 counts as a child.
    const int age = playerDataSO ? playerDataSO->playerData.age : 0;
    // Without a record the age is 0, so the player is treated as a child; 14 is the first age that
    // is not.
    const bool child = age <= 13;
    Log::Info(child ? "Age gate passed, this is a child" : "Age gate passed, this is not a child");
    const std::string value = child ? "true" : "false";
    AdMediation& sdk = AdMediation::Get(GetWorld());
    sdk.SetMetaData("is_deviceid_optout", value);
    sdk.SetMetaData("is_child_directed", value);
    sdk.SetMetaData("Google_Family_Self_Certified_SDKS", value);
    Subscribe();
    // The lambda holds `this`; the id kept here is what lets OnDisable take it off again.
    _pauseListener = PlatformEvents::OnApplicationPause().AddListener(
        [this](bool paused) { AdMediation::Get(GetWorld()).OnApplicationPause(paused); });
}

void Advertisement::OnDisable() {
    Unsubscribe();
    PlatformEvents::OnApplicationPause().RemoveListener(_pauseListener);
    _pauseListener = 0;
}

void Advertisement::Start() {
    AdMediation& sdk = AdMediation::Get(GetWorld());
    sdk.ValidateIntegration();
    sdk.Init(appKey, {Ads::AdUnit::RewardedVideo, Ads::AdUnit::Banner});
}

void Advertisement::ShowRewardedVideo() {
    AdMediation& sdk = AdMediation::Get(GetWorld());
    // Availability is asked at the moment of the request: with no video ready the request ends in
    // a log line and is not queued.
    if (sdk.IsRewardedVideoAvailable())
        sdk.ShowRewardedVideo();
    else
        Log::Info("Rewarded Video is not available");
}

void Advertisement::LoadBanner() { AdMediation::Get(GetWorld()).LoadBanner(Ads::BannerSize::Banner, Ads::BannerPosition::Bottom); }

void Advertisement::DestroyBanner() { AdMediation::Get(GetWorld()).DestroyBanner(); }

void Advertisement::Subscribe() {
    // Clearing first keeps a second call from doubling the listeners, which would log each event
    // twice and raise the reward callbacks twice.
    Unsubscribe();
    World& world = GetWorld();
    AdMediation& sdk = AdMediation::Get(world);
    auto& u = _unsubscribe;
    // Covers the events that carry only an AdInfo. The name is copied into the listener, which
    // outlives this call.
    auto info = [&u, &world](Hook<const AdInfo&>& hook, std::string name) {
        u.push_back(Listen(world, hook, [name](const AdInfo& ad) { Log::Infof("Ads: {}: {}", name, ad.ToString()); }));
    };
    u.push_back(Listen(world, sdk.onInitCompleted, [] { Log::Info("Ads: SDK initialization completed"); }));
    info(sdk.onRewardedVideoOpened, "rewarded video opened");
    info(sdk.onRewardedVideoClosed, "rewarded video closed");
    info(sdk.onRewardedVideoAvailable, "rewarded video available");
    u.push_back(Listen(world, sdk.onRewardedVideoUnavailable, [] { Log::Info("Ads: rewarded video unavailable"); }));
    u.push_back(Listen(world, sdk.onRewardedVideoShowFailed, [](const std::string& error, const AdInfo& ad) {
        Log::Infof("Ads: rewarded video show failed: {}; {}", error, ad.ToString());
    }));
    u.push_back(Listen(world, sdk.onRewardedVideoRewarded, [this](const AdInfo& ad) {
        Log::Infof("Ads: rewarded video rewarded: placement {}; {}", ad.placement, ad.ToString());
        // A copy: a callback may subscribe or leave while the reward is handed out.
        const std::vector<Hook<>*> callbacks = RewardedVideoCallback;
        // Each hook is looked up again in the live list before its call. If the first hook's
        // callback removes the second, the second is skipped; one added meanwhile waits for the
        // next reward.
        for (Hook<>* hook : callbacks)
            if (std::find(RewardedVideoCallback.begin(), RewardedVideoCallback.end(), hook) != RewardedVideoCallback.end())
                hook->Invoke();
    }));
    info(sdk.onRewardedVideoClicked, "rewarded video clicked");
    info(sdk.onBannerLoaded, "banner loaded");
    u.push_back(Listen(world, sdk.onBannerLoadFailed, [](const std::string& error) { Log::Infof("Ads: banner load failed: {}", error); }));
    info(sdk.onBannerClicked, "banner clicked");
    info(sdk.onBannerScreenPresented, "banner screen presented");
    info(sdk.onBannerScreenDismissed, "banner screen dismissed");
    info(sdk.onBannerLeftApplication, "banner left application");
    u.push_back(Listen(world, sdk.onImpressionDataReady, [](const std::string& text, const std::string& all) {
        Log::Infof("Ads: impression data: {}", text);
        Log::Infof("Ads: impression data, all: {}", all);
    }));
}

void Advertisement::Unsubscribe() {
    for (auto& off : _unsubscribe) off();
    // Emptied so that the next call, such as the one at the top of Subscribe, does not run the
    // same removers twice.
    _unsubscribe.clear();
}

} // namespace Tolvan::Monetization
