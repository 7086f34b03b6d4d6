// The day's banner on today's slope: "TODAY'S SLOPE  2 Jan 2027".
#pragma once

#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class DailyBanner : public engine::Component {
    SNOWBOUND_COMPONENT(DailyBanner, engine::Component)
protected:
    void Start() override;

private:
    engine::ui::Text* _text = nullptr;
};

}  // namespace game
