// Turns the hits that targets report into combos, and combos into score and clock changes, each
// carried by a floating marker that applies its change when it arrives.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/ui_score_point.h"
#include "engine/camera.h"
#include "engine/component.h"
#include "engine/math.h"
#include "engine/ui.h"

namespace game {

class CountDownTimer;
class UIScoreTotal;

// Who a combo can power up (Santa): every numComboActivatesPowerUp-th counted hit calls
// ActivatePowerUp. Santa's Player gives itself to the combo on its object in its Awake.
class ComboPowerUp {
public:
    virtual std::int32_t numComboActivatesPowerUp() const = 0;
    virtual void ActivatePowerUp() = 0;

protected:
    ~ComboPowerUp() = default;
};

class PlayerComboScore : public engine::Component {
    SNOWBOUND_COMPONENT(PlayerComboScore, engine::Component)
public:
    enum class ComboType : std::int32_t { Plus = 0, Minus = 1, None = 2 };

    // An elf with a present or a broken snowman. updateCombo false (a fireball kill): worth the
    // latest counted hit's value, and it does not count.
    void OnHitElfWithPresent(const engine::Vector3& collisionPoint, UIScorePoint* scorePointPrefab,
                             int scoreGained, bool UpdateCombo);
    // A bomb elf: scoreDeducted is negative; the clock loses that many seconds.
    void OnHitElfWithBomb(const engine::Vector3& collisionPoint, UIScorePoint* scorePointPrefab,
                          int scoreDeducted);
    // A reindeer: counts in the combo with value 0, adds timeGained seconds to the clock.
    void OnHitReindeer(int timeGained, const engine::Vector3& collisionPoint,
                       UIScorePoint* scorePointPrefab, bool UpdateCombo);
    // A shield hit: no combo step, the window is kept open.
    void OnHitShield(const engine::Vector3& collisionPoint, UIScorePoint* scorePointPrefab,
                     int scoreGained);
    // A throw that missed every target breaks the combo.
    void ResetComboScore();

    // Santa, who the combo powers up (null: nobody).
    void SetPowerUp(ComboPowerUp* player) { _player = player; }

    ComboType GetComboType() const { return _comboType; }
    int NumCombo() const { return _numCombo; }
    int NumScoreGainedFromCombo() const { return _numScoreGainedFromCombo; }

protected:
    void Update() override;

    CountDownTimer* _countDownTimer = nullptr;
    UIScoreTotal* _totalScore = nullptr;
    engine::Camera* _camera = nullptr;
    engine::ui::Canvas* _canvas = nullptr;
    float _comboTimer = 2;
    engine::ui::Text* _comboAchieved = nullptr;
    ComboPowerUp* _player = nullptr;
    ComboType _comboType = ComboType::None;
    std::int32_t _numCombo = 0;
    std::int32_t _numScoreGainedFromCombo = 0;
    float _comboTimeCheck = 0;

private:
    // The game is over: hits from now on score nothing.
    bool GameEnded() const;
    void UpdateNumCombo(ComboType updateCombo, int score);
    bool WithinComboTime() const;
    void SaveComboCheckTime();
    void CreatePlusScoreUI(int score, const engine::Vector3& fromPosition,
                           const engine::Vector3& moveToPosition, ScoreCallback onReachDestination,
                           UIScorePoint* scorePointPrefab, bool textRightAligned);
    void CreateMinusScoreUI(int score, const engine::Vector3& fromPosition,
                            const engine::Vector3& moveToPosition, ScoreCallback onReachDestination,
                            UIScorePoint* scorePointPrefab, bool textRightAligned);
    // Both of the above: they differ only in the marker's text.
    void CreateScoreUI(bool minus, int score, const engine::Vector3& fromPosition,
                       const engine::Vector3& moveToPosition, ScoreCallback onReachDestination,
                       UIScorePoint* scorePointPrefab, bool textRightAligned);
    void AddToTotal(int value);
    void HideComboAchievemntWhenTimeUp();
};

std::span<const std::string_view> EnumNames(PlayerComboScore::ComboType);

}  // namespace game
