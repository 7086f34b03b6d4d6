// The menu's way into today's slope, with the day's best ("Best today: 42") or, when today has
// none yet (yesterday's is gone), an invitation.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class DailyEntry : public engine::Component {
    SNOWBOUND_COMPONENT(DailyEntry, engine::Component)
public:
    void Start() override;
    // By message, from the entry's control.
    void Play();

    static std::string BestText();

private:
    engine::ui::Text* _bestText = nullptr;
};

}  // namespace game
