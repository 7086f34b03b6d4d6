// The in-run display on the rider: the presents counter, the tap-to-start image, the title and
// the tap-screen prompt with its countdown.
#pragma once

#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class SledTitle;
class TapScreenToContinue;

class UISled : public engine::Component {
    SNOWBOUND_COMPONENT(UISled, engine::Component)
public:
    // Whether the tap-to-start image's object is active in the hierarchy / sets it active.
    bool ShowTapScreenToStart() const;
    void SetShowTapScreenToStart(bool show);
    // For animation events and controls: shows the prompt and starts its countdown.
    void ShowTapScreenToShowAdvert(float timer);
    void HideTapScreenToContinue();
    void SetPresentsCollected(int number);
    void StartFadeOutTitle();

    SledTitle* _title = nullptr;

protected:
    engine::ui::Text* _tapScreenToShowAdvert = nullptr;
    engine::ui::Image* _tapScreenToStart = nullptr;
    engine::ui::Text* _score = nullptr;
    TapScreenToContinue* _tapScreenToContinue = nullptr;
};

}  // namespace game
