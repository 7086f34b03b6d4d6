// The final-score panel: the game's score, the new-best sign and the way out of the game.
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
    // Stores `finalScore` as the best when it beats the stored one (the new-best rule); true
    // when it did.
    static bool StoreIfNewBest(int finalScore);

protected:
    engine::SceneObject* _newHighScoreText = nullptr;
    engine::ui::Text* _scorePlus = nullptr;
    engine::ui::Text* _scoreMinus = nullptr;
    UIScoreTotal* _totalScore = nullptr;
    engine::SceneObject* _menuOptions = nullptr;
    // Designer-set, read by nothing: one best score is kept, and the clock asks for the advert.
    std::int32_t _maxHighScoreSaved = 3;
    Advert* _advert = nullptr;

private:
    static bool HasNewHighScore(int finalScore);
    void SetScoreToText(int finalScore);
};

}  // namespace game
