/*
 * Handles the end of a sled run, from the continue offer to the game-over menu. ContinueCheck
 * opens the offer and StartCountdown lets Update drain its image, until the image runs empty, the
 * player skips or the player continues. The first two open the game-over menu; the third asks for
 * an advert whose callback sets the sled going again. RecordRun separately enters the score and
 * remembers it for a later crash of the same run.
 */
#include "sled/continue_manager.h"

#include "core/daily_slope.h"
#include "core/game_audio.h"
#include "engine/animation.h"
#include "engine/calendar.h"
#include "engine/device.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/settings.h"
#include "engine/time.h"
#include "sled/sled.h"
#include "sled/sled_ghost.h"
#include "sled/ui_sled_game_over.h"

namespace game {

SNOWBOUND_REGISTER(ContinueManager) {
    SNOWBOUND_FIELD(_startCountdown);
    SNOWBOUND_FIELD(_fillImage, engine::Required);
    SNOWBOUND_FIELD(_sled, engine::Required);
    // Files and dumps name it "HighScoreSaved"; the member keeps the private-field style.
    t.Field("HighScoreSaved", &ContinueManager::_highScoreSaved);
    SNOWBOUND_FIELD(_uiGameOver, engine::Required);
    t.Method("ContinueClick", &ContinueManager::ContinueClick);
    t.Method("SkipContinue", &ContinueManager::SkipContinue);
}

namespace {
void SetOwnBool(engine::Component& on, std::string_view parameter, bool value) {
    if (auto* animator = on.GetComponent<engine::Animator>()) animator->SetBool(parameter, value);
}
}  // namespace

bool ContinueManager::ContinueCheck(int totalScore) {
    if (totalScore < 2) return false;
    if (!engine::Device::IsNetworkReachable()) return false;
    // The image is only filled here; draining it needs StartCountdown.
    _fillImage->SetFillAmount(1);
    SetOwnBool(*this, "ShowContinue", true);
    return true;
}

void ContinueManager::StartCountdown() { _startCountdown = true; }

void ContinueManager::StopCountdown() {
    _startCountdown = false;
    SetOwnBool(*this, "ShowContinue", false);
}

void ContinueManager::Update() {
    // A countdown started on an empty image does nothing, so it never opens the menu.
    if (!_startCountdown || !(_fillImage->FillAmount() > 0)) return;
    // Game time: the offer lasts 4 seconds at normal speed.
    _fillImage->SetFillAmount(_fillImage->FillAmount() - engine::Time::DeltaTime() * 0.25f);
    if (_fillImage->FillAmount() <= 0) {
        StopCountdown();
        ShowGameOverMenu(0);
    }
}

void ContinueManager::ContinueClick() {
    // The callback holds `this`, so this component must still exist when the advert finishes.
    _uiGameOver->ShouldShowAdvert(true, [this](engine::ShowResult result) { OnFinishShowAd(result); });
    StopCountdown();
}

void ContinueManager::OnFinishShowAd(engine::ShowResult) {
    // Failed, skipped or watched: the run goes on all the same.
    _sled->ContinueGame();
    _sled->StartMoving();
}

void ContinueManager::SkipContinue() {
    ShowGameOverMenu(0);
    StopCountdown();
}

void ContinueManager::ShowGameOverMenu(int) {
    // SetHighScoreSaved must come before the offer ends: the mark and its sound are decided here.
    if (_highScoreSaved) {
        _uiGameOver->ShowFinalHighScore(true);
        GameAudio::Play(GameAudio::Cue::NewBest);
    }
    SetOwnBool(*_uiGameOver, "ShowUI", true);
    _uiGameOver->ShouldShowAdvert(false);
}

void ContinueManager::SetFinalScore(int score) { _uiGameOver->SetFinalScore(score); }

void ContinueManager::IncrementNumGamesPlayed() { _uiGameOver->IncrementNumGamesPlayed(); }

bool ContinueManager::IsDisplayingAdNext() const { return _uiGameOver->IsDisplayAdNext(); }

bool ContinueManager::RecordRun(int score) {
    // The day's best and its ghost land together.
    engine::Settings::Batch batch;
    // A best this run set at an earlier crash is beaten only by more.
    const bool beatsOwn = !_recorded || score > _recorded->score;
    const int place =
        ScoreTable::Record(DailySlope::Mode(), score, _uiGameOver->MaxHighScoreSaved(), _recorded);
    // A run that crashed at 40 for first place and crashes again at 40 may be first once more, but
    // reports no new best.
    const bool newBest = place == 1 && beatsOwn;
    if (newBest)
        if (SledGhost* ghost = engine::Objects::FindObjectOfType<SledGhost>(true)) ghost->SaveRide(score);
    // Reset first: a run that got no place keeps no entry, so its next crash has nothing to
    // replace.
    _recorded.reset();
    if (place > 0) _recorded = ScoreTable::Entry{score, engine::Calendar::Today()};
    _uiGameOver->SetPlace(place);
    return newBest;
}

}  // namespace game
