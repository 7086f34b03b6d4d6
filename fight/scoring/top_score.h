// Shows the stored best snowball-fight score; hides itself while there is none.
#pragma once

#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class TopScore : public engine::Component {
    SNOWBOUND_COMPONENT(TopScore, engine::Component)

protected:
    void Awake() override;

    engine::ui::Text* _totalScore = nullptr;

private:
    void ShowTopScore();
};

}  // namespace game
