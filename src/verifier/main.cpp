// tolvan-verify: replays a recorded session headless and prints what it reached, as one JSON line.
//   tolvan-verify --build-id           the build id replays of this build carry
//   tolvan-verify FILE|-               {"ok":true,"build":...,"seed":N,"score":S,"distance":D,"coins":C,"frames":F}
//                                      or {"ok":false,"reason":"..."} with exit code 1
// Offline, without window or sound; its CPU time and memory are bounded by its own limits.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/resource.h>

#include "platform/replay/replay.h"
#include "app/replay_verifier.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer reserves terabytes of address space for its shadow: a build with it bounds the
// CPU time only.
constexpr bool kCanLimitAddressSpace = false;
#else
constexpr bool kCanLimitAddressSpace = true;
#endif

void Limit(int resource, rlim_t value) {
    rlimit l{value, value};
    if (setrlimit(resource, &l) != 0) std::perror("setrlimit");
}

int Refuse(const std::string& reason) {
    Tolvan::App::VerifyOutcome o;
    o.reason = reason;
    std::printf("%s\n", o.JsonLine().c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Replays a Tolvan Rider replay headless and prints what it reached"};
    bool buildId = false;
    std::string file;
    uint64_t maxFrames = Tolvan::Platform::Replay::kMostFrames;
    unsigned cpuSeconds = 60, memoryMb = 2048;
    size_t maxBytes = 8u << 20;
    app.add_flag("--build-id", buildId, "Print this build's id and exit");
    app.add_option("file", file, "The replay file, or - for standard input");
    app.add_option("--max-frames", maxFrames, "Refuse a replay of more frames")->capture_default_str();
    app.add_option("--max-bytes", maxBytes, "Refuse a replay of more bytes")->capture_default_str();
    app.add_option("--cpu-seconds", cpuSeconds, "CPU time limit of this process")->check(CLI::PositiveNumber)->capture_default_str();
    app.add_option("--memory-mb", memoryMb, "Address space limit of this process")->check(CLI::PositiveNumber)->capture_default_str();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    if (buildId) {
        std::printf("%s\n", Tolvan::Platform::ThisBuildId());
        return 0;
    }
    if (file.empty()) return Refuse("no replay given");
    Limit(RLIMIT_CPU, cpuSeconds);
    if (kCanLimitAddressSpace) Limit(RLIMIT_AS, static_cast<rlim_t>(memoryMb) << 20);
    // Read one byte more than allowed, to tell an oversized replay without reading all of it.
    std::string bytes;
    {
        std::ifstream fileIn;
        std::istream* in = &std::cin;
        if (file != "-") {
            fileIn.open(file, std::ios::binary);
            if (!fileIn) return Refuse("the file cannot be read");
            in = &fileIn;
        }
        bytes.resize(maxBytes + 1);
        in->read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<size_t>(in->gcount()));
    }
    if (bytes.size() > maxBytes) return Refuse("too large");
    Tolvan::App::VerifyLimits limits;
    limits.maxFrames = maxFrames;
    limits.maxBytes = maxBytes;
    const auto outcome = Tolvan::App::VerifyReplay(bytes, limits);
    std::printf("%s\n", outcome.JsonLine().c_str());
    return outcome.ok ? 0 : 1;
}
