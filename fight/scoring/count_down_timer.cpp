#include "fight/scoring/count_down_timer.h"

#include "core/lifetime_stats.h"
#include <algorithm>
#include <vector>

#include "ads/advert.h"
#include "core/game_audio.h"
#include "core/save_prefs.h"
#include "core/ui_score_total.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/scene_memory.h"
#include "engine/text.h"
#include "engine/time.h"
#include "fight/scoring/final_score.h"

namespace game {

std::int32_t CountDownTimer::_numGameOvers = 0;

SNOWBOUND_REGISTER(CountDownTimer) {
    // Files and dumps name it "pendingIncreaseTime"; the member keeps the private-field style.
    t.Field("pendingIncreaseTime", &CountDownTimer::_pendingIncreaseTime);
    SNOWBOUND_FIELD(_finalScore);
    SNOWBOUND_FIELD(_startTimeLeft);
    SNOWBOUND_FIELD(_countDownTimeText);
    SNOWBOUND_FIELD(_startCountDown);
    SNOWBOUND_FIELD(_startGameTime);
    SNOWBOUND_FIELD(_gameOver);
    SNOWBOUND_FIELD(_timesUpImage);
    SNOWBOUND_FIELD(_timeToInvokeHighScore);
    SNOWBOUND_FIELD(_readyText);
    SNOWBOUND_FIELD(_goText);
    SNOWBOUND_FIELD(_totalScore);
    SNOWBOUND_FIELD(_slowMotion);
    SNOWBOUND_FIELD(_slowMotionAdjustTime);
    SNOWBOUND_FIELD(_slowMotionTimeAdvance);
    SNOWBOUND_FIELD(_advert);
    t.Method("StartCountDown", &CountDownTimer::StartCountDown);
    t.Method("DisplayGoText", &CountDownTimer::DisplayGoText);
    t.Method("HideGoText", &CountDownTimer::HideGoText);
    t.Statics([] { return engine::Json{{"_numGameOvers", _numGameOvers}}; });
}

void CountDownTimer::Start() {
    LifetimeStats::DiscardPending();  // what a game left unfinished gathered does not count
    _startGameTime = static_cast<float>(engine::Time::GameTime());
    Invoke("StartCountDown", 1.5f);
    Invoke("DisplayGoText", 1.5f);
    GameAudio::Play(GameAudio::Cue::Ready);  // the ready sign is up from the opening
}

void CountDownTimer::StartCountDown() {
    _startCountDown = true;
    _startGameTime = static_cast<float>(engine::Time::GameTime());
}

void CountDownTimer::DisplayGoText() {
    if (_readyText) _readyText->SetActive(false);
    if (_goText) _goText->SetActive(true);
    GameAudio::Play(GameAudio::Cue::Go);
    Invoke("HideGoText", 1.5f);
}

void CountDownTimer::HideGoText() {
    if (_goText) _goText->SetActive(false);
}

void CountDownTimer::AddTime(float time) { _startTimeLeft += time; }

namespace {
std::vector<GameOverListener*>& GameOverListeners() {
    static std::vector<GameOverListener*> list;
    return list;
}
}  // namespace

void CountDownTimer::AddGameOverListener(GameOverListener* listener) {
    auto& list = GameOverListeners();
    if (std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void CountDownTimer::RemoveGameOverListener(GameOverListener* listener) {
    auto& list = GameOverListeners();
    auto it = std::find(list.begin(), list.end(), listener);
    if (it != list.end()) list.erase(it);
}

bool CountDownTimer::IsTimeOut() const { return GetTimeLeft() <= 0; }

float CountDownTimer::GetTimeLeft() const {
    float now = static_cast<float>(engine::Time::GameTime());
    return _startTimeLeft - (now - _startGameTime) + _slowMotionAdjustTime;
}

void CountDownTimer::FixedUpdate() {
    // In slow motion every physics step gives back a share of itself (_slowMotionTimeAdvance).
    if (_slowMotion) _slowMotionAdjustTime += _slowMotionTimeAdvance * engine::Time::DeltaTime();
    UpdateCountDownTime();
    CheckGameOver();
}

void CountDownTimer::UpdateCountDownTime() {
    if (!_startCountDown) return;
    float t = GetTimeLeft();
    // Below 0 the display stays where it was (0) while a time bonus is on its way.
    if (t < 0 || !_countDownTimeText) return;
    char buffer[32];
    std::size_t n = engine::Text::Grouped(t, buffer, sizeof buffer);
    _countDownTimeText->SetText(std::string_view(buffer, n));
}

void CountDownTimer::CheckGameOver() {
    if (_gameOver || _pendingIncreaseTime > 0 || GetTimeLeft() > 0) return;

    // A copy, so a listener may leave while it hears (in scene memory, as is what the game over
    // sets up below).
    engine::ScopedSceneMemory sceneMemory;
    for (GameOverListener* listener : std::vector<GameOverListener*>(GameOverListeners())) listener->OnGameOver();
    engine::Time::SetTimeScale(0);
    DisplayTimesUp();
    if (_countDownTimeText) _countDownTimeText->SetEnabled(false);
    if (_totalScore) _totalScore->Object().SetActive(false);
    StartRoutine(InvokeRealtimeCoroutine(&CountDownTimer::DisplayAdvert, _timeToInvokeHighScore));
    _gameOver = true;
    // Kept now: at destruction the panel may already be gone.
    if (_finalScore) _tableSize = _finalScore->MaxHighScoreSaved();
    StartRoutine(FollowEndedScore());
    SavePrefs::CountGamePlayed();
    LifetimeStats::EndGame(score_modes::SnowFight);
}

void CountDownTimer::DisplayTimesUp() {
    if (_timesUpImage) _timesUpImage->SetActive(true);
    GameAudio::HandOverToTimesUp();
}

void CountDownTimer::DisplayAdvert() {
    // An interstitial at every second game over of a launch (the 2nd, 4th, ...): often enough to
    // pay for the game, rare enough that a quick rematch is not held up each time.
    if (_numGameOvers % 2 == 1 && _advert) _advert->ShowAdvert(false);
    _numGameOvers += 1;
    DisplayScore();
}

void CountDownTimer::DisplayScore() {
    _scoreShown = true;
    if (_timesUpImage) _timesUpImage->SetActive(false);
    if (!_finalScore) return;
    _finalScore->Object().SetActive(true);
    _finalScore->DisplayFinalScore();
}

engine::Routine CountDownTimer::FollowEndedScore() {
    // Markers still in flight may add to the total during the pause; read it every frame while
    // the total is surely alive, since at destruction it may already be gone.
    while (!_scoreShown) {
        if (_totalScore) _endedScore = _totalScore->score();
        co_await engine::NextFrame{};
    }
}

void CountDownTimer::OnDestroy() {
    // Left (back key, quit) before the panel showed the score: the game has ended, so its score
    // still counts as a best. The panel's new-best sign is not shown; nothing else changes.
    if (_gameOver && !_scoreShown) FinalScore::StoreIfNewBest(_endedScore, _tableSize);
}

engine::Routine CountDownTimer::InvokeRealtimeCoroutine(void (CountDownTimer::*action)(),
                                                        float seconds) {
    co_await engine::WaitRealSeconds{seconds};
    if (action) (this->*action)();
}

}  // namespace game
