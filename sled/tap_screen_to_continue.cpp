#include "sled/tap_screen_to_continue.h"

#include "core/game_audio.h"
#include "engine/registry.h"
#include "engine/time.h"

namespace game {

SNOWBOUND_REGISTER(TapScreenToContinue) {
    t.Method("Show", &TapScreenToContinue::Show);
    t.Method("Hide", &TapScreenToContinue::Hide);
}

void TapScreenToContinue::Awake() { _countDownImage = GetComponent<engine::ui::Image>(); }

void TapScreenToContinue::Show(float countDownFrom) {
    // A countdown already running (or its pending hide) would end this one early.
    CancelInvoke("Hide");
    StopCountDown();
    Object().SetActive(true);
    _countDownCoroutine = StartRoutine(CountDown(countDownFrom));
}

void TapScreenToContinue::Hide() {
    CancelInvoke("Hide");
    Object().SetActive(false);
    StopCountDown();
}

void TapScreenToContinue::StopCountDown() {
    if (_countDownCoroutine) {
        StopRoutine(_countDownCoroutine);
        _countDownCoroutine = {};
    }
}

engine::Routine TapScreenToContinue::CountDown(float countDownFrom) {
    if (!(countDownFrom >= 0)) {
        // Nothing to count: hidden at once (this runs inside Show, before the routine is listed,
        // so hiding cannot stop it mid-run).
        Hide();
        co_return;
    }
    if (_countDownImage) _countDownImage->SetFillAmount(1);
    float elapsed = 0;
    int ticked = -1;  // one tick a second of the offer, the first as it opens
    for (;;) {
        if (static_cast<int>(elapsed) > ticked) {
            ticked = static_cast<int>(elapsed);
            GameAudio::Play(GameAudio::Cue::Tick);
        }
        if (_countDownImage) _countDownImage->SetFillAmount(countDownFrom > 0 ? 1 - elapsed / countDownFrom : 0);
        elapsed += engine::Time::DeltaTime();
        if (elapsed > countDownFrom) break;
        co_await engine::NextFrame{};
    }
    // The loop's last check would fail at the next frame; the hide comes then, as a delayed
    // call, because hiding from inside this routine would stop it while it runs.
    _countDownCoroutine = {};
    Invoke("Hide", 0);
}

}  // namespace game
