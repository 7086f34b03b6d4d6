// A recorded ride: the rider's position and heading at a fixed rate, packed into a few kilobytes
// for the stored settings. The first sample is kept whole, every later one as its step from the
// one before in millimetres (and its heading in hundredths of a degree), with a checksum over
// everything, so a damaged or foreign recording is told from a good one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/math.h"

namespace game {

struct GhostSample {
    engine::Vector3 position;
    float heading = 0;  // degrees about the up axis; 0 faces +z
};

struct GhostRecording {
    std::int32_t date = 0;   // YYYYMMDD of the ride
    std::int32_t score = 0;  // the ride's score
    int rate = 10;           // samples per second
    std::vector<GhostSample> samples;

    static constexpr int MaxRate = 60;
    static constexpr std::size_t MaxSamples = 6000;  // ten minutes at ten a second
    float Seconds() const { return samples.empty() ? 0.0f : static_cast<float>(samples.size() - 1) / static_cast<float>(rate); }
    // The rider at `seconds` from the start, between the samples around it (held at the ends).
    GhostSample At(float seconds) const;
};

std::vector<std::uint8_t> EncodeGhost(const GhostRecording& recording);
// nullopt, with what is wrong in `why`, for anything that is not a whole recording of this kind.
std::optional<GhostRecording> DecodeGhost(std::span<const std::uint8_t> bytes, std::string& why);

}  // namespace game
