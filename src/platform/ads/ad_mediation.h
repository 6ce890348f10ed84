#pragma once
// The ad-mediation SDK as the game sees it: metadata, start, pause state, rewarded videos and a
// bottom banner, and the events it raises. Events run on the main thread. The rewarded event comes
// only once the player has earned the reward, and once per video.
//     AdMediation& ads = AdMediation::Get();
//     ads.SetMetaData("is_child_directed", "false");
//     ads.Init(appKey, {AdUnit::RewardedVideo, AdUnit::Banner});
//     if (ads.IsRewardedVideoAvailable()) ads.ShowRewardedVideo();
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/hook.h"
#include "platform/ui/ui_layout.h"

namespace Tolvan::Platform {
class GameObject;
class World;
}

namespace Tolvan::Platform::Ads {

enum class AdUnit { RewardedVideo, Banner };
enum class BannerSize { Banner }; // the standard 320x50 banner
enum class BannerPosition { Top, Bottom };

// What an event carries, as text for the log.
struct AdInfo {
    std::string adNetwork, adUnit, placement;
    std::string ToString() const;
};

class AdMediation {
public:
    virtual ~AdMediation() = default;

    // The SDK `world` uses: the stand-in unless one was set.
    static AdMediation& Get(World& world);
    // The SDK `world` uses, or null when none was made yet (nothing is created).
    static AdMediation* Peek(const World& world);
    // Replaces `world`'s SDK (tests, another platform); null puts back a fresh stand-in.
    static void Set(World& world, std::unique_ptr<AdMediation> sdk);

    // Writes the integration diagnostic to the log.
    virtual void ValidateIntegration() = 0;
    virtual void SetMetaData(const std::string& key, const std::string& value) = 0;
    virtual void Init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;
    virtual void OnApplicationPause(bool paused) = 0;
    virtual bool IsRewardedVideoAvailable() const = 0;
    virtual void ShowRewardedVideo() = 0;
    virtual void LoadBanner(BannerSize size, BannerPosition position) = 0;
    virtual void DestroyBanner() = 0;

    // The world whose screen the ads cover and whose clock stands still under a video.
    void ShowIn(World& world);
    World* ShownWorld() const;

    // The metadata set so far (key -> "true"/"false").
    const std::map<std::string, std::string>& MetaData() const { return _metaData; }
    bool Initialized() const { return _initialized; }
    const std::string& AppKey() const { return _appKey; }

    Hook<> onInitCompleted;
    Hook<const AdInfo&> onRewardedVideoOpened, onRewardedVideoClosed, onRewardedVideoAvailable;
    Hook<> onRewardedVideoUnavailable;
    Hook<const std::string&, const AdInfo&> onRewardedVideoShowFailed; // error, ad
    Hook<const AdInfo&> onRewardedVideoRewarded, onRewardedVideoClicked; // placement and ad
    Hook<const AdInfo&> onBannerLoaded, onBannerClicked, onBannerScreenPresented, onBannerScreenDismissed,
        onBannerLeftApplication;
    Hook<const std::string&> onBannerLoadFailed;
    Hook<const std::string&, const std::string&> onImpressionDataReady; // text, all data

protected:
    std::map<std::string, std::string> _metaData;
    World* _world = nullptr;
    std::weak_ptr<const void> _worldLife;
    bool _initialized = false;
    std::string _appKey;
};

// A stand-in network that serves house ads: a rewarded video is a full-screen panel (layout
// "ui/ad_rewarded_video") with a countdown and a close control, during which the game stands still
// (time scale 0) as it would behind a real ad; closing early grants nothing, watching to the end
// raises the rewarded event once. The banner is a house banner at the bottom (layout "ui/ad_banner").
class StandInAdNetwork : public AdMediation {
public:
    float videoSeconds = 3.0f; // real seconds a video lasts

    void ValidateIntegration() override;
    void SetMetaData(const std::string& key, const std::string& value) override;
    void Init(const std::string& appKey, const std::vector<AdUnit>& units) override;
    void OnApplicationPause(bool paused) override;
    bool IsRewardedVideoAvailable() const override;
    void ShowRewardedVideo() override;
    void LoadBanner(BannerSize size, BannerPosition position) override;
    void DestroyBanner() override;

    // Every element of "ui/ad_rewarded_video" that the video panel binds.
    static const UI::LayoutPaths& RewardedVideoLayoutPaths();

    bool VideoShowing() const { return _videoShowing; }
    bool BannerShowing() const;
    bool Paused() const { return _paused; }

    // Called by the video panel.
    void VideoEnded(bool watchedToTheEnd);

private:
    bool _rewardedUnit = false, _bannerUnit = false;
    bool _videoShowing = false, _paused = false;
    float _timeScaleBefore = 1;
    GameObject* _banner = nullptr;
    std::weak_ptr<const void> _bannerLife; // expires when the banner's scene unloads
};

} // namespace Tolvan::Platform::Ads
