// The sled run's score: each collected pickup sends a floating marker from where it was to the
// running total, and its points join the total when the marker arrives. Markers are kept in a
// pool of this component's own.
#pragma once

#include <vector>

#include "engine/component.h"
#include "engine/math.h"

namespace engine {
class Camera;
namespace ui {
class Canvas;
}
}  // namespace engine

namespace game {

class UIScorePoint;
class UIScoreTotal;

class SledScore : public engine::Component {
    SNOWBOUND_COMPONENT(SledScore, engine::Component)
public:
    // A marker for `score` points flies from the world point to the total; the points are
    // added when it arrives.
    void AddScore(int score, const engine::Vector3& fromPosition);
    // The running total's score (points whose markers are still flying are not in it).
    int GetTotalScore() const;

    UIScoreTotal* _totalScore = nullptr;

    const std::vector<UIScorePoint*>& ScorePointPool() const { return scorePointPool; }

protected:
    void Awake() override;

private:
    UIScorePoint* TryPoolScorePoint();
    void OnReachDestination(UIScorePoint* marker, int points);

    UIScorePoint* _scorePointPlusPrefab = nullptr;
    engine::ui::Canvas* _canvas = nullptr;
    engine::Camera* _camera = nullptr;
    std::vector<UIScorePoint*> scorePointPool;
};

}  // namespace game
