#pragma once
// The ears of the scene, on the camera: sounds are placed relative to the most recently enabled
// listener. The listener's pause holds every source that does not ignore it, and its volume
// scales every source that does not ignore it.
#include "platform/component.h"

namespace Tolvan::Platform {

class AudioListener : public Component {
public:
    static void SetPause(bool paused) { pause_ = paused; }
    static bool Pause() { return pause_; }
    static void SetVolume(float v) { volume_ = v < 0 ? 0 : v; }
    static float Volume() { return volume_; }
    // The listener sounds are heard through, or null.
    static AudioListener* Active();

    void OnEnable() override;
    void OnDisable() override;
    ~AudioListener() override { OnDisable(); }

private:
    static inline bool pause_ = false;
    static inline float volume_ = 1;
    bool listed_ = false;
};

} // namespace Tolvan::Platform
