#include "engine/ui/ui_internal.h"
#include "engine/shared/gl_program.h"
#include "engine/render/gl_renderer.h"
