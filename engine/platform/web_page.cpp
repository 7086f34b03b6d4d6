// The browser build's side of engine/web.h: the page's frame callback, IDBFS syncs, new tabs.
// The page's own part is web/page.js (it mounts the storage before main and does the syncs).
#ifdef __EMSCRIPTEN__

#include <emscripten.h>

#include "engine/web.h"

namespace {

EM_JS(void, PageEnded, (int code), {
    if (Module.snowboundEnded) Module.snowboundEnded(code);
});

EM_JS(void, PageSync, (), {
    if (Module.snowboundSync) Module.snowboundSync();
});

// With noopener the browser hands back no window even when the tab opened: only a thrown
// refusal says otherwise.
EM_JS(int, PageOpenTab, (const char* url), {
    try {
        window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(int, PageOnline, (), {
    return (typeof navigator === "undefined" || navigator.onLine !== false) ? 1 : 0;
});

EM_JS(void, PageFirstFrame, (), {
    Module.firstFrameAt = performance.now();
});

}  // namespace

namespace engine::web {

void StartFrames(void (*frame)(void*), void* context) {
    // 0 frames per second: the browser's animation frames. No simulated infinite loop: main
    // returns, and the runtime stays up because nothing exits it.
    emscripten_set_main_loop_arg(frame, context, 0, 0);
}

void StopFrames(int exitCode) {
    emscripten_cancel_main_loop();
    PageEnded(exitCode);
}

void TellPageEnded(int exitCode) { PageEnded(exitCode); }

std::string PersistentFolder() { return "/persistent/snowbound"; }

void SyncStorage() { PageSync(); }

bool OpenInNewTab(const std::string& url) { return PageOpenTab(url.c_str()) != 0; }

bool Online() { return PageOnline() != 0; }

void MarkFirstFrame() { PageFirstFrame(); }

}  // namespace engine::web

#endif
