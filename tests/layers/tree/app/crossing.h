#include "engine/scene.h"
#include "engine/detail/component_inl.h"
