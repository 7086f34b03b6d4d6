#include "engine/physics.h"
#include "engine/physics/world.h"
#include "engine/shared/json_asset.h"
#include "core/object_pool.h"
#include <btBulletDynamicsCommon.h>
