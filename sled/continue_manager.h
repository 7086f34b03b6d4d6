// The end of a sled run: whether to offer a continue, the 4-second offer with its draining
// image, the rewarded advert that a taken continue requests, and the hand-over to the game-over
// menu.
#pragma once

#include <optional>

#include "core/score_table.h"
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
    // Enters the run's score in its table of best scores (the sled's, or today's slope's), the
    // best key when it beats it, replacing what this run entered at an earlier crash. True when
    // it is a new best; the place goes to the game-over menu.
    bool RecordRun(int score);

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
    std::optional<ScoreTable::Entry> _recorded;  // what this run has in the table
    // Finish callback of the rewarded advert: any result continues the run.
    void OnFinishShowAd(engine::ShowResult result);
};

}  // namespace game
