// The clock of one snowball-fight game: ready and go signs, the countdown, time bonuses and
// penalties, and the end of the game (freeze, advert decision, final score).
#pragma once

#include <cstdint>

#include "engine/component.h"
#include "engine/routine.h"
#include "engine/scene_object.h"
#include "engine/ui.h"

namespace game {

class Advert;
class FinalScore;
class UIScoreTotal;

// Told when a game ends (the spawners stop). Listeners add themselves while they live.
class GameOverListener {
public:
    virtual void OnGameOver() = 0;

protected:
    ~GameOverListener() = default;
};

class CountDownTimer : public engine::Component {
    SNOWBOUND_COMPONENT(CountDownTimer, engine::Component)
public:
    // Seconds added to the game's length (negative for penalties).
    void AddTime(float time);
    // Reindeer time markers still in flight; while above 0 the game cannot end.
    int pendingIncreaseTime() const { return _pendingIncreaseTime; }
    void SetPendingIncreaseTime(int value) { _pendingIncreaseTime = value; }
    // Time left <= 0.
    bool IsTimeOut() const;
    void SetSlowMotionWhenSantaPowerUp(bool slowMotion) { _slowMotion = slowMotion; }

    bool GameOver() const { return _gameOver; }
    bool CountDownStarted() const { return _startCountDown; }
    float StartTimeLeft() const { return _startTimeLeft; }
    // Who hears of the end, in order of joining; each at most once.
    static void AddGameOverListener(GameOverListener* listener);
    static void RemoveGameOverListener(GameOverListener* listener);

    // Game overs since the program started.
    static int NumGameOvers() { return _numGameOvers; }
    static void SetNumGameOvers(int value) { _numGameOvers = value; }

    // Delayed calls by name.
    void StartCountDown();
    void DisplayGoText();
    void HideGoText();

protected:
    void Start() override;
    void FixedUpdate() override;
    void OnDestroy() override;

    std::int32_t _pendingIncreaseTime = 0;
    FinalScore* _finalScore = nullptr;
    int _tableSize = 3;  // the panel's table size, taken when the game ends
    float _startTimeLeft = 90;
    engine::ui::Text* _countDownTimeText = nullptr;
    bool _startCountDown = false;
    float _startGameTime = 0;
    bool _gameOver = false;
    engine::SceneObject* _timesUpImage = nullptr;
    float _timeToInvokeHighScore = 3;
    engine::SceneObject* _readyText = nullptr;
    engine::SceneObject* _goText = nullptr;
    UIScoreTotal* _totalScore = nullptr;
    bool _slowMotion = false;
    float _slowMotionAdjustTime = 0;
    float _slowMotionTimeAdvance = 0.1f;
    Advert* _advert = nullptr;
    static std::int32_t _numGameOvers;
    // The score of the ended game as it stands, followed until the panel shows it: a player who
    // leaves during the time's-up pause still has it stored as a best.
    int _endedScore = 0;
    bool _scoreShown = false;

private:
    // The time left; slow motion's give-back is added once per physics step, in FixedUpdate.
    float GetTimeLeft() const;
    void UpdateCountDownTime();
    void CheckGameOver();
    void DisplayTimesUp();
    void DisplayAdvert();
    void DisplayScore();
    engine::Routine InvokeRealtimeCoroutine(void (CountDownTimer::*action)(), float seconds);
    engine::Routine FollowEndedScore();
};

}  // namespace game
