/*
 * Builds the lifetime statistics as two multi-line strings, labels and values, and puts them in
 * two texts each time the panel is opened. A label belongs to its value only by line position.
 */
#include "shell/stats_panel.h"

#include "core/lifetime_stats.h"
#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(StatsPanel) {
    SNOWBOUND_FIELD(_panel, engine::Required);
    SNOWBOUND_FIELD(_labels, engine::Required);
    SNOWBOUND_FIELD(_values, engine::Required);
    t.Method("Open", &StatsPanel::Open);
    t.Method("Close", &StatsPanel::Close);
}

// Must list the figures in the same order as Values: one line per mode in `score_modes::All`
// order, then the seven fixed ones.
std::string StatsPanel::Labels() {
    std::string labels;
    for (const ScoreMode* mode : score_modes::All) (labels += mode->gamesLabel) += '\n';
    return labels + "Presents collected\nSnowmen collected\nElves hit\nReindeer hit\nSnowmen hit\nLongest ride\nBest combo";
}

std::string StatsPanel::Values() {
    using C = LifetimeStats::Counter;
    auto n = [](std::int32_t v) { return engine::Text::Decimal(v); };
    std::string values;
    // The parentheses make the newline land in `values` itself, after the number.
    for (const ScoreMode* mode : score_modes::All) (values += n(LifetimeStats::GamesPlayed(*mode))) += '\n';
    return values + n(LifetimeStats::Value(C::PresentsCollected)) +
           "\n" + n(LifetimeStats::Value(C::SnowmenCollected)) + "\n" + n(LifetimeStats::Value(C::ElvesHit)) + "\n" +
           n(LifetimeStats::Value(C::ReindeerHit)) + "\n" + n(LifetimeStats::Value(C::SnowmenHit)) + "\n" +
           n(LifetimeStats::Value(C::LongestRideSeconds)) + " s\n" + n(LifetimeStats::Value(C::BestCombo));
}

void StatsPanel::Open() {
    _labels->SetText(Labels());
    _values->SetText(Values());
    _panel->SetActive(true);
}

void StatsPanel::Close() { _panel->SetActive(false); }

}  // namespace game
