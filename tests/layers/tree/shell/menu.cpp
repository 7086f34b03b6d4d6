#include "shell/menu.h"
#include "sled/sled.h"
