/*
 * Passes a component's enabled changes, delayed calls and routines on to the scene that owns its
 * object, which keeps the lists and runs them. Methods to call later are found by name in the
 * component's registered type.
 */
#include "engine/component.h"

#include <string>

#include "engine/log.h"
#include "engine/runtime.h"
#include "engine/time.h"

namespace engine {

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    // The flag is stored before the scene hears of it. On templates and objects not yet in the
    // scene it is just recorded.
    if (_object->_inScene && !_object->IsTemplate()) _object->OwnerScene().OnEnabledChanged(*this);
}

void Component::Invoke(std::string_view method, float delay) {
    if (_object->IsTemplate()) return;
    const MethodInfo* m = Type().FindMethod(method);
    if (!m) {
        Log::Error("Invoke: " + Type().Name() + " has no method \"" + std::string(method) + "\"");
        return;
    }
    // The delay becomes an absolute game time: 0.5 asked for at 12.0 is due at 12.5.
    _object->OwnerScene().Invoke(*this, *m, Time::GameTime() + static_cast<double>(delay));
}

void Component::CancelInvoke(std::string_view method) {
    _object->OwnerScene().CancelInvoke(*this, method);
}

void Component::CancelInvoke() { _object->OwnerScene().CancelInvoke(*this, {}); }

bool Component::IsInvoking(std::string_view method) const {
    return _object->OwnerScene().IsInvoking(*this, method);
}

RoutineId Component::StartRoutine(Routine routine) {
    return _object->OwnerScene().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(RoutineId id) { _object->OwnerScene().StopRoutine(*this, id); }

void Component::StopAllRoutines() { _object->OwnerScene().StopRoutines(*this); }

}  // namespace engine
