#include "core/ui_score_point.h"

#include <cstdlib>

#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(UIScorePoint) {
    SNOWBOUND_FIELD(_floatStep);
    SNOWBOUND_FIELD(_distanceBeforeAddToScore);
    SNOWBOUND_FIELD(_moveToPos);
    SNOWBOUND_FIELD(_score);
}
SNOWBOUND_REGISTER(UIScorePointPlus) {}
SNOWBOUND_REGISTER(UIScorePointMinus) {}
SNOWBOUND_REGISTER(UITimeGained) {}

void UIScorePoint::Awake() {
    _text = GetComponent<engine::ui::Text>();
    _rectTransform = GetComponent<engine::ui::RectTransform>();
}

void SetPrefixedDecimal(engine::ui::Text& text, char prefix, long long value) {
    char buffer[24];
    buffer[0] = prefix;
    std::size_t n = engine::Text::Decimal(value, buffer + 1, sizeof buffer - 1);
    text.SetText(std::string_view(buffer, n + 1));
}

void UIScorePoint::SetScoreGained(int scoreGained) {
    _score = scoreGained;
    if (_text) SetPrefixedDecimal(*_text, '+', scoreGained);
}

void UIScorePoint::SetScoreMinus(int scoreMinus) {
    _score = scoreMinus;
    // Through long long: the magnitude of the lowest int does not fit an int.
    if (_text) SetPrefixedDecimal(*_text, '-', std::llabs(static_cast<long long>(scoreMinus)));
}

void UIScorePoint::Setup(const engine::Vector3& fromPosition, const engine::Vector3& moveToPos,
                         ScoreCallback onReachDestination, bool textRightAligned,
                         engine::Camera* camera) {
    // The marker starts on screen where the hit was, at the hit's depth.
    engine::Vector3 start = camera ? camera->WorldToScreenPoint(fromPosition) : fromPosition;
    GetTransform().SetPosition(start);
    _moveToPos = moveToPos;
    _onReachDestination = std::move(onReachDestination);
    _camera = camera;
    if (_rectTransform)
        _rectTransform->SetPivot(textRightAligned ? engine::Vector2(1, 0) : engine::Vector2(0, 0));
}

void UIScorePoint::Update() {
    // A fixed fraction per frame, not scaled by time: markers keep flying while the game is frozen.
    engine::Transform& transform = GetTransform();
    engine::Vector3 position = engine::math::Lerp(transform.Position(), _moveToPos, _floatStep);
    transform.SetPosition(position);

    engine::Vector3 here = position;
    engine::Vector3 there = _moveToPos;
    if (_camera) {
        here = _camera->ScreenToWorldPoint(position);
        there = _camera->ScreenToWorldPoint(_moveToPos);
    }
    float dx = here.x - there.x;
    float dy = here.y - there.y;
    float d = _distanceBeforeAddToScore;
    if (dx * dx + dy * dy >= d * d) return;

    // Take the callback out first: it may start another flight on a marker from the same pool.
    ScoreCallback callback = std::move(_onReachDestination);
    _onReachDestination = nullptr;
    if (callback) callback(_score);
    Recycle();
}

}  // namespace game
