#include "core/ui_score_total.h"

#include "engine/registry.h"
#include "engine/text.h"

namespace game {

SNOWBOUND_REGISTER(UIScoreTotal) {
    SNOWBOUND_FIELD(_totalScore);
    SNOWBOUND_FIELD(_countScore);
    SNOWBOUND_FIELD(_delayBeforeCount);
}

void UIScoreTotal::Awake() {
    _text = GetComponent<engine::ui::Text>();
    StartRoutine(Count());
}

engine::Routine UIScoreTotal::Count() {
    while (true) {
        co_await engine::WaitSeconds{_delayBeforeCount};
        if (_countScore == _totalScore) continue;
        _countScore += _countScore < _totalScore ? 1 : -1;
        UpdateText();
    }
}

void UIScoreTotal::UpdateText() {
    if (!_text) return;
    // Fits any 32-bit value with separators; the label's string keeps its capacity, so after the
    // first few steps no step reaches the heap.
    char buffer[32];
    std::size_t n = _totalScore < 1000 ? engine::Text::Decimal(_countScore, buffer, sizeof buffer)
                                       : engine::Text::Grouped(_countScore, buffer, sizeof buffer);
    _text->SetText(std::string_view(buffer, n));
}

}  // namespace game
