// A floating score text: shown where a hit happened, it glides a fixed fraction of the remaining
// way to a spot on the canvas each frame (not scaled by time, so it keeps moving while the game
// is frozen) and hands its value to a callback once it is close enough.
#pragma once

#include <cstdint>
#include <functional>

#include "core/object_pool.h"
#include "engine/camera.h"
#include "engine/math.h"
#include "engine/ui.h"

namespace game {

// Called once with the marker's value when it arrives. A lambda capturing one pointer is kept
// inside std::function without reaching the heap.
using ScoreCallback = std::function<void(int)>;

// The text becomes `prefix` directly followed by `value` in decimal ("+3", "*2"), built without a
// heap string.
void SetPrefixedDecimal(engine::ui::Text& text, char prefix, long long value);

class UIScorePoint : public RecycleObject {
    SNOWBOUND_COMPONENT(UIScorePoint, RecycleObject)
public:
    // "+" and the value.
    void SetScoreGained(int scoreGained);
    // "-" and the magnitude; the callback still receives the value with its sign.
    void SetScoreMinus(int scoreMinus);
    // Starts the flight from a world point (projected through `camera`) to `moveToPos`, a UI
    // object's world position (screen pixels). Callers parent the marker to their canvas (not
    // keeping its world position) before calling this.
    void Setup(const engine::Vector3& fromPosition, const engine::Vector3& moveToPos,
               ScoreCallback onReachDestination, bool textRightAligned, engine::Camera* camera);

    int Score() const { return _score; }
    const engine::Vector3& MoveToPos() const { return _moveToPos; }
    engine::ui::Text* GetText() const { return _text; }

protected:
    void Awake() override;
    void Update() override;

    float _floatStep = 0.5f;
    float _distanceBeforeAddToScore = 1;
    engine::ui::Text* _text = nullptr;
    engine::ui::RectTransform* _rectTransform = nullptr;
    engine::Vector3 _moveToPos{0, 0, 0};
    std::int32_t _score = 0;
    ScoreCallback _onReachDestination;
    engine::Camera* _camera = nullptr;
};

// One kind per marker template.
class UIScorePointPlus : public UIScorePoint {
    SNOWBOUND_COMPONENT(UIScorePointPlus, UIScorePoint)
};
class UIScorePointMinus : public UIScorePoint {
    SNOWBOUND_COMPONENT(UIScorePointMinus, UIScorePoint)
};
class UITimeGained : public UIScorePoint {
    SNOWBOUND_COMPONENT(UITimeGained, UIScorePoint)
};

}  // namespace game
