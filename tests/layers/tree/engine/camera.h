#include "engine/math.h"
#include "engine/detail/component_inl.h"
#include "engine/render/render_lists.h"
