// The final-score panel: the game's score, the new-best sign, where the score landed in the
// fight's table of best scores ("2nd best!") and the way out of the game.
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class Advert;
class UIScoreTotal;

class FinalScore : public engine::Component {
    SNOWBOUND_COMPONENT(FinalScore, engine::Component)
public:
    // Called by the clock right after it activates the panel.
    void DisplayFinalScore();
    // Enters `finalScore` in the fight's table of best scores (the best key when it beats it);
    // the place it took (1: a new best), 0 when none.
    static int StoreIfNewBest(int finalScore, int tableSize);
    int MaxHighScoreSaved() const { return _maxHighScoreSaved; }

protected:
    engine::SceneObject* _newHighScoreText = nullptr;
    engine::ui::Text* _scorePlus = nullptr;
    engine::ui::Text* _scoreMinus = nullptr;
    UIScoreTotal* _totalScore = nullptr;
    engine::SceneObject* _menuOptions = nullptr;
    // How many best scores the fight's table keeps.
    std::int32_t _maxHighScoreSaved = 3;
    // Says where a score below the best landed ("2nd best!"); hidden otherwise. Optional.
    engine::ui::Text* _placeText = nullptr;
    // Designer-set, read by nothing: the clock asks for the advert.
    Advert* _advert = nullptr;

private:
    void SetScoreToText(int finalScore);
};

}  // namespace game
