/*
 * Runs simulated adverts as a small state machine stepped by Animate. Show only records what is on
 * screen and holds the input; a later Animate sees a close request or, in unattended runs, the end
 * of the countdown, and Close passes the result to the stored callback. A show that cannot start
 * goes to _pending, so its Failed result also comes from Animate. Initialize has to come first:
 * until Animate has seen the delay pass, no placement is ready and Content gives nullptr. The
 * static Advertisement functions forward to the service in g_service.
 */
#include "engine/adverts/advert_service.h"

#include <algorithm>
#include <cmath>

#include "engine/device.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/scene_memory.h"
#include "engine/ui.h"

namespace engine {

namespace {
AdvertService* g_service = nullptr;

const char* ResultName(ShowResult r) {
    switch (r) {
    case ShowResult::Failed: return "Failed";
    case ShowResult::Skipped: return "Skipped";
    case ShowResult::Finished: return "Finished";
    }
    return "?";
}
}  // namespace

AdvertService* AdvertService::Current() { return g_service; }

// Matches exact names; for an unknown one it returns false and leaves `out` untouched.
bool AdvertService::ParseMode(std::string_view name, Mode& out) {
    if (name == "simulated") out = Mode::Simulated;
    else if (name == "off") out = Mode::Off;
    else if (name == "fail") out = Mode::Fail;
    else if (name == "never-ready") out = Mode::NeverReady;
    else return false;
    return true;
}

// Remembers the service that was current so the destructor can put it back, which lets a second
// service live and end within the lifetime of the first.
AdvertService::AdvertService(Runtime& runtime) : _runtime(runtime), _previous(g_service) {
    if (!ParseMode(runtime.Options().advertsMode, _mode)) {
        Log::Warning("Adverts: unknown mode '" + runtime.Options().advertsMode +
                     "' (simulated, off, fail or never-ready); using simulated");
        _mode = Mode::Simulated;
    }
    _contents.push_back(std::make_unique<PlacementContent>(
        std::string(Advertisement::InterstitialPlacement), PlacementContent::Kind::ShowAdvert, false,
        InterstitialLength));
    _contents.push_back(std::make_unique<PlacementContent>(
        std::string(Advertisement::RewardedPlacement), PlacementContent::Kind::ShowAdvert, true,
        RewardedLength));
    _pending.reserve(8);
    _delivering.reserve(8);
    g_service = this;
}

AdvertService::~AdvertService() {
    if (_showing) _runtime.GetInput().SetHeld(false);
    if (g_service == this) g_service = _previous;
}

double AdvertService::Now() const { return _runtime.GetTime().realTime; }

// True for runs where nobody is expected to press the close control; Animate then closes an advert
// itself once its length has passed.
bool AdvertService::AutoFinish() const {
    const RuntimeOptions& o = _runtime.Options();
    return o.headless || o.offscreen || o.autoplay;
}

// A repeated call is ignored together with its game id and test mode. _initializedAt is a
// deadline: called at 10.0 it becomes 10.5, and the first Animate at or after that completes the
// start.
void AdvertService::Initialize(std::string_view gameId, bool testMode) {
    if (_mode == Mode::Off) return;
    if (_initialized || _initializing) return;
    _gameId = gameId;
    _testMode = testMode;
    _initializing = true;
    _initializedAt = Now() + InitializeDelay;
}

bool AdvertService::IsReady(std::string_view placementId) const {
    // An advert on screen makes every placement unready, so two shows cannot overlap.
    if (!_initialized || _showing) return false;
    if (_mode == Mode::NeverReady || _mode == Mode::Off) return false;
    if (!Device::IsNetworkReachable()) return false;
    return std::any_of(_contents.begin(), _contents.end(),
                       [&](const auto& c) { return c->PlacementId() == placementId; });
}

PlacementContent* AdvertService::Content(std::string_view placementId) {
    if (!_initialized) return nullptr;
    for (auto& c : _contents)
        if (c->PlacementId() == placementId) return c.get();
    return nullptr;
}

void AdvertService::Show(PlacementContent& content, ShowFinished finished) {
    // The mode is tested apart from IsReady because in Fail mode a placement does report ready and
    // only the show itself fails.
    const bool canShow = _mode == Mode::Simulated && IsReady(content.PlacementId());
    ScopedSceneMemory sceneMemory;  // the shows' record (for --dump), pending list and log line
    if (!canShow) {
        // The outcome still arrives as the real service's would: later, on the main thread.
        _history.push_back({{"placement", content.PlacementId()}, {"result", "Failed"}});
        if (finished) _pending.push_back({std::move(finished), ShowResult::Failed});
        return;
    }
    _showing = &content;
    content._showing = true;
    _finished = std::move(finished);
    _shownAt = Now();
    _releaseInput = false;
    _runtime.GetInput().SetHeld(true);
    Log::Debug("Adverts: showing " + content.PlacementId());
}

float AdvertService::SecondsLeft() const {
    if (!_showing) return 0;
    // The card can stay up after its time, so the result is clamped at zero. With length 8, shown
    // at 20.0, it gives 4.5 at 23.5.
    return std::max(0.0f, _showing->Length() - static_cast<float>(Now() - _shownAt));
}

// Draw and the hit test in Animate share this box, so what is seen is what can be pressed. At
// 1920x1080 the scale is 1.5, giving size 96, margin 36 and a box from (1788, 948) to (1884,
// 1044), the top right corner.
AdvertService::Box AdvertService::CloseControl() const {
    const float w = static_cast<float>(_runtime.ScreenWidth());
    const float h = static_cast<float>(_runtime.ScreenHeight());
    const float scale = std::min(w / 1280.0f, h / 720.0f);
    const float size = 64 * scale, margin = 24 * scale;
    return {{w - margin - size, h - margin - size}, {w - margin, h - margin}};
}

// Needs an advert on screen. The showing state is cleared before the callback runs, so the
// callback may already start the next advert.
void AdvertService::Close(ShowResult result) {
    PlacementContent* content = _showing;
    content->_showing = false;
    _showing = nullptr;
    _releaseInput = true;
    {
        ScopedSceneMemory sceneMemory;  // the shows' record (for --dump) and the log line
        _history.push_back({{"placement", content->PlacementId()}, {"result", ResultName(result)}});
        Log::Debug(std::string("Adverts: ") + content->PlacementId() +
                   " closed: " + ResultName(result));
    }
    // Moved to a local first, because a Show made inside the callback assigns _finished, which
    // would replace the function while it runs.
    ShowFinished finished = std::move(_finished);
    _finished = nullptr;
    if (finished) finished(result);
}

void AdvertService::Animate() {
    // The card is opaque: while it is on screen nothing under it needs drawing.
    struct Cover {
        AdvertService& service;
        // As a destructor this runs on every return path and after any Close, so the runtime gets
        // the state at the end of the step, including an advert started by a callback.
        ~Cover() { service._runtime.CoverScreen(service._showing && ui::Overlay::Available()); }
    } cover{*this};
    if (_initializing && Now() >= _initializedAt) {
        _initializing = false;
        _initialized = true;
        Log::Debug("Adverts: initialised for game '" + _gameId + "'" + (_testMode ? " (test mode)" : ""));
    }
    // A show that fails during delivery lands in the emptied _pending and waits for the next
    // Animate, so the list being walked never grows.
    if (!_pending.empty()) {
        // Callbacks may ask for another advert: deliver from a second list.
        _delivering.swap(_pending);
        for (Pending& p : _delivering) p.finished(p.result);
        _delivering.clear();
    }
    InputState& in = _runtime.GetInput();
    if (_releaseInput && !_showing) {
        // One frame after the card went: the press that closed it has ended by now.
        in.SetHeld(false);
        _releaseInput = false;
    }
    if (!_showing) return;
    in.SetHeld(true);
    const Box close = CloseControl();
    bool closeAsked = in.ActionDown(Action::Back) ||
                      (in.MouseButtonDown(0) && close.Contains(in.MousePosition()));
    // Only a touch that begins on the control counts; a finger dragged onto it does not close the
    // card.
    for (int i = 0; i < in.TouchCount() && !closeAsked; ++i) {
        const Touch& t = in.GetTouch(i);
        closeAsked = t.phase == TouchPhase::Began && close.Contains(t.position);
    }
    const bool over = Now() - _shownAt >= _showing->Length();
    // The clock decides the result, whether or not the content is rewarded: with length 5, closing
    // at 4.9 seconds gives Skipped and at 5.0 Finished.
    if (closeAsked) Close(over ? ShowResult::Finished : ShowResult::Skipped);
    else if (over && AutoFinish()) Close(ShowResult::Finished);
}

void AdvertService::Dump(nlohmann::json& root) {
    // Indexed by the numeric value of Mode, so the order must match the enum.
    const char* modes[] = {"simulated", "off", "fail", "never-ready"};
    nlohmann::json placements = nlohmann::json::object();
    for (auto& c : _contents)
        placements[c->PlacementId()] = {{"ready", IsReady(c->PlacementId())}, {"showing", c->Showing()}};
    root["adverts"] = {{"mode", modes[static_cast<int>(_mode)]},
                       {"initialized", _initialized},
                       {"gameId", _gameId},
                       {"testMode", _testMode},
                       {"showing", IsShowing()},
                       {"secondsLeft", SecondsLeft()},
                       {"placements", std::move(placements)},
                       {"shows", _history}};
}

// ---- the static service ------------------------------------------------------------------------

void Advertisement::Initialize(std::string_view gameId, bool testMode) {
    if (AdvertService* s = AdvertService::Current()) s->Initialize(gameId, testMode);
}
bool Advertisement::IsInitialized() {
    AdvertService* s = AdvertService::Current();
    return s && s->IsInitialized();
}
bool Advertisement::IsReady(std::string_view placementId) {
    AdvertService* s = AdvertService::Current();
    return s && s->IsReady(placementId);
}
PlacementContent* Advertisement::GetPlacementContent(std::string_view placementId) {
    AdvertService* s = AdvertService::Current();
    return s ? s->Content(placementId) : nullptr;
}
void Advertisement::Show(PlacementContent& content, ShowFinished finished) {
    // With no service there is no Animate to deliver later, so the callback gets Failed before
    // this call returns.
    if (AdvertService* s = AdvertService::Current()) s->Show(content, std::move(finished));
    else if (finished) finished(ShowResult::Failed);
}
void Advertisement::Show(PlacementContent& content) { Show(content, nullptr); }
bool Advertisement::IsShowing() {
    AdvertService* s = AdvertService::Current();
    return s && s->IsShowing();
}

}  // namespace engine

// The service keeps the runtime by reference and uses it even in its destructor, so the runtime
// must outlive it.
SNOWBOUND_BACKEND(Adverts, engine::BackendOrder::Adverts,
                  [](engine::Runtime& r) { return std::make_unique<engine::AdvertService>(r); });
