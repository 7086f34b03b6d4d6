#include "engine/cycle_b.h"
