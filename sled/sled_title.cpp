/*
 * Links the title's fade to the ride: StartFade only sets an animator trigger, and the ride starts
 * when OnFinishFading is called by its registered name.
 */
#include "sled/sled_title.h"

#include "engine/animation.h"
#include "engine/registry.h"
#include "sled/sled.h"

namespace game {

SNOWBOUND_REGISTER(SledTitle) {
    SNOWBOUND_FIELD(_sled, engine::Required);
    t.Method("StartFade", &SledTitle::StartFade);
    t.Method("OnFinishFading", &SledTitle::OnFinishFading);
}

void SledTitle::StartFade() {
    if (auto* animator = GetComponent<engine::Animator>()) animator->SetTrigger("startFading");
}

void SledTitle::OnFinishFading() { _sled->StartMoving(); }

}  // namespace game
