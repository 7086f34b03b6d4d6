/*
 * Loads a mode's ranked results from numbered settings keys, changes the list in memory and writes
 * it back whole. Record works in a fixed order: read, take out the replaced entry, find the place,
 * insert, trim, write. Clear is the same write with an empty list. Places are stored without gaps,
 * because reading stops at the first missing score key.
 */
#include "core/score_table.h"

#include <algorithm>

#include "engine/calendar.h"
#include "engine/scene_memory.h"
#include "engine/settings.h"

namespace game {

namespace {

// Place 1's score is the best key itself; the others and every date sit beside it.
std::string ScoreKey(const ScoreMode& mode, int place) {
    return place == 1 ? std::string(mode.bestKey) : std::string(mode.bestKey) + "." + std::to_string(place);
}
std::string DateKey(const ScoreMode& mode, int place) {
    return std::string(mode.bestKey) + "." + std::to_string(place) + ".Date";
}

}  // namespace

std::vector<ScoreTable::Entry> ScoreTable::Read(const ScoreMode& mode) {
    engine::ScopedSceneMemory sceneMemory;  // read at a game's end too
    std::vector<Entry> entries;
    const std::int32_t today = engine::Calendar::Today();
    for (int place = 1; place <= MaxEntries; ++place) {
        const std::string key = ScoreKey(mode, place);
        // A best of 0 (nothing stored, or reset) is an empty table, as the menu always showed it.
        if (!engine::Settings::HasKey(key)) break;
        const Entry entry{engine::Settings::GetInt(key), engine::Settings::GetInt(DateKey(mode, place))};
        if (place == 1 && entry.score <= 0) break;
        // Other days' entries are skipped here and so vanish at the next Write: the first result
        // above 0 of a new day takes place 1.
        if (mode.perDay && entry.date != today) continue;
        entries.push_back(entry);
    }
    return entries;
}

int ScoreTable::Record(const ScoreMode& mode, std::int32_t score, int capacity,
                       std::optional<Entry> replacing) {
    engine::ScopedSceneMemory sceneMemory;
    // A capacity of 0 still keeps one place, and 25 becomes 10.
    capacity = std::clamp(capacity, 1, MaxEntries);
    std::vector<Entry> entries = Read(mode);
    if (replacing) {
        // Matches score and date together; an entry that has already dropped off the table is
        // simply not found.
        auto it = std::find(entries.begin(), entries.end(), *replacing);
        if (it != entries.end()) entries.erase(it);
    }
    if (score <= 0) {
        // The replaced entry is already out of the list, so the table is stored again even though
        // nothing new enters it.
        if (replacing) Write(mode, entries);
        return 0;
    }
    // Before the first entry it beats; equal results keep the older one above.
    auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return score > e.score; });
    // With 900, 700, 700 in the list, 800 gets place 2 and another 700 gets place 4. Worked out
    // before the insert, which invalidates the iterator.
    const int place = static_cast<int>(at - entries.begin()) + 1;
    if (place > capacity) {
        if (replacing) Write(mode, entries);
        return 0;
    }
    entries.insert(at, Entry{score, engine::Calendar::Today()});
    // The new entry's place is within capacity, so the cut only drops entries below it.
    if (static_cast<int>(entries.size()) > capacity) entries.resize(static_cast<std::size_t>(capacity));
    Write(mode, entries);
    return place;
}

void ScoreTable::Clear(const ScoreMode& mode) {
    engine::ScopedSceneMemory sceneMemory;
    Write(mode, {});
}

void ScoreTable::Write(const ScoreMode& mode, const std::vector<Entry>& entries) {
    engine::Settings::Batch batch;  // the best and the places below it land together
    for (int place = 1; place <= MaxEntries; ++place) {
        const std::string scoreKey = ScoreKey(mode, place), dateKey = DateKey(mode, place);
        if (place <= static_cast<int>(entries.size())) {
            const Entry& e = entries[static_cast<std::size_t>(place - 1)];
            // The fallback differs from the wanted value, so a missing key counts as changed: for
            // a score of 50 it is 49. Equal values are not written again.
            if (engine::Settings::GetInt(scoreKey, e.score - 1) != e.score) engine::Settings::SetInt(scoreKey, e.score);
            if (engine::Settings::GetInt(dateKey, e.date - 1) != e.date) engine::Settings::SetInt(dateKey, e.date);
        } else if (place == 1) {
            // An empty table's best is a stored 0, as a reset always wrote it.
            if (engine::Settings::GetInt(scoreKey, -1) != 0) engine::Settings::SetInt(scoreKey, 0);
            if (engine::Settings::HasKey(dateKey)) engine::Settings::DeleteKey(dateKey);
        } else {
            // A leftover place must go, or the next Read would walk on into it and return it as a
            // result.
            if (engine::Settings::HasKey(scoreKey)) engine::Settings::DeleteKey(scoreKey);
            if (engine::Settings::HasKey(dateKey)) engine::Settings::DeleteKey(dateKey);
        }
    }
}

std::string ScoreTable::Ordinal(int place) {
    // The last two digits decide first: 111 ends in 11 and gets "th", while 21 falls through to
    // its last digit and gets "st".
    const int lastTwo = place % 100, last = place % 10;
    const char* suffix = (lastTwo >= 11 && lastTwo <= 13) ? "th"
                         : last == 1                      ? "st"
                         : last == 2                      ? "nd"
                         : last == 3                      ? "rd"
                                                          : "th";
    return std::to_string(place) + suffix;
}

std::string ScoreTable::PlaceText(int place) {
    if (place <= 0) return "";
    if (place == 1) return "New best!";
    return Ordinal(place) + " best!";
}

}  // namespace game
