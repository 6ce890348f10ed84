#pragma once
// The ears of the scene, on the camera: sounds are placed relative to the most recently enabled
// listener. The listener's pause holds every source that does not ignore it, and its volume
// scales every source that does not ignore it. Each world has its own listeners, pause and volume.
#include <vector>

#include "platform/component.h"

namespace Tolvan::Platform {

class AudioListener;

// A world's listeners, pause and volume (`world.Get<AudioListeners>()`).
struct AudioListeners {
    bool pause = false;
    float volume = 1;
    std::vector<AudioListener*> enabled; // the most recent last
};

class AudioListener : public Component {
public:
    static void SetPause(World& world, bool paused);
    static bool Pause(const World& world);
    static void SetVolume(World& world, float v);
    static float Volume(const World& world);
    // The listener sounds are heard through in `world`, or null.
    static AudioListener* Active(const World& world);

    void OnEnable() override;
    void OnDisable() override;
    ~AudioListener() override { OnDisable(); }

private:
    bool listed_ = false;
};

} // namespace Tolvan::Platform
