#include "engine/physics.h"
#include "engine/physics/world.h"
#include "fight/throwing/snow_ball.h"
#include "fight/shared/target_registry.h"
