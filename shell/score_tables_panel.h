// The menu's tables of best scores, one column per mode (the fight, the sled run, today's
// slope): place, score and the day it was set. Opened by a tap on the best-scores card.
#pragma once

#include <cstdint>
#include <vector>

#include "core/score_table.h"
#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class ScoreTablesPanel : public engine::Component {
    SNOWBOUND_COMPONENT(ScoreTablesPanel, engine::Component)
public:
    // By message, from the card and the panel's control.
    void Open();
    void Close();

    // The three texts of a column for `entries`, `rows` lines each (empty places show "-").
    struct ColumnText {
        std::string places, scores, dates;
    };
    static ColumnText Layout(const std::vector<ScoreTable::Entry>& entries, int rows);

private:
    void ShowColumn(const ScoreMode& mode, engine::ui::Text* places, engine::ui::Text* scores,
                    engine::ui::Text* dates) const;

    engine::SceneObject* _panel = nullptr;
    std::int32_t _rows = 3;
    engine::ui::Text* _fightPlaces = nullptr;
    engine::ui::Text* _fightScores = nullptr;
    engine::ui::Text* _fightDates = nullptr;
    engine::ui::Text* _sledPlaces = nullptr;
    engine::ui::Text* _sledScores = nullptr;
    engine::ui::Text* _sledDates = nullptr;
    engine::ui::Text* _dailyPlaces = nullptr;
    engine::ui::Text* _dailyScores = nullptr;
    engine::ui::Text* _dailyDates = nullptr;
};

}  // namespace game
