// What an elf carries: one kind per template, pooled like every recyclable object.
#pragma once

#include "core/object_pool.h"

namespace game {

class Present : public RecycleObject {
    SNOWBOUND_COMPONENT(Present, RecycleObject)
};

class Present1 : public Present {
    SNOWBOUND_COMPONENT(Present1, Present)
};
class Present2 : public Present {
    SNOWBOUND_COMPONENT(Present2, Present)
};
class Present3 : public Present {
    SNOWBOUND_COMPONENT(Present3, Present)
};
class Present4 : public Present {
    SNOWBOUND_COMPONENT(Present4, Present)
};
class Present5 : public Present {
    SNOWBOUND_COMPONENT(Present5, Present)
};
class Present6 : public Present {
    SNOWBOUND_COMPONENT(Present6, Present)
};
// The bomb elf's load.
class Bomb : public Present {
    SNOWBOUND_COMPONENT(Bomb, Present)
};

}  // namespace game
