/*
 * Turns each reported hit into a combo step, a value and a floating marker, whose callback changes
 * the score total or the clock on arrival. The hit handlers keep one order: leave if the game has
 * ended, update the combo against the old time window, then restart the window. Count, type and
 * value stay between hits, so a hit that does not count can reuse the latest value. When no marker
 * can be made, the change is applied at once.
 */
#include "fight/scoring/player_combo_score.h"

#include "core/lifetime_stats.h"
#include <array>

#include "core/game_audio.h"
#include "core/object_pool.h"
#include "core/ui_score_total.h"
#include "engine/registry.h"
#include "engine/time.h"
#include "fight/scoring/count_down_timer.h"

namespace game {

// The names stand in the order of the enum's values 0, 1 and 2, so change both together. The array
// is static, which keeps the returned span valid after the call.
std::span<const std::string_view> EnumNames(PlayerComboScore::ComboType) {
    static constexpr std::array<std::string_view, 3> names{"Plus", "Minus", "None"};
    return names;
}

SNOWBOUND_REGISTER(PlayerComboScore) {
    // The two required references are used below without a null check; the canvas and the combo
    // text are tested first and may be left empty.
    SNOWBOUND_FIELD(_countDownTimer, engine::Required);
    SNOWBOUND_FIELD(_totalScore, engine::Required);
    SNOWBOUND_FIELD(_camera);
    SNOWBOUND_FIELD(_canvas);
    SNOWBOUND_FIELD(_comboTimer);
    SNOWBOUND_FIELD(_comboAchieved);
    SNOWBOUND_FIELD(_comboType);
    SNOWBOUND_FIELD(_numCombo);
    SNOWBOUND_FIELD(_numScoreGainedFromCombo);
    SNOWBOUND_FIELD(_comboTimeCheck);
    t.Method("ResetComboScore", &PlayerComboScore::ResetComboScore);
}

void PlayerComboScore::Update() { HideComboAchievemntWhenTimeUp(); }

// The end of the window still counts: with a last hit at 10 s and a timer of 2, a hit at 12 s
// continues the combo and one at 12.1 s starts a new one. HideComboAchievemntWhenTimeUp tests the
// exact opposite.
bool PlayerComboScore::WithinComboTime() const {
    return engine::Time::GameTime() <= static_cast<double>(_comboTimeCheck) + _comboTimer;
}

void PlayerComboScore::SaveComboCheckTime() {
    _comboTimeCheck = static_cast<float>(engine::Time::GameTime());
}

bool PlayerComboScore::GameEnded() const {
    // A ball still flying when the player leaves the ended game (the exit sets the time scale
    // back to 1) may hit: the ended game's score is final, so such hits make nothing.
    return _countDownTimer->GameOver();
}

// A continued combo is worth the hit's own score plus the count before it, with the sign of its
// kind. Elves worth 1 give 1, 2, 3; bombs worth -5 give -5, -6, -7. The bonus comes from the
// count, not from the previous value, so hits of different worth do not carry over into each
// other.
void PlayerComboScore::UpdateNumCombo(ComboType kind, int score) {
    if (WithinComboTime() && kind == _comboType) {
        int old = _numCombo;
        _numCombo = old + 1;
        _numScoreGainedFromCombo = kind == ComboType::Plus ? score + old : score - old;
        if (kind == ComboType::Plus) LifetimeStats::Offer(LifetimeStats::Counter::BestCombo, _numCombo);
        if (_comboAchieved) {
            SetPrefixedDecimal(*_comboAchieved, '*', _numCombo);
            _comboAchieved->SetEnabled(true);
        }
        GameAudio::PlayComboStep(_numCombo);
    } else {
        // Reached when the window has passed or the kind has changed. After a reset the type is
        // None, which matches neither kind of hit, so the next one starts at 1 even inside the
        // window. A count of 1 is not displayed.
        _comboType = kind;
        _numCombo = 1;
        _numScoreGainedFromCombo = score;
        if (_comboAchieved) _comboAchieved->SetEnabled(false);
    }
}

void PlayerComboScore::OnHitElfWithPresent(const engine::Vector3& collisionPoint,
                                           UIScorePoint* scorePointPrefab, int scoreGained,
                                           bool UpdateCombo) {
    if (GameEnded()) return;
    // Must run before SaveComboCheckTime: once the time is stamped, WithinComboTime would hold for
    // this very hit and an expired combo would go on.
    if (UpdateCombo) UpdateNumCombo(ComboType::Plus, scoreGained);
    SaveComboCheckTime();
    // Without UpdateCombo, scoreGained is ignored and the stored value is used, which is 0 right
    // after a reset.
    CreatePlusScoreUI(_numScoreGainedFromCombo, collisionPoint,
                      _totalScore->GetTransform().Position(),
                      [this](int value) { AddToTotal(value); },
                      scorePointPrefab, true);
    // A hit that does not count leaves _numCombo as it was, so going on could fire the power-up
    // again for the same count. With a step of 5, counts 5 and 10 trigger it.
    if (!UpdateCombo || !_player) return;
    // A step of 0 or less would divide by zero: no power-up then.
    int step = _player->numComboActivatesPowerUp();
    if (step >= 1 && _numCombo % step == 0) _player->ActivatePowerUp();
}

void PlayerComboScore::OnHitElfWithBomb(const engine::Vector3& collisionPoint,
                                        UIScorePoint* scorePointPrefab, int scoreDeducted) {
    if (GameEnded()) return;
    UpdateNumCombo(ComboType::Minus, scoreDeducted);
    SaveComboCheckTime();
    // The value is negative, so AddTime shortens the game: two bombs of -5 in one combo take 5 and
    // then 6 seconds.
    CreateMinusScoreUI(_numScoreGainedFromCombo, collisionPoint,
                       _countDownTimer->GetTransform().Position(),
                       [this](int value) { _countDownTimer->AddTime(static_cast<float>(value)); },
                       scorePointPrefab, false);
}

void PlayerComboScore::OnHitReindeer(int timeGained, const engine::Vector3& collisionPoint,
                                     UIScorePoint* scorePointPrefab, bool UpdateCombo) {
    if (GameEnded()) return;
    // A score of 0 still raises the count. As the third hit of a combo it stores count 3 and value
    // 2, while the marker carries timeGained unchanged.
    if (UpdateCombo) UpdateNumCombo(ComboType::Plus, 0);
    SaveComboCheckTime();
    // Raised now, lowered on arrival: the clock does not end the game while a bonus flies.
    _countDownTimer->SetPendingIncreaseTime(_countDownTimer->pendingIncreaseTime() + 1);
    CreatePlusScoreUI(timeGained, collisionPoint, _countDownTimer->GetTransform().Position(),
                      [this](int value) {
                          // The time is added before the pending count drops, so the clock never
                          // sees the bonus as landed while its seconds are still missing.
                          _countDownTimer->AddTime(static_cast<float>(value));
                          _countDownTimer->SetPendingIncreaseTime(
                              _countDownTimer->pendingIncreaseTime() - 1);
                      },
                      scorePointPrefab, false);
}

void PlayerComboScore::OnHitShield(const engine::Vector3& collisionPoint,
                                   UIScorePoint* scorePointPrefab, int scoreGained) {
    if (GameEnded()) return;
    // Moves the window's start but leaves count, type and value alone, so the next elf hit in time
    // continues the combo from where it stood.
    SaveComboCheckTime();
    CreatePlusScoreUI(scoreGained, collisionPoint, _totalScore->GetTransform().Position(),
                      [this](int value) { AddToTotal(value); },
                      scorePointPrefab, true);
}

void PlayerComboScore::ResetComboScore() {
    _comboType = ComboType::None;
    _numCombo = 0;
    _numScoreGainedFromCombo = 0;
    if (_comboAchieved) _comboAchieved->SetEnabled(false);
}

void PlayerComboScore::HideComboAchievemntWhenTimeUp() {
    if (!_comboAchieved || !_comboAchieved->Enabled()) return;
    // Takes away the text alone; the old count and type stay until the next counted hit finds the
    // window closed and starts over.
    if (engine::Time::GameTime() > static_cast<double>(_comboTimeCheck) + _comboTimer)
        _comboAchieved->SetEnabled(false);
}

void PlayerComboScore::CreatePlusScoreUI(int score, const engine::Vector3& fromPosition,
                                         const engine::Vector3& moveToPosition,
                                         ScoreCallback onReachDestination,
                                         UIScorePoint* scorePointPrefab, bool textRightAligned) {
    CreateScoreUI(false, score, fromPosition, moveToPosition, std::move(onReachDestination),
                  scorePointPrefab, textRightAligned);
}

void PlayerComboScore::CreateMinusScoreUI(int score, const engine::Vector3& fromPosition,
                                          const engine::Vector3& moveToPosition,
                                          ScoreCallback onReachDestination,
                                          UIScorePoint* scorePointPrefab, bool textRightAligned) {
    CreateScoreUI(true, score, fromPosition, moveToPosition, std::move(onReachDestination),
                  scorePointPrefab, textRightAligned);
}

void PlayerComboScore::CreateScoreUI(bool minus, int score, const engine::Vector3& fromPosition,
                                     const engine::Vector3& moveToPosition,
                                     ScoreCallback onReachDestination,
                                     UIScorePoint* scorePointPrefab, bool textRightAligned) {
    // A null prefab skips the pool and ends in the same fallback as a failed creation or cast.
    auto* marker = scorePointPrefab ? engine::Cast<UIScorePoint>(ObjectPool::Create(scorePointPrefab))
                                    : nullptr;
    if (!marker) {
        // No marker to carry it: apply the change now rather than lose it (a reindeer bonus
        // would otherwise keep the clock waiting for ever).
        if (onReachDestination) onReachDestination(score);
        return;
    }
    if (_canvas) marker->GetTransform().SetParent(&_canvas->GetTransform(), false);
    if (minus) marker->SetScoreMinus(score);
    else marker->SetScoreGained(score);
    marker->Setup(fromPosition, moveToPosition, std::move(onReachDestination), textRightAligned,
                  _camera);
}

// Reads the total on arrival, not at the hit, so markers in flight together add up: from 10, a 2
// and a 3 give 15.
void PlayerComboScore::AddToTotal(int value) { _totalScore->SetScore(_totalScore->score() + value); }

}  // namespace game
