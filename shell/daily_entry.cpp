/*
 * Shows the day's best score on the menu and loads the daily scene on request.
 */
#include "shell/daily_entry.h"

#include "core/daily_slope.h"
#include "core/score_table.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(DailyEntry) {
    SNOWBOUND_FIELD(_bestText);
    t.Method("Play", &DailyEntry::Play);
}

std::string DailyEntry::BestText() {
    const std::vector<ScoreTable::Entry> today = ScoreTable::Read(score_modes::Daily);
    // The text quotes entry 0, so it is the day's best only as long as Read lists the highest
    // score first.
    return today.empty() ? "No ride yet today" : "Best today: " + engine::Text::Decimal(today[0].score);
}

void DailyEntry::Start() {
    if (_bestText) _bestText->SetText(BestText());
}

void DailyEntry::Play() { engine::SceneManager::LoadScene(DailySlope::SceneName); }

}  // namespace game
