#include "fight/scoring/final_score.h"

#include "ads/advert.h"
#include "core/save_prefs.h"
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
    SNOWBOUND_FIELD(_maxHighScoreSaved);
    SNOWBOUND_FIELD(_advert);
    t.Method("DisplayFinalScore", &FinalScore::DisplayFinalScore);
}

void FinalScore::DisplayFinalScore() {
    // The total itself, not what its display had counted up to.
    int final = _totalScore ? _totalScore->score() : 0;
    bool best = HasNewHighScore(final);
    if (_newHighScoreText) _newHighScoreText->SetActive(best);
    if (best) SavePrefs::SetSnowFightHighScore(final);
    SetScoreToText(final);
    if (_menuOptions) _menuOptions->SetActive(true);
}

bool FinalScore::StoreIfNewBest(int finalScore) {
    if (!HasNewHighScore(finalScore)) return false;
    SavePrefs::SetSnowFightHighScore(finalScore);
    return true;
}

bool FinalScore::HasNewHighScore(int finalScore) {
    // A score of 0 is never a best, even against a (tampered) negative stored value.
    return finalScore > 0 && SavePrefs::SnowFightHighScore() < finalScore;
}

void FinalScore::SetScoreToText(int finalScore) {
    engine::ui::Text* shown = finalScore < 0 ? _scoreMinus : _scorePlus;
    engine::ui::Text* hidden = finalScore < 0 ? _scorePlus : _scoreMinus;
    if (shown) {
        shown->SetText(engine::Text::Decimal(finalScore));
        shown->Object().SetActive(true);
    }
    if (hidden) hidden->Object().SetActive(false);
}

}  // namespace game
