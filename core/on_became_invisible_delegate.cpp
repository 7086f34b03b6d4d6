/*
 * Relays the became-invisible message by name to the object in `_delegateCallTo`; when that is
 * null, nothing happens.
 */
#include "core/on_became_invisible_delegate.h"

namespace game {

void OnBecameInvisibleDelegate::OnBecameInvisible() {
    if (_delegateCallTo) _delegateCallTo->SendMessage("OnBecameInvisible");
}

SNOWBOUND_REGISTER(OnBecameInvisibleDelegate) {
    SNOWBOUND_FIELD(_delegateCallTo);
}

}  // namespace game
