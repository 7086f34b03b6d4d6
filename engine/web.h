// What the browser build's platform adds: the page's frame loop, its persistent storage and
// its tabs. Only the engine's backends use it; the game sees none of it.
#pragma once

#include <string>

namespace engine::web {

#ifdef __EMSCRIPTEN__
// Runs `frame(context)` at each of the page's frames until StopFrames; returns at once.
void StartFrames(void (*frame)(void*), void* context);
// Stops the frames and tells the page the launch ended with `exitCode` (see web/page.js).
void StopFrames(int exitCode);
// Tells the page the launch ended with `exitCode`, for a launch that ends before its frames.
void TellPageEnded(int exitCode);

// The folder mounted on the browser's persistent storage (IndexedDB): the default data folder.
std::string PersistentFolder();
// Copies what changed in the persistent folder to the browser's storage (asynchronously; the
// page reports a failure on the console once).
void SyncStorage();

// Opens the link in a new tab; false when the browser refused (a pop-up blocker).
bool OpenInNewTab(const std::string& url);
// Whether the browser believes it is online.
bool Online();
// Tells the page the first frame is drawn (Module.firstFrameAt: ms since the navigation began).
void MarkFirstFrame();
#endif

}  // namespace engine::web
