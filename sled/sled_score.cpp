/*
 * Sends the points of an award on a visible flight and adds them to the total only on landing.
 * AddScore takes a marker from the pool or instantiates one, and gives it a callback. That
 * callback leads to OnReachDestination, which adds the points and puts the marker back for a later
 * award.
 */
#include "sled/sled_score.h"

#include "core/ui_score_point.h"
#include "core/ui_score_total.h"
#include "engine/camera.h"
#include "engine/scene.h"
#include "engine/scene_memory.h"
#include "engine/ui.h"

namespace game {

void SledScore::Awake() { _camera = engine::Camera::Main(); }

// Markers join the pool only after landing, so three awards in flight together need three
// instances.
UIScorePoint* SledScore::TryPoolScorePoint() {
    if (scorePointPool.empty()) return &engine::Objects::Instantiate(*_scorePointPlusPrefab);
    UIScorePoint* marker = scorePointPool.front();
    marker->Object().SetActive(true);
    scorePointPool.erase(scorePointPool.begin());
    return marker;
}

void SledScore::AddScore(int score, const engine::Vector3& fromPosition) {
    UIScorePoint* marker = TryPoolScorePoint();
    marker->GetTransform().SetParent(&_canvas->GetTransform(), false);
    marker->SetScoreGained(score);
    // The callback keeps plain pointers, so this component and the marker must both outlive the
    // flight.
    marker->Setup(fromPosition, _totalScore->GetTransform().Position(),
                  [this, marker](int points) { OnReachDestination(marker, points); }, true,
                  _camera);
}

void SledScore::OnReachDestination(UIScorePoint* marker, int points) {
    _totalScore->SetScore(_totalScore->score() + points);
    engine::ScopedSceneMemory sceneMemory;  // the pool's list grows with it
    scorePointPool.push_back(marker);
}

int SledScore::GetTotalScore() const { return _totalScore->score(); }

SNOWBOUND_REGISTER(SledScore) {
    SNOWBOUND_FIELD(_scorePointPlusPrefab, engine::Required);
    SNOWBOUND_FIELD(_totalScore, engine::Required);
    SNOWBOUND_FIELD(_canvas, engine::Required);
}

}  // namespace game
