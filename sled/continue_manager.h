// The end of a sled run: whether to offer a continue, the 4-second offer with its draining
// image, the rewarded advert that a taken continue requests, and the hand-over to the game-over
// menu.
#pragma once

#include "engine/adverts.h"
#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class Sled;
class UISledGameOver;

class ContinueManager : public engine::Component {
    SNOWBOUND_COMPONENT(ContinueManager, engine::Component)
public:
    // Offers a continue (opens the panel, fill at 1) when the run scored at least 2 and the
    // network is reachable.
    bool ContinueCheck(int totalScore);
    void StartCountdown();
    // Ends the offer and closes its panel.
    void StopCountdown();
    // The offer's continue control: requests the rewarded advert, then closes the offer.
    void ContinueClick();
    // The offer's skip control.
    void SkipContinue();
    // Opens the game-over menu (the new-best mark when earned, the interstitial when due). The
    // score is not used: the menu's text was set by SetFinalScore at the same death.
    void ShowGameOverMenu(int score);
    void SetFinalScore(int score);
    void IncrementNumGamesPlayed();
    bool IsDisplayingAdNext() const;
    // Stores score as the sled best when it beats the stored one.
    static bool SaveHighScore(int score);

    bool IsCountingDown() const { return _startCountdown; }
    bool HighScoreSaved() const { return _highScoreSaved; }
    void SetHighScoreSaved(bool saved) { _highScoreSaved = saved; }

protected:
    void Update() override;

    bool _startCountdown = false;
    engine::ui::Image* _fillImage = nullptr;
    Sled* _sled = nullptr;
    bool _highScoreSaved = false;
    UISledGameOver* _uiGameOver = nullptr;

private:
    // Finish callback of the rewarded advert: any result continues the run.
    void OnFinishShowAd(engine::ShowResult result);
};

}  // namespace game
