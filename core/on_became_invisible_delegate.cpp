#include "core/on_became_invisible_delegate.h"

namespace game {

void OnBecameInvisibleDelegate::OnBecameInvisible() {
    if (_delegateCallTo) _delegateCallTo->SendMessage("OnBecameInvisible");
}

SNOWBOUND_REGISTER(OnBecameInvisibleDelegate) {
    t.Field("_delegateCallTo", &OnBecameInvisibleDelegate::_delegateCallTo);
}

}  // namespace game
