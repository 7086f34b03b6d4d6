// Every enabled camera's view volume as the last visibility pass took it, so a renderer can be
// tested against the same views both in the pass and when game code asks between passes.
#pragma once

#include <cstdint>

#include "engine/bounds.h"

namespace engine {

class ViewVolumes {
public:
    // Takes the cameras' views and prepares the ground occluders: the start of a visibility pass.
    static void Capture();
    // Changes whenever the views or the ground differ from the last capture's.
    static std::uint64_t Epoch();
    // Captures so far (a renderer enabled since the last one has not been seen by any pass).
    static std::uint64_t Passes();
    // Some captured camera that draws `layer` sees `bounds` (in its frustum, not under the ground).
    static bool Sees(int layer, const Bounds& bounds);
};

}  // namespace engine
