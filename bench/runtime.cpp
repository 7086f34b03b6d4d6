// The runtime's own costs: frames of many components, delayed calls, routine resumption and
// template copies, with heap allocations counted per operation.
#include <benchmark/benchmark.h>

#include "engine/component.h"
#include "engine/runtime.h"
#include "engine/scene.h"
#include "support/allocation_counter.h"
#include "support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace bench {

class Ticker : public engine::Component {
    SNOWBOUND_COMPONENT(Ticker, engine::Component)
public:
    void Update() override { _value += 1.0f; }
    void Tick() { ++_ticks; }
    engine::Routine Loop() {
        for (;;) co_await engine::NextFrame{};
    }
    float _value = 0;
    int _ticks = 0;
};
SNOWBOUND_REGISTER(Ticker) { SNOWBOUND_FIELD(_value); t.Method("Tick", &Ticker::Tick); }

// Does nothing in any moment: it must cost nothing per frame.
class Idle : public engine::Component {
    SNOWBOUND_COMPONENT(Idle, engine::Component)
public:
    float _a = 1, _b = 2;
};
SNOWBOUND_REGISTER(Idle) { SNOWBOUND_FIELD(_a); SNOWBOUND_FIELD(_b); }

testing_support::HarnessOptions Bare() {
    testing_support::HarnessOptions o;
    o.installBackends = false;
    return o;
}

// 1,000 active components, 100 of which have a frame step.
void BM_FrameOf1000Components(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet("[]");
    for (int i = 0; i < 1000; ++i) {
        engine::SceneObject& o = engine::Objects::Create("o");
        if (i % 10 == 0) o.AddComponent<Ticker>();
        else o.AddComponent<Idle>();
    }
    h.Step(10);
    long before = testing_support::AllocationCount();
    for (auto _ : state) h.Runtime().Frame(1.0f / 60.0f);
    state.counters["allocs/frame"] = static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_FrameOf1000Components);

// An empty frame, for the ratio.
void BM_EmptyFrame(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet("[]");
    h.Step(10);
    for (auto _ : state) h.Runtime().Frame(1.0f / 60.0f);
}
BENCHMARK(BM_EmptyFrame);

// Schedule 100 delayed calls and let them fire, per iteration.
void BM_DelayedCalls100(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet("[]");
    auto& t = *engine::Objects::Create("t").AddComponent<Ticker>();
    h.Step(2);
    long before = 0;
    for (int warm = 0; warm < 2; ++warm) {
        for (int i = 0; i < 100; ++i) t.Invoke("Tick", 0.0f);
        h.Step();
    }
    before = testing_support::AllocationCount();
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) t.Invoke("Tick", 0.0f);
        h.Runtime().Frame(1.0f / 60.0f);
    }
    state.counters["allocs/iter"] = static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DelayedCalls100);

// 100 routines waiting for the next frame, all resumed each frame.
void BM_Resume100Routines(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet("[]");
    auto& t = *engine::Objects::Create("t").AddComponent<Ticker>();
    for (int i = 0; i < 100; ++i) t.StartRoutine(t.Loop());
    h.Step(5);
    long before = testing_support::AllocationCount();
    for (auto _ : state) h.Runtime().Frame(1.0f / 60.0f);
    state.counters["allocs/frame"] = static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Resume100Routines);

// Copying a prepared template of 10 objects and 20 components, then deleting the copy.
void BM_TemplateCopy(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet("[]");
    std::string json = R"([{"name": "T", "active": true, "components": [{"type": "Ticker"}, {"type": "Idle"}], "children": [)";
    for (int i = 0; i < 9; ++i)
        json += std::string(i ? "," : "") + R"({"name": "c", "components": [{"type": "Ticker"}, {"type": "Idle"}]})";
    json += "]}]";
    h.LoadSnippet(json);
    engine::SceneObject& source = h.Get("T");
    for (auto _ : state) {
        engine::SceneObject& copy = engine::Objects::Instantiate(source);
        h.Scene().DestroyImmediate(copy);
    }
}
BENCHMARK(BM_TemplateCopy);

// The pooled path: reactivating a parked copy and restarting it instead of copying.
void BM_PooledReuse(benchmark::State& state) {
    testing_support::Harness h(Bare());
    h.LoadSnippet(R"([{"name": "T", "components": [{"type": "Ticker"}, {"type": "Idle"}]}])");
    engine::SceneObject& copy = engine::Objects::Instantiate(h.Get("T"));
    h.Step(2);
    long before = testing_support::AllocationCount();
    for (auto _ : state) {
        copy.SetActive(false);
        copy.SetActive(true);
        copy.SendMessage("Start");
        h.Runtime().Frame(1.0f / 60.0f);
    }
    state.counters["allocs/iter"] = static_cast<double>(testing_support::AllocationCount() - before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PooledReuse);

}  // namespace bench

BENCHMARK_MAIN();
