#include "engine/math.h"
#include "engine/cycle_a.h"
