#include "sled/sled_score.h"
#include "sled/sled.h"
