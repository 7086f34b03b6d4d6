/*
 * Makes engine callbacks observable to the runtime tests. Recorder's callbacks and routines go
 * through Note into one shared journal, while its named methods also leave counters or arguments
 * in fields. The registration blocks tie string names to fields and methods, which is how scene
 * data and calls by name reach them. The journal outlives scenes, so a test clears it before
 * counting.
 */
#include "test_components.h"

#include "engine/time.h"

namespace runtime_tests {

std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// The object's name is read at call time: Ping on "R" appends "R:Ping".
static void Note(const engine::Component& c, const char* moment) {
    Journal().push_back(c.Object().Name() + ":" + moment);
}

void Recorder::Awake() { Note(*this, "Awake"); }
void Recorder::Start() { Note(*this, "Start"); }
void Recorder::Update() {
    ++_updates;
    Note(*this, "Update");
}
void Recorder::FixedUpdate() { Note(*this, "FixedUpdate"); }
void Recorder::OnDestroy() { Note(*this, "OnDestroy"); }
void Recorder::OnEnable() { Note(*this, "OnEnable"); }
void Recorder::OnDisable() { Note(*this, "OnDisable"); }
void Recorder::Ping() {
    ++_pings;
    Note(*this, "Ping");
}
// Copies the characters, since the view may not outlive the call.
void Recorder::Say(std::string_view text) { _label = text; }
void Recorder::Count(float n) { _lastCount = n; }

// The coroutine keeps its own copy of the delay, so the second wait can still read it.
engine::Routine Recorder::Blink(float seconds) {
    Note(*this, "Blink0");
    co_await engine::WaitSeconds{seconds};
    Note(*this, "Blink1");
    co_await engine::WaitSeconds{seconds};
    Note(*this, "Blink2");
}

engine::Routine Recorder::RealBlink(float seconds) {
    co_await engine::WaitRealSeconds{seconds};
    Note(*this, "RealBlink");
}

// Notes before waiting, so starting it already gives one entry; it then runs until stopped.
engine::Routine Recorder::EveryFrame() {
    for (;;) {
        Note(*this, "Frame");
        co_await engine::NextFrame{};
    }
}

SNOWBOUND_REGISTER(Recorder) {
    SNOWBOUND_FIELD(_label);
    // Invoke and SendMessage find methods by these strings, so renaming one breaks callers without
    // a compile error.
    t.Method("Ping", &Recorder::Ping);
    t.Method("Say", &Recorder::Say);
    t.Method("Count", &Recorder::Count);
}

SNOWBOUND_REGISTER(Linker) {
    SNOWBOUND_FIELD(_target);
    SNOWBOUND_FIELD(_node);
    SNOWBOUND_FIELD(_recorder);
    SNOWBOUND_FIELD(_list);
    SNOWBOUND_FIELD(_speed);
    SNOWBOUND_FIELD(_count);
    SNOWBOUND_FIELD(_flag);
    SNOWBOUND_FIELD(_text);
    SNOWBOUND_FIELD(_offset);
    SNOWBOUND_FIELD(_tint);
    SNOWBOUND_FIELD(_mask);
    SNOWBOUND_FIELD(_turn);
}

void Gatherer::Awake() {
    std::vector<Recorder*> found;
    Object().GetComponentsInChildren(found);
    // The field starts at -1, so 0 means Awake ran and found none.
    _foundInAwake = static_cast<int>(found.size());
}
SNOWBOUND_REGISTER(Gatherer) {}

// Required belongs to this registration, not to the pointer type; Linker registers its references
// without it.
SNOWBOUND_REGISTER(StrictLinker) { SNOWBOUND_FIELD(_needed, engine::Required); }

}  // namespace runtime_tests
