#include "engine/render/resolution_scaler.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// The window's frame time at rank p (0..1) of its sorted copy.
double Rank(std::array<double, ResolutionScaler::kWindow> frames, double p) {
    const auto k = static_cast<std::size_t>(p * (frames.size() - 1));
    std::nth_element(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(k), frames.end());
    return frames[k];
}

float Quantised(float s) {
    const float steps = std::floor(s / ResolutionScaler::kStep + 1e-3f);
    return std::clamp(steps * ResolutionScaler::kStep, ResolutionScaler::kFloor, 1.0f);
}
}  // namespace

bool ResolutionScaler::Note(double workMs, bool viewDrawn) {
    if (!viewDrawn) return false;
    _frames[static_cast<std::size_t>(_count++)] = workMs;
    if (_count < kWindow) return false;
    _count = 0;
    // The median decides (a lone slow frame, a load or a hitch, moves nothing); the 90th
    // percentile guards the slow frames a steady median can hide.
    const float before = _scale;
    Judge(Rank(_frames, 0.5), Rank(_frames, 0.9));
    return _scale != before;
}

void ResolutionScaler::Judge(double median, double slow) {
    if (_wait > 0) --_wait;
    if (_climbWait > 0) --_climbWait;
    if (_onTrial) {
        _onTrial = false;
        if (median > 0.9 * _trialFromMedian) {
            // Not faster by a tenth: back to where it was, and no trial for a while. A scale
            // between pays for a filtered upscale; the floor's exact doubling is cheaper, so the
            // next trial goes there.
            _straightToFloor = _scale > kFloor;
            _scale = _trialFrom;
            _wait = _straightToFloor ? 0 : _nextWait;
            if (!_straightToFloor) _nextWait = std::min(_nextWait * 2, kLongestWait);
            return;
        }
        _nextWait = kFirstWait;  // it paid: later trials may come sooner
    }
    // Only frames that miss the target rate count: a view that keeps up stays at full size, however
    // close to the budget it runs.
    const bool tooLong = median > 0.95 * _budgetMs || slow > 1.4 * _budgetMs;
    if (_climbed) {
        _climbed = false;
        if (tooLong) {
            // The step up missed the rate (from the floor it pays for a filtered upscale, which the
            // estimate leaves out): back down at once, and no climb for a while, longer each time.
            _scale = _climbedFrom;
            _climbWait = _nextClimbWait;
            _nextClimbWait = std::min(_nextClimbWait * 2, kLongestWait);
            return;
        }
        _nextClimbWait = kFirstWait;
    }
    if (tooLong && _scale > kFloor && _wait == 0) {
        // Down to the scale whose pixels would bring the median to 80 % of the budget, as if all
        // of the frame were fill (so at least one step; never below the floor).
        const double worst = std::max(median, slow / 1.4);
        const float wanted = _scale * static_cast<float>(std::sqrt(0.8 * _budgetMs / worst));
        _onTrial = true;
        _trialFrom = _scale;
        _trialFromMedian = median;
        _scale = _straightToFloor ? kFloor : std::min(Quantised(wanted), Quantised(_scale - kStep));
        _straightToFloor = false;
        return;
    }
    if (!tooLong && _scale < 1.0f) {
        // Up one step only if the frame would stay well inside the budget there, again as if all
        // of it grew with the pixels: an overestimate, so a climb does not bounce back down.
        const float up = Quantised(_scale + kStep * 1.5f);
        const double grow = (static_cast<double>(up) * up) / (static_cast<double>(_scale) * _scale);
        if (median * grow < 0.75 * _budgetMs && slow * grow < 1.1 * _budgetMs && _climbWait == 0) {
            _climbed = true;
            _climbedFrom = _scale;
            _scale = up;
        }
    }
}

}  // namespace engine
