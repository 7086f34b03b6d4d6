#include "sled/ui_sled.h"

#include "engine/registry.h"
#include "engine/text.h"
#include "sled/sled_title.h"
#include "sled/tap_screen_to_continue.h"

namespace game {

SNOWBOUND_REGISTER(UISled) {
    SNOWBOUND_FIELD(_tapScreenToShowAdvert, engine::Required);
    SNOWBOUND_FIELD(_tapScreenToStart, engine::Required);
    SNOWBOUND_FIELD(_score, engine::Required);
    SNOWBOUND_FIELD(_tapScreenToContinue, engine::Required);
    SNOWBOUND_FIELD(_title, engine::Required);
    t.Method("ShowTapScreenToShowAdvert", &UISled::ShowTapScreenToShowAdvert);
    t.Method("HideTapScreenToContinue", &UISled::HideTapScreenToContinue);
    t.Method("SetPresentsCollected", &UISled::SetPresentsCollected);
    t.Method("StartFadeOutTitle", &UISled::StartFadeOutTitle);
}

// An inactive parent makes this false even after SetShowTapScreenToStart(true).
bool UISled::ShowTapScreenToStart() const { return _tapScreenToStart->Object().ActiveInHierarchy(); }

void UISled::SetShowTapScreenToStart(bool show) { _tapScreenToStart->Object().SetActive(show); }

void UISled::ShowTapScreenToShowAdvert(float timer) {
    // A tap during the offer's opening already swapped this prompt for the tap-to-start one:
    // showing it now would put both prompts (and the prompt's countdown) on screen.
    if (ShowTapScreenToStart()) return;
    _tapScreenToShowAdvert->Object().SetActive(true);
    _tapScreenToContinue->Show(timer);
}

void UISled::HideTapScreenToContinue() {
    _tapScreenToShowAdvert->Object().SetActive(false);
    _tapScreenToContinue->Hide();
}

void UISled::SetPresentsCollected(int number) { _score->SetText(engine::Text::Decimal(number)); }

void UISled::StartFadeOutTitle() { _title->StartFade(); }

}  // namespace game
