// The sled run's game-over menu: final score, new-best mark, play again and menu, and the
// launch-wide game-over counter that spaces the interstitial adverts.
#pragma once

#include <cstdint>

#include "engine/adverts.h"
#include "engine/component.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class Advert;

class UISledGameOver : public engine::Component {
    SNOWBOUND_COMPONENT(UISledGameOver, engine::Component)
public:
    // Passes the request on to the advert wrapper when due (a rewarded one always) and then
    // resets the game-over counter.
    void ShouldShowAdvert(bool rewardVideo, engine::ShowFinished callback = {});
    void SetFinalScore(int score);
    void ShowFinalHighScore(bool show);
    // Where the run landed among the best scores (place 2 and below say so, "2nd best!"; the
    // new-best mark speaks for place 1).
    void SetPlace(int place);
    int MaxHighScoreSaved() const { return _maxHighScoreSaved; }
    void OnRestartGame();
    void OnMainMenu();
    void IncrementNumGamesPlayed();
    // The counter is a multiple of _numRestartsBeforeShowAd (taken as 1 when set below 1).
    bool IsDisplayAdNext() const;

    static void ResetNumSledGamesPlayed() { _numSledGamesPlayed = 0; }
    static int NumSledGamesPlayed() { return _numSledGamesPlayed; }

protected:
    engine::ui::Text* _finalScore = nullptr;
    Advert* _adverts = nullptr;
    std::int32_t _numRestartsBeforeShowAd = 3;
    engine::SceneObject* _newHighScore = nullptr;
    // How many best scores the run's table keeps; the text that says the place (optional).
    std::int32_t _maxHighScoreSaved = 3;
    engine::ui::Text* _placeText = nullptr;
    static std::int32_t _numSledGamesPlayed;

private:
    int RestartsBeforeShowAd() const;
};

}  // namespace game
