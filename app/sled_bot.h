// Knobs of the built-in --autoplay sled bot, for benchmarks that play whole games in-process.
#pragma once

namespace app {

// The sled bot steers for at most `rideSecondsPerLife` seconds of each life and then lets go (so
// that an autoplayed launch ends), and plays `runsPerLaunch` runs before it leaves the game-over
// menu up. Defaults: 40 seconds, 3 runs.
void SetSledAutoplayLimits(double rideSecondsPerLife, int runsPerLaunch);

}  // namespace app
