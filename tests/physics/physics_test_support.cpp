/*
 * Counts Bullet's heap use, records collision and trigger callbacks, and sinks a body at a fixed
 * rate, all for use by physics tests. The counter swaps Bullet's global allocation hooks when
 * built and installs the engine's pair when destroyed. Its tally is one file-level variable, so
 * two counters alive together would share and reset the same number. The recorder's handlers
 * append reports in the order they arrive, each stamped with the current physics step, and its
 * lookup methods scan that list.
 */
#include "physics_test_support.h"

#include <cstdlib>

#include <LinearMath/btAlignedAllocator.h>

#include "engine/runtime.h"
#include "engine/scene_memory.h"

namespace physics_tests {

namespace {
long g_bulletAllocations = 0;
// As the engine's own hook: scene memory first; only what reaches the heap is counted.
void* CountingAlloc(std::size_t n) {
    // A request served here leaves the tally alone, so a count of zero means no fallback to the
    // heap, not that Bullet asked for nothing.
    if (void* p = engine::scene_memory::Allocate(n)) return p;
    ++g_bulletAllocations;
    return std::malloc(n);
}
void CountingFree(void* p) { engine::scene_memory::FreeAny(p); }
}  // namespace

BulletAllocations::BulletAllocations() {
    g_bulletAllocations = 0;
    btAlignedAllocSetCustom(CountingAlloc, CountingFree);
}
BulletAllocations::~BulletAllocations() {
    btAlignedAllocSetCustom(&engine::scene_memory::AllocateOrHeap, &engine::scene_memory::FreeAny);
}
long BulletAllocations::Count() const { return g_bulletAllocations; }
void BulletAllocations::Reset() { g_bulletAllocations = 0; }

std::int64_t PhysicsSteps() { return engine::Runtime::Current().GetTime().physicsStepCount; }

testing_support::HarnessOptions OneStepPerFrame() {
    testing_support::HarnessOptions o;
    o.frameTime = 0.02f;
    return o;
}

int PhysRecorder::Count(const std::string& what) const {
    int n = 0;
    for (const Report& r : reports) n += r.what == what;
    return n;
}

const Report* PhysRecorder::First(const std::string& what) const {
    for (const Report& r : reports)
        if (r.what == what) return &r;
    return nullptr;
}

std::string PhysRecorder::Sequence() const {
    std::string out;
    for (std::size_t i = 0; i < reports.size();) {
        std::size_t j = i;
        while (j < reports.size() && reports[j].what == reports[i].what) ++j;
        if (!out.empty()) out += ",";
        out += reports[i].what;
        // Any repeated kind folds, not just stays: two contacts in a row give "contact*2", even if
        // they name different objects.
        if (j - i > 1) out += "*" + std::to_string(j - i);
        i = j;
    }
    return out;
}

void PhysRecorder::OnCollisionEnter(const engine::Collision& c) {
    Report r{"contact", c.collider->Object().Name(), PhysicsSteps()};
    r.relativeVelocity = c.relativeVelocity;
    // Without contact points, point and normal keep the zero defaults from Report.
    if (c.ContactCount() > 0) {
        r.point = c.GetContact(0).point;
        r.normal = c.GetContact(0).normal;
    }
    reports.push_back(r);
    // Comes after the push, so the report is already stored when switching off sets anything else
    // going.
    if (deactivateOnContact) Object().SetActive(false);
}
void PhysRecorder::OnTriggerEnter(engine::Collider& c) {
    reports.push_back({"enter", c.Object().Name(), PhysicsSteps()});
}
void PhysRecorder::OnTriggerStay(engine::Collider& c) {
    reports.push_back({"stay", c.Object().Name(), PhysicsSteps()});
}
void PhysRecorder::OnTriggerExit(engine::Collider& c) {
    reports.push_back({"exit", c.Object().Name(), PhysicsSteps()});
}

SNOWBOUND_REGISTER(PhysRecorder) { SNOWBOUND_FIELD(deactivateOnContact); }

void Sinker::FixedUpdate() {
    auto* rb = GetComponent<engine::RigidBody>();
    rb->MovePosition(rb->Position() + engine::Vector3(0, -perStep, 0));
}

SNOWBOUND_REGISTER(Sinker) { SNOWBOUND_FIELD(perStep); }

}  // namespace physics_tests
