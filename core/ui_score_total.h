// The running total: holds the score and shows it counting towards it one unit per step.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/routine.h"
#include "engine/ui.h"

namespace game {

class UIScoreTotal : public engine::Component {
    SNOWBOUND_COMPONENT(UIScoreTotal, engine::Component)
public:
    // The score itself (the `score` property). Writing it does not touch the text; the counting
    // steps do.
    int score() const { return _totalScore; }
    void SetScore(int value) { _totalScore = value; }
    // The value shown now.
    int CountScore() const { return _countScore; }

protected:
    void Awake() override;

    std::int32_t _totalScore = 0;
    std::int32_t _countScore = 0;
    engine::ui::Text* _text = nullptr;
    float _delayBeforeCount = 0.2f;

private:
    engine::Routine Count();
    void UpdateText();
};

}  // namespace game
