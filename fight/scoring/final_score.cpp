/*
 * Fills the end-of-game panel in one pass: reads the total, enters it in the fight's table, and
 * lets the returned place choose between the new-best sign with its sound, the place text, or
 * neither. The entry comes before the signs because they depend on the place.
 */
#include "fight/scoring/final_score.h"

#include "ads/advert.h"
#include "core/game_audio.h"
#include "core/score_table.h"
#include "core/ui_score_total.h"
#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(FinalScore) {
    SNOWBOUND_FIELD(_newHighScoreText);
    SNOWBOUND_FIELD(_scorePlus);
    SNOWBOUND_FIELD(_scoreMinus);
    SNOWBOUND_FIELD(_totalScore);
    SNOWBOUND_FIELD(_menuOptions);
    SNOWBOUND_FIELD(_maxHighScoreSaved, engine::Range{1, ScoreTable::MaxEntries});
    SNOWBOUND_FIELD(_placeText);
    SNOWBOUND_FIELD(_advert);
    t.Method("DisplayFinalScore", &FinalScore::DisplayFinalScore);
}

void FinalScore::DisplayFinalScore() {
    // The total itself, not what its display had counted up to.
    int final = _totalScore ? _totalScore->score() : 0;
    const int place = StoreIfNewBest(final, _maxHighScoreSaved);
    if (_newHighScoreText) _newHighScoreText->SetActive(place == 1);
    if (place == 1) GameAudio::Play(GameAudio::Cue::NewBest);
    if (_placeText) {
        // The text is set whatever the place but shown from 2 on: place 1 has its own sign, and 0
        // means the score took no place.
        _placeText->SetText(ScoreTable::PlaceText(place));
        _placeText->Object().SetActive(place >= 2);
    }
    SetScoreToText(final);
    if (_menuOptions) _menuOptions->SetActive(true);
}

int FinalScore::StoreIfNewBest(int finalScore, int tableSize) {
    // A score of 0 or less is never entered (nor a best, even against a tampered negative best).
    return ScoreTable::Record(score_modes::SnowFight, finalScore, tableSize);
}

void FinalScore::SetScoreToText(int finalScore) {
    // 0 counts as a plus score. The unused text is switched off below, so a sign left on from the
    // scene cannot show beside the right one.
    engine::ui::Text* shown = finalScore < 0 ? _scoreMinus : _scorePlus;
    engine::ui::Text* hidden = finalScore < 0 ? _scorePlus : _scoreMinus;
    if (shown) {
        shown->SetText(engine::Text::Decimal(finalScore));
        shown->Object().SetActive(true);
    }
    if (hidden) hidden->Object().SetActive(false);
}

}  // namespace game
