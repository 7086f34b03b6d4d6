#include "test_components.h"

#include "engine/time.h"

namespace runtime_tests {

std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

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
void Recorder::Say(std::string_view text) { _label = text; }
void Recorder::Count(float n) { _lastCount = n; }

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

engine::Routine Recorder::EveryFrame() {
    for (;;) {
        Note(*this, "Frame");
        co_await engine::NextFrame{};
    }
}

SNOWBOUND_REGISTER(Recorder) {
    t.Field("_label", &Recorder::_label);
    t.Method("Ping", &Recorder::Ping);
    t.Method("Say", &Recorder::Say);
    t.Method("Count", &Recorder::Count);
}

SNOWBOUND_REGISTER(Linker) {
    t.Field("_target", &Linker::_target);
    t.Field("_node", &Linker::_node);
    t.Field("_recorder", &Linker::_recorder);
    t.Field("_list", &Linker::_list);
    t.Field("_speed", &Linker::_speed);
    t.Field("_count", &Linker::_count);
    t.Field("_flag", &Linker::_flag);
    t.Field("_text", &Linker::_text);
    t.Field("_offset", &Linker::_offset);
    t.Field("_tint", &Linker::_tint);
    t.Field("_mask", &Linker::_mask);
    t.Field("_turn", &Linker::_turn);
}

void Gatherer::Awake() {
    std::vector<Recorder*> found;
    Object().GetComponentsInChildren(found);
    _foundInAwake = static_cast<int>(found.size());
}
SNOWBOUND_REGISTER(Gatherer) {}

SNOWBOUND_REGISTER(StrictLinker) { t.Field("_needed", &StrictLinker::_needed, engine::Required); }

}  // namespace runtime_tests
