/*
 * Registers the present kinds and the bomb, which add no fields or methods of their own.
 */
#include "fight/targets/present.h"

namespace game {

SNOWBOUND_REGISTER(Present) {}
SNOWBOUND_REGISTER(Present1) {}
SNOWBOUND_REGISTER(Present2) {}
SNOWBOUND_REGISTER(Present3) {}
SNOWBOUND_REGISTER(Present4) {}
SNOWBOUND_REGISTER(Present5) {}
SNOWBOUND_REGISTER(Present6) {}
SNOWBOUND_REGISTER(Bomb) {}

}  // namespace game
