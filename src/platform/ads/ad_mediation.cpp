#include "platform/ads/ad_mediation.h"

#include <cmath>

#include "platform/component.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/world.h"
#include "platform/time.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_layout.h"
#include "platform/world.h"

namespace Tolvan::Platform::Ads {

namespace {

// A world's SDK.
struct InUse {
    // Null until the first Get, and again after Set is given null; Peek then returns null as well.
    std::unique_ptr<AdMediation> sdk;
};

const AdInfo kHouseVideo{"house", "rewarded_video", "DefaultRewardedVideo"};
const AdInfo kHouseBanner{"house", "banner", "DefaultBanner"};

// The stand-in's video: counts down in real time and reports how it ended, once. Unloading its
// scene closes it early.
class StandInVideoPanel : public Component {
public:
    StandInAdNetwork* network = nullptr;
    UI::Text* countdown = nullptr;
    float remaining = 3;

    void Update() override {
        // Unscaled time is needed here: the time scale is 0 while the video shows, so the scaled
        // delta would never bring the countdown to its end.
        remaining -= Clock().UnscaledDeltaTime();
        // Rounding up keeps "1" on screen until the time is really over: 2.4 seconds left reads
        // "3", 0.2 reads "1".
        if (countdown) countdown->text = remaining > 0 ? std::to_string(static_cast<int>(std::ceil(remaining))) : "0";
        if (remaining <= 0) End(true);
    }
    void Close() { End(false); }
    // After End this does nothing, as the result is already reported. It matters when the panel
    // goes away without End: the game would otherwise stay frozen.
    void OnDestroy() override { Report(false); }

private:
    void End(bool watched) {
        Report(watched);
        Destroy(&gameObject());
    }
    void Report(bool watched) {
        if (_reported || !network) return;
        // Set before the call, because a listener reached through VideoEnded may destroy the
        // panel, and OnDestroy would then report a second time.
        _reported = true;
        network->VideoEnded(watched);
    }
    bool _reported = false;
};

GameObject* BuildLayout(World* world, const std::string& address) {
    Scene* scene = world ? world->ActiveScene() : nullptr;
    return scene ? UI::LoadLayout(address, *scene) : nullptr;
}

} // namespace

std::string AdInfo::ToString() const {
    return "adNetwork: " + adNetwork + ", adUnit: " + adUnit + ", placement: " + placement;
}

AdMediation& AdMediation::Get(World& world) {
    auto& sdk = world.Get<InUse>().sdk;
    if (!sdk) {
        sdk = std::make_unique<StandInAdNetwork>();
        // Without this the SDK has no world to build layouts in, and each video or banner request
        // would end in its failure event.
        sdk->ShowIn(world);
    }
    return *sdk;
}

AdMediation* AdMediation::Peek(const World& world) {
    const InUse* in = world.TryGetSubsystem<InUse>();
    return in ? in->sdk.get() : nullptr;
}

void AdMediation::Set(World& world, std::unique_ptr<AdMediation> sdk) {
    if (sdk) sdk->ShowIn(world);
    world.Get<InUse>().sdk = std::move(sdk);
}

void AdMediation::ShowIn(World& world) {
    _world = &world;
    _worldLife = world.LifeToken();
}

// The raw pointer alone can't tell that the world is gone, so the life token decides and callers
// get null instead of a dangling pointer.
World* AdMediation::ShownWorld() const { return _worldLife.expired() ? nullptr : _world; }

void StandInAdNetwork::ValidateIntegration() {
    Log::Info("Ad mediation: integration check: stand-in network, house ads only, no adapters needed");
}

void StandInAdNetwork::SetMetaData(const std::string& key, const std::string& value) { _metaData[key] = value; }

void StandInAdNetwork::Init(const std::string& appKey, const std::vector<AdUnit>& units) {
    _appKey = appKey;
    for (AdUnit u : units) {
        if (u == AdUnit::RewardedVideo) _rewardedUnit = true;
        if (u == AdUnit::Banner) _bannerUnit = true;
    }
    // Set before the events so that a listener of onInitCompleted can already show a video or load
    // a banner. Units add up over repeated calls; none is switched off.
    _initialized = true;
    onInitCompleted.Invoke();
    if (_rewardedUnit) onRewardedVideoAvailable.Invoke(kHouseVideo);
}

void StandInAdNetwork::OnApplicationPause(bool paused) { _paused = paused; }

bool StandInAdNetwork::IsRewardedVideoAvailable() const { return _initialized && _rewardedUnit && !_videoShowing; }

const UI::LayoutPaths& StandInAdNetwork::RewardedVideoLayoutPaths() {
    static const UI::LayoutPaths table{"ui/ad_rewarded_video", {"Panel/Countdown", "Panel/Close"}};
    return table;
}

void StandInAdNetwork::ShowRewardedVideo() {
    if (!IsRewardedVideoAvailable()) {
        onRewardedVideoShowFailed.Invoke("no rewarded video is available", kHouseVideo);
        return;
    }
    GameObject* root = BuildLayout(ShownWorld(), RewardedVideoLayoutPaths().layout);
    if (!root) {
        onRewardedVideoShowFailed.Invoke("the video could not be shown", kHouseVideo);
        return;
    }
    UI::LayoutRef layout(*root, RewardedVideoLayoutPaths());
    auto* panel = root->AddComponent<StandInVideoPanel>();
    panel->network = this;
    panel->remaining = videoSeconds;
    panel->countdown = layout.Get<UI::Text>("Panel/Countdown");
    if (auto* close = layout.Get<UI::Button>("Panel/Close")) close->onClick.AddListener(panel, &StandInVideoPanel::Close);
    _videoShowing = true;
    // The ad covers the game, which stands still behind it.
    Time& clock = root->GetWorld().Get<Time>();
    // The scale is saved, not assumed to be 1: a game running at 0.5 when the video opens returns
    // to 0.5 when it ends.
    _timeScaleBefore = clock.TimeScale();
    clock.SetTimeScale(0);
    onRewardedVideoOpened.Invoke(kHouseVideo);
}

void StandInAdNetwork::VideoEnded(bool watchedToTheEnd) {
    if (!_videoShowing) return;
    // The flag and the clock are put back before any event, so listeners see the game as it was
    // before the video. The reward comes before the close, and a close without a reward means the
    // video was cut short.
    _videoShowing = false;
    if (World* world = ShownWorld()) world->Get<Time>().SetTimeScale(_timeScaleBefore);
    if (watchedToTheEnd) onRewardedVideoRewarded.Invoke(kHouseVideo);
    onRewardedVideoClosed.Invoke(kHouseVideo);
    if (_rewardedUnit) onRewardedVideoAvailable.Invoke(kHouseVideo);
}

bool StandInAdNetwork::BannerShowing() const { return _banner && Alive(_bannerLife); }

void StandInAdNetwork::LoadBanner(BannerSize, BannerPosition position) {
    if (!_initialized || !_bannerUnit) {
        onBannerLoadFailed.Invoke("the banner unit was not started");
        return;
    }
    // The old banner goes before the new one is built, so a layout that fails to load leaves no
    // banner at all.
    DestroyBanner();
    GameObject* root = BuildLayout(ShownWorld(), "ui/ad_banner");
    if (!root) {
        onBannerLoadFailed.Invoke("no banner to show");
        return;
    }
    if (position != BannerPosition::Bottom) Log::Warning("Ad mediation: the house banner shows at the bottom only");
    _banner = root;
    _bannerLife = root->LifeToken();
    onBannerLoaded.Invoke(kHouseBanner);
    onImpressionDataReady.Invoke("impression: " + kHouseBanner.ToString(),
                                 "{\"adNetwork\":\"house\",\"adUnit\":\"banner\",\"revenue\":0}");
}

void StandInAdNetwork::DestroyBanner() {
    // A banner that went away with its scene must not be destroyed again; clearing both fields
    // makes a repeated call harmless.
    if (BannerShowing()) Destroy(_banner);
    _banner = nullptr;
    _bannerLife.reset();
}

} // namespace Tolvan::Platform::Ads
