#include "engine/math.h"
#include "sled/sled.h"
#include <SDL.h>
