#include "fight/targets/elf.h"
#include "sled/sled.h"
#include "shell/game.h"
#include <malloc.h>
