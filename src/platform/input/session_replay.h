#pragma once
// The replay of the session under way (a world subsystem), for whoever sends it with a score.
#include <string>

#include "platform/input/replay_recorder.h"

namespace Tolvan::Platform {

class SessionReplay {
public:
    // The recorder of the session; null while none records (tests that build a world by hand).
    ReplayRecorder* recorder = nullptr;
    // The stored bytes of what is recorded so far; empty when nothing records.
    std::string Bytes() const { return recorder ? EncodeReplay(recorder->Recorded()) : std::string(); }
};

} // namespace Tolvan::Platform
