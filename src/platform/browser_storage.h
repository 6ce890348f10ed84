#pragma once
// The device's files (the record's copy, the preferences, the session) in a browser live in memory
// and are kept in the browser's persistent storage (IndexedDB). On the desktop both are the disk and
// these do nothing.
#include <functional>
#include <string>

namespace Tolvan::Platform::BrowserStorage {

// Mounts the persistent storage at `folder` and reads what it holds into memory; `ready` runs once
// that is done (at once on the desktop).
void Mount(const std::string& folder, std::function<void()> ready);
// Writes the files in memory through to the persistent storage; a call while a write is under way is
// done after it, so the newest files always land.
void Persist();
// Writes done so far (0 on the desktop); for tests of the page.
int PersistsDone();

} // namespace Tolvan::Platform::BrowserStorage
