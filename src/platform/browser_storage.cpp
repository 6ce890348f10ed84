/*
 * In a browser build, starts asynchronous copies between memory and IndexedDB, whose JavaScript
 * callbacks return through two exported C functions; other builds run the ready callback at once
 * and persist nothing.
 */
#include "platform/browser_storage.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "platform/log.h"
#endif

namespace Tolvan::Platform::BrowserStorage {

#ifdef __EMSCRIPTEN__

namespace {
std::function<void()>* g_ready = nullptr; // only the main thread runs in the browser
int g_persists = 0;
} // namespace

// The ready callback runs after a failed read too, so its caller is not left waiting.
extern "C" EMSCRIPTEN_KEEPALIVE void tolvan_storage_mounted(int ok) {
    if (!ok) Log::Warning("The browser's storage could not be read: progress is kept only until the page closes");
    if (g_ready) {
        // Moved out and cleared before the call, so a callback that mounts again can set a new
        // g_ready.
        auto ready = std::move(*g_ready);
        delete g_ready;
        g_ready = nullptr;
        if (ready) ready();
    }
}

extern "C" EMSCRIPTEN_KEEPALIVE void tolvan_storage_persisted(int ok) {
    if (ok) ++g_persists;
    else Log::Warning("The browser's storage could not be written");
}

// If mounting throws, ready runs before this returns; otherwise it runs when the sync completes.
void Mount(const std::string& folder, std::function<void()> ready) {
    g_ready = new std::function<void()>(std::move(ready));
    // clang-format off
    EM_ASM({
        const dir = UTF8ToString($0);
        let ok = 1;
        try {
            FS.mkdirTree(dir);
            FS.mount(IDBFS, {}, dir);
        } catch (e) { ok = 0; }
        if (!ok) { _tolvan_storage_mounted(0); return; }
        FS.syncfs(true, function(err) { _tolvan_storage_mounted(err ? 0 : 1); });
    }, folder.c_str());
    // clang-format on
}

void Persist() {
    // clang-format off
    EM_ASM({
        const s = Module.tolvanStorage || (Module.tolvanStorage = {busy: false, again: false});
        if (s.busy) { s.again = true; return; }
        const run = function() {
            s.busy = true;
            // Cleared before the sync, so only calls made during it ask for another: three calls
            // in a row make two syncs, the second covering both later calls.
            s.again = false;
            FS.syncfs(false, function(err) {
                s.busy = false;
                _tolvan_storage_persisted(err ? 0 : 1);
                if (s.again) run();
            });
        };
        run();
    });
    // clang-format on
}

int PersistsDone() { return g_persists; }

#else

void Mount(const std::string&, std::function<void()> ready) {
    if (ready) ready();
}
void Persist() {}
int PersistsDone() { return 0; }

#endif

} // namespace Tolvan::Platform::BrowserStorage
