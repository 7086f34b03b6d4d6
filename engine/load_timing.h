// Where start-up and scene loading spend their time: at the debug log level each mark writes one
// line "timing: <ms since the process started> ms: <what>" (and keeps it in the log's capture).
// At any other level a mark costs one comparison.
#pragma once

#include <string_view>

namespace engine::LoadTiming {

// Milliseconds since the process started (as early as static initialisation lets us see it).
double MsSinceStart();
void Mark(std::string_view what);

}  // namespace engine::LoadTiming
