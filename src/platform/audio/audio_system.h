#pragma once
// The sound device and its voices. The device opens on first use: OpenAL Soft on the machine's
// output, or on its null device when there is no output (headless runs and tests set
// ALSOFT_DRIVERS=null themselves); a machine where even that fails runs silent and says so once.
// Once a frame, after the updates, the system advances the playing sources' clocks, hands the
// voices to the most important playing sources, and sends gains, pitches and places to the device.
#include <cstdint>
#include <string>

namespace Tolvan::Platform {

class World;
class AudioSource;

class AudioSystem {
public:
    static constexpr int kDefaultVoices = 32;

    // Joins `world`'s frame loop (once per world). Sources enabled in a world without it install
    // it themselves.
    static void Install(World& world);
    // Opens the device if it is not open yet; false when the game runs silent.
    static bool EnsureDevice();
    static bool HasDevice();
    static const std::string& DeviceName();

    // How many sources of `world` can sound at once (tests lower it); takes effect at the next frame.
    static void SetMaxVoices(World& world, int voices);
    static int MaxVoices(World& world);
    static int VoicesInUse(World& world);

    // One frame of `world`'s audio: the frame loop calls it (benchmarks call it directly).
    static void Update(World& world, float unscaledDt);

    // Used by AudioSource.
    static void Register(AudioSource& s);
    static void Unregister(AudioSource& s);
    static void Started(AudioSource& s);
    static void Stopped(AudioSource& s);
    static void Seeked(AudioSource& s);
};

} // namespace Tolvan::Platform
