#pragma once
// What the game does with the player's progress when it closes (window closed, the frame or second
// limit reached, SIGINT or SIGTERM): the run in progress ends as a run ends, the record is saved,
// and the queued and in-flight saves are given a bounded time to answer. Progress that did not reach
// the service is named in the log; it is in the device's copy of the record.
#include <chrono>

#include "platform/world.h"

namespace Tolvan::App {

inline constexpr std::chrono::milliseconds kExitSaveWait{5000};

// Returns true when every save has answered within `wait`.
bool KeepProgressAtExit(Platform::World& world, std::chrono::milliseconds wait = kExitSaveWait);

} // namespace Tolvan::App
