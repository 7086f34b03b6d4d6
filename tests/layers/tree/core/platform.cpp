#include "core/object_pool.h"
#include "engine/scene.h"
#include <SDL.h>
#include <epoxy/gl.h>
#include <btBulletDynamicsCommon.h>
#include <AL/al.h>
#include <sqlite3.h>
#include <vector>
