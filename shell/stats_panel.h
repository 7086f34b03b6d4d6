// The menu's lifetime stats: games per mode, presents and snowmen collected, elves, reindeer and
// snowmen hit, the longest ride and the best combo, as labels beside their values.
#pragma once

#include <string>

#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class StatsPanel : public engine::Component {
    SNOWBOUND_COMPONENT(StatsPanel, engine::Component)
public:
    void Open();
    void Close();

    // The two columns, one line per figure.
    static std::string Labels();
    static std::string Values();

private:
    engine::SceneObject* _panel = nullptr;
    engine::ui::Text* _labels = nullptr;
    engine::ui::Text* _values = nullptr;
};

}  // namespace game
