/*
 * Reads the saved best score on Awake and puts it in a label, or deactivates its own object when
 * that value is 0 or less.
 */
#include "fight/scoring/top_score.h"

#include "core/save_prefs.h"
#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(TopScore) {
    SNOWBOUND_FIELD(_totalScore);
}

void TopScore::Awake() { ShowTopScore(); }

void TopScore::ShowTopScore() {
    int best = SavePrefs::SnowFightHighScore();
    if (best > 0) {
        if (_totalScore) _totalScore->SetText(engine::Text::Decimal(best));
    } else {
        Object().SetActive(false);
    }
}

}  // namespace game
