// Curves of a clip: what each animated property holds, and a curve's value at a time.
#include <algorithm>

#include "engine/animation/animation_data.h"

namespace engine::animation_detail {

const char* PropertyName(Property p) {
    for (const auto& info : kProperties)
        if (info.property == p) return info.name;
    return "?";
}

void Curve::Sample(float t, float out[4]) const {
    int n = Dimension(property);
    // A time at or before the first key gets that key's value, and a single key holds at all
    // times. The curve must have at least one key.
    if (keys.size() == 1 || t <= keys.front().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.front().value[static_cast<std::size_t>(i)];
        return;
    }
    if (t >= keys.back().time) {
        for (int i = 0; i < n; ++i) out[i] = keys.back().value[static_cast<std::size_t>(i)];
        return;
    }
    // Finds the first key later than t. The two returns above rule out both ends, so `it` and `it
    // - 1` are valid.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    const Key& b = *it;
    const Key& a = *(it - 1);
    float span = b.time - a.time;
    float u = span > 0 ? (t - a.time) / span : 1;
    // Constant holds the earlier key's value; Smooth eases both ends: u = 0.25 becomes 0.0625 *
    // 2.5 = 0.15625.
    if (interpolation == Interpolation::Constant) u = 0;
    else if (interpolation == Interpolation::Smooth) u = u * u * (3 - 2 * u);
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<std::size_t>(i);
        out[i] = a.value[k] + (b.value[k] - a.value[k]) * u;
    }
}

}  // namespace engine::animation_detail
