/*
 * Fills three columns of best scores, one per mode, and shows the panel. Open reads each stored
 * table through ShowColumn, Layout turns its entries into three strings of equal line count, and
 * the texts are set before the panel is activated. Close only hides it, so the next Open reads the
 * tables afresh.
 */
#include "shell/score_tables_panel.h"

#include "engine/calendar.h"
#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(ScoreTablesPanel) {
    SNOWBOUND_FIELD(_panel, engine::Required);
    SNOWBOUND_FIELD(_rows, engine::Range{1, ScoreTable::MaxEntries});
    SNOWBOUND_FIELD(_fightPlaces, engine::Required);
    SNOWBOUND_FIELD(_fightScores, engine::Required);
    SNOWBOUND_FIELD(_fightDates, engine::Required);
    SNOWBOUND_FIELD(_sledPlaces, engine::Required);
    SNOWBOUND_FIELD(_sledScores, engine::Required);
    SNOWBOUND_FIELD(_sledDates, engine::Required);
    SNOWBOUND_FIELD(_dailyPlaces, engine::Required);
    SNOWBOUND_FIELD(_dailyScores, engine::Required);
    SNOWBOUND_FIELD(_dailyDates, engine::Required);
    t.Method("Open", &ScoreTablesPanel::Open);
    t.Method("Close", &ScoreTablesPanel::Close);
}

// With 3 rows and one entry of 250, the scores become "250", "-", "-" and the dates that day and
// two empty lines. Entries past `rows` are left out.
ScoreTablesPanel::ColumnText ScoreTablesPanel::Layout(const std::vector<ScoreTable::Entry>& entries, int rows) {
    ColumnText out;
    for (int i = 0; i < rows; ++i) {
        // No newline after the last row, or each text would end in an extra empty line.
        const char* end = i + 1 < rows ? "\n" : "";
        out.places += ScoreTable::Ordinal(i + 1) + end;
        if (i < static_cast<int>(entries.size())) {
            const ScoreTable::Entry& e = entries[static_cast<std::size_t>(i)];
            out.scores += engine::Text::Decimal(e.score) + end;
            // A best kept from before the tables has no day.
            out.dates += (e.date ? engine::Calendar::Short(e.date) : std::string("-")) + end;
        } else {
            out.scores += std::string("-") + end;
            // The day stays blank but its newline is kept, so dates line up with places and
            // scores.
            out.dates += end;
        }
    }
    return out;
}

void ScoreTablesPanel::ShowColumn(const ScoreMode& mode, engine::ui::Text* places, engine::ui::Text* scores,
                                  engine::ui::Text* dates) const {
    const ColumnText text = Layout(ScoreTable::Read(mode), _rows);
    places->SetText(text.places);
    scores->SetText(text.scores);
    dates->SetText(text.dates);
}

void ScoreTablesPanel::Open() {
    ShowColumn(score_modes::SnowFight, _fightPlaces, _fightScores, _fightDates);
    ShowColumn(score_modes::Sled, _sledPlaces, _sledScores, _sledDates);
    ShowColumn(score_modes::Daily, _dailyPlaces, _dailyScores, _dailyDates);
    _panel->SetActive(true);
}

void ScoreTablesPanel::Close() { _panel->SetActive(false); }

}  // namespace game
