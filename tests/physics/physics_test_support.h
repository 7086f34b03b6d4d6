// Shared pieces of the physics tests: a component that records what the physics layer reports,
// one that sinks its body by a fixed distance per step, and a harness stepping one physics step
// per frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics.h"
#include "support/harness.h"

namespace physics_tests {

struct Report {
    std::string what;   // "contact", "enter", "stay", "exit"
    std::string other;  // the other collider's object name
    std::int64_t step;  // physics step it came in
    engine::Vector3 relativeVelocity{0};
    engine::Vector3 point{0};
    engine::Vector3 normal{0};
};

class PhysRecorder : public engine::Component {
    SNOWBOUND_COMPONENT(PhysRecorder, engine::Component)
public:
    std::vector<Report> reports;
    // Deactivates this object from inside its own contact handler (like a recycled target).
    bool deactivateOnContact = false;

    int Count(const std::string& what) const;
    const Report* First(const std::string& what) const;
    std::string Sequence() const;  // "enter,stay,stay,exit" with runs of stays folded: "enter,stay*3,exit"

    void OnCollisionEnter(const engine::Collision& c) override;
    void OnTriggerEnter(engine::Collider& c) override;
    void OnTriggerStay(engine::Collider& c) override;
    void OnTriggerExit(engine::Collider& c) override;
};

class Sinker : public engine::Component {
    SNOWBOUND_COMPONENT(Sinker, engine::Component)
public:
    float perStep = 0.1f;
    void FixedUpdate() override;
};

std::int64_t PhysicsSteps();

// Counts what Bullet allocates (through its own allocator hook) while the object lives.
class BulletAllocations {
public:
    BulletAllocations();
    ~BulletAllocations();
    BulletAllocations(const BulletAllocations&) = delete;
    BulletAllocations& operator=(const BulletAllocations&) = delete;
    long Count() const;
    void Reset();
};

// One physics step (0.02 s) per frame.
testing_support::HarnessOptions OneStepPerFrame();

}  // namespace physics_tests
