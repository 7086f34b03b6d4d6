// The tap-screen prompt's countdown image: drains from 1 to 0 over the given seconds of game
// time, then hides its object.
#pragma once

#include "engine/component.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class TapScreenToContinue : public engine::Component {
    SNOWBOUND_COMPONENT(TapScreenToContinue, engine::Component)
public:
    void Show(float countDownFrom);
    void Hide();

protected:
    void Awake() override;

    engine::ui::Image* _countDownImage = nullptr;
    engine::RoutineId _countDownCoroutine;  // 0 when none runs

private:
    engine::Routine CountDown(float countDownFrom);
    void StopCountDown();
};

}  // namespace game
