// The sled run's one control, a tap anywhere: ignored while an advert or the rating prompt is
// up; during the continue countdown it swaps the prompts; while riding it turns the rider; in the
// first sled game of a launch it fades out the title. Keys and pads: confirm is a tap, left and
// right steer toward their side.
#pragma once

#include "engine/component.h"

namespace game {

class Advert;
class RateMyApp;
class Sled;
class UISled;

class SledInputBase : public engine::Component {
    SNOWBOUND_COMPONENT(SledInputBase, engine::Component)
protected:
    void Awake() override;
    void Start() override;
    // Handles one tap.
    virtual void ButtonPressed();
    // A side key: the tap's flip when the rider heads the other way, nothing when he heads there.
    void SteerToward(bool left);
    bool RatingPromptShown() const;

    Advert* _advert = nullptr;
    RateMyApp* _rateMyApp = nullptr;
    Sled* _sled = nullptr;
    UISled* _uiSled = nullptr;
};

}  // namespace game
