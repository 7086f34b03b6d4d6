// Numbers read from asset files. A value a float cannot hold (1e39 becomes infinity) or an integer
// that does not fit its field (4294967306 would wrap to 10) is refused, never converted: nothing a
// loader accepts may turn into NaN, infinity or a silently different number later.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::json_number {

// A finite number that fits a float.
inline bool Float(const nlohmann::json& v, float& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(FLT_MAX)) return false;
    out = static_cast<float>(d);
    return true;
}

// A finite number (as a double).
inline bool Double(const nlohmann::json& v, double& out) {
    if (!v.is_number()) return false;
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
}

// An integer (no fraction in the file) within [lo, hi].
inline bool Integer(const nlohmann::json& v, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return false;
        out = static_cast<std::int64_t>(u);
    } else if (v.is_number_integer()) {
        out = v.get<std::int64_t>();
    } else {
        return false;
    }
    return out >= lo && out <= hi;
}

// "expected a number, got string" / "out of range: 1e+39 does not fit a float" for Float's refusals.
inline std::string FloatProblem(const nlohmann::json& v) {
    if (!v.is_number()) return std::string("expected a number, got ") + v.type_name();
    return "number out of range: " + v.dump() + " does not fit a float";
}

inline std::string IntegerProblem(const nlohmann::json& v, std::int64_t lo, std::int64_t hi) {
    if (!v.is_number_integer()) return std::string("expected an integer, got ") + v.type_name();
    return "integer out of range: " + v.dump() + " (expected " + std::to_string(lo) + " to " + std::to_string(hi) +
           ")";
}

}  // namespace engine::json_number
