#include "fight/shared/target_registry.h"
#include "fight/targets/spawner.h"
