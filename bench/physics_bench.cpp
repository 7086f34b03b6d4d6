// The physics layer's cost over bare Bullet: the same world (50 dynamic bodies held at a walking
// velocity, 20 kinematic bodies moved every step, 200 static colliders) stepped 1,000 times by
// our layer (components, transform sync, write-back, contact and trigger reports) and by plain
// Bullet code that does the same work by hand. BM_Ratio runs both in one process, interleaved,
// and reports layer / bare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "engine/physics.h"
#include "engine/physics/world.h"
#include "support/harness.h"

namespace {

// Both worlds take their start positions, velocities and mover heights from the same functions of
// index and step, so they are given the same scenario. LayerWorld loads it as JSON and drives it
// through components, while BareWorld builds it from Bullet objects. Both offer Step and Probe,
// which lets RunSteps time either one. Each measured run starts with a fresh world, built and
// destroyed while the timer is paused.
constexpr int kDynamic = 50;
constexpr int kKinematic = 20;
// The first 100 are floor slabs, the rest trees. StaticAt, Scene and BareWorld each repeat that
// split at 100, so change them together.
constexpr int kStatic = 200;
constexpr int kSteps = 1000;
// With kSteps this makes 1000 * 0.02 = 20 s of simulated time per run.
constexpr float kDt = 0.02f;

struct Placement {
    float x, y, z;
};

// Ground slabs and trees on a grid, walkers above them, movers lower down.
Placement StaticAt(int i) {
    // Slabs are 10 x 1 x 10 with centres 10 apart, so they tile a floor from -50 to 50 with its
    // top at y = 0. Trees are 2 high and centred at y = 1, so they stand on it. For i = 123, j is
    // 23, giving x = 3 * 10 - 42 = -12 and z = 2 * 10 - 42 = -22.
    if (i < 100) return {static_cast<float>(i % 10) * 10 - 45, -0.5f, static_cast<float>(i / 10) * 10 - 45};
    int j = i - 100;
    return {static_cast<float>(j % 10) * 10 - 42, 1.0f, static_cast<float>(j / 10) * 10 - 42};
}
Placement DynamicAt(int i) { return {static_cast<float>(i % 10) * 8 - 36, 0.6f, static_cast<float>(i / 10) * 8 - 16}; }
Placement KinematicAt(int i) { return {static_cast<float>(i % 10) * 8 - 36, 3.0f, static_cast<float>(i / 10) * 8 + 10}; }
// The signs depend on i % 2 and i % 3, so neighbours head different ways: walker 0 gets (-1.5,
// -1), walker 1 (1.5, 1), walker 3 (1.5, -1).
engine::Vector3 WalkVelocity(int i) { return {(i % 2) ? 1.5f : -1.5f, 0, (i % 3) ? 1.0f : -1.0f}; }
// Swings between 2.5 and 3.5, one cycle taking about 126 steps (2 pi / 0.05). Step 0 gives 3.0,
// the height from KinematicAt, so movers do not jump at the start. With a half height of 0.2 they
// stay above the tree tops at y = 2.
float KinematicY(int step) { return 3.0f + 0.5f * std::sin(static_cast<float>(step) * 0.05f); }

std::string Scene() {
    std::string s = "[";
    // snprintf cuts off an entry that does not fit, which would leave broken JSON; a longer entry
    // needs a larger buffer.
    char buf[256];
    for (int i = 0; i < kStatic; ++i) {
        Placement p = StaticAt(i);
        bool slab = i < 100;
        // Sizes here are full extents, while BareWorld's shapes take half extents: [10, 1, 10]
        // matches (5, 0.5, 5). Change both sides together.
        std::snprintf(buf, sizeof buf,
                      R"({"name": "S%d", "transform": {"position": [%g, %g, %g]}, "components": [{"type": "BoxCollider", "_size": %s}]},)",
                      i, p.x, p.y, p.z, slab ? "[10, 1, 10]" : "[0.6, 2, 0.6]");
        s += buf;
    }
    for (int i = 0; i < kDynamic; ++i) {
        Placement p = DynamicAt(i);
        std::snprintf(buf, sizeof buf,
                      R"({"name": "D%d", "transform": {"position": [%g, %g, %g]}, "components": [{"type": "BoxCollider", "_size": [0.6, 1.2, 0.6]}, {"type": "RigidBody", "_constraints": "FreezeRotation"}]},)",
                      i, p.x, p.y, p.z);
        s += buf;
    }
    for (int i = 0; i < kKinematic; ++i) {
        Placement p = KinematicAt(i);
        // The movers come last, so only their final entry omits the comma and closes a valid
        // array.
        std::snprintf(buf, sizeof buf,
                      R"({"name": "K%d", "transform": {"position": [%g, %g, %g]}, "components": [{"type": "BoxCollider", "_size": [1, 0.4, 1]}, {"type": "RigidBody", "_isKinematic": true}]}%s)",
                      i, p.x, p.y, p.z, i + 1 < kKinematic ? "," : "");
        s += buf;
    }
    return s + "]";
}

// Our layer: the runtime's physics backend stepped directly, bodies driven through the
// component API as game code drives them.
class LayerWorld {
public:
    LayerWorld() {
        testing_support::HarnessOptions o;
        o.frameTime = kDt;
        _h = std::make_unique<testing_support::Harness>(o);
        _h->LoadSnippet(Scene());
        // The names must match those written by Scene. The pointers are borrowed from the
        // harness's scene, so _h has to outlive their use.
        for (int i = 0; i < kDynamic; ++i) _dynamic.push_back(&_h->Get<engine::RigidBody>("D" + std::to_string(i)));
        for (int i = 0; i < kKinematic; ++i) _kinematic.push_back(&_h->Get<engine::RigidBody>("K" + std::to_string(i)));
        _world = _h->Runtime().Find<engine::physics_detail::World>();
    }
    void Step(int step) {
        for (int i = 0; i < kDynamic; ++i) {
            engine::Vector3 v = WalkVelocity(i);
            // Keeps the vertical speed the simulation produced; overwriting it would cancel
            // gravity on every step.
            v.y = _dynamic[static_cast<std::size_t>(i)]->Velocity().y;
            _dynamic[static_cast<std::size_t>(i)]->SetVelocity(v);
        }
        for (int i = 0; i < kKinematic; ++i) {
            engine::RigidBody* k = _kinematic[static_cast<std::size_t>(i)];
            engine::Vector3 p = k->Position();
            k->MovePosition({p.x, KinematicY(step), p.z});
        }
        // Steps the physics world directly rather than running a frame, so the measurement leaves
        // out the rest of the runtime's frame work.
        _world->PhysicsStep(kDt);
    }
    engine::Vector3 Probe() const { return _dynamic[0]->GetTransform().Position(); }

private:
    std::unique_ptr<testing_support::Harness> _h;
    std::vector<engine::RigidBody*> _dynamic, _kinematic;
    engine::physics_detail::World* _world = nullptr;
};

// Hands Bullet the pose a mover should have: for a kinematic body the world reads
// getWorldTransform on each step and derives the velocity from the change. Writing back is ignored
// because Step alone sets the pose.
struct Target : btMotionState {
    btTransform pose;
    void getWorldTransform(btTransform& out) const override { out = pose; }
    void setWorldTransform(const btTransform&) override {}
};

// The same world in plain Bullet, with the work a game needs done by hand: velocities set,
// kinematic targets moved, poses read back after each step.
class BareWorld {
public:
    BareWorld()
        : _dispatcher(&_config), _world(&_dispatcher, &_broadphase, &_solver, &_config),
          _slab(btVector3(5, 0.5f, 5)), _tree(btVector3(0.3f, 1, 0.3f)), _walker(btVector3(0.3f, 0.6f, 0.3f)),
          _mover(btVector3(0.5f, 0.2f, 0.5f)) {
        _world.setGravity(btVector3(0, -9.81f, 0));
        // Bounding boxes are refreshed for active bodies only, which spares the 200 static ones on
        // every step.
        _world.setForceUpdateAllAabbs(false);
        // Mass 0 makes a body immovable, and its inertia stays zero. _bodies owns the result; the
        // returned pointer is borrowed.
        auto add = [&](btCollisionShape* shape, float mass, const Placement& p) {
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_friction = 0.6f;
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            _bodies.push_back(std::make_unique<btRigidBody>(info));
            return _bodies.back().get();
        };
        for (int i = 0; i < kStatic; ++i) _world.addRigidBody(add(i < 100 ? &_slab : &_tree, 0, StaticAt(i)));
        for (int i = 0; i < kDynamic; ++i) {
            btRigidBody* b = add(&_walker, 1, DynamicAt(i));
            // Counterpart of FreezeRotation in the scene text: contacts cannot turn the walker.
            b->setAngularFactor(btVector3(0, 0, 0));
            // Continuous collision starts only when a body moves more than 0.3 in one step, which
            // is 15 units per second at 0.02 s. Walking covers about 0.036 per step.
            b->setCcdMotionThreshold(0.3f);
            b->setCcdSweptSphereRadius(0.18f);
            _world.addRigidBody(b);
            _dynamic.push_back(b);
        }
        // Sized once before the loop, because the bodies keep pointers to the elements and growing
        // the vector later would leave them dangling.
        _targets.resize(kKinematic);
        for (int i = 0; i < kKinematic; ++i) {
            btRigidBody* b = add(&_mover, 0, KinematicAt(i));
            b->setCollisionFlags(b->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            b->setActivationState(DISABLE_DEACTIVATION);
            // The pose must be filled first: setMotionState reads it straight back into the body's
            // transform.
            _targets[static_cast<std::size_t>(i)].pose = b->getWorldTransform();
            b->setMotionState(&_targets[static_cast<std::size_t>(i)]);
            _world.addRigidBody(b);
            _kinematic.push_back(b);
        }
        _poses.resize(kDynamic + kKinematic);
    }
    void Step(int step) {
        for (int i = 0; i < kDynamic; ++i) {
            engine::Vector3 v = WalkVelocity(i);
            btRigidBody* b = _dynamic[static_cast<std::size_t>(i)];
            b->setLinearVelocity(btVector3(v.x, b->getLinearVelocity().y(), v.z));
            // Setting a velocity does not wake a sleeping body, so it is woken explicitly.
            b->activate(true);
        }
        for (int i = 0; i < kKinematic; ++i) _targets[static_cast<std::size_t>(i)].pose.getOrigin().setY(KinematicY(step));
        // With 0 as the maximum number of substeps Bullet takes exactly one step of kDt, with no
        // time accumulated or interpolated.
        _world.stepSimulation(kDt, 0, kDt);
        for (int i = 0; i < kDynamic; ++i) _poses[static_cast<std::size_t>(i)] = _dynamic[static_cast<std::size_t>(i)]->getWorldTransform();
        for (int i = 0; i < kKinematic; ++i)
            _poses[static_cast<std::size_t>(kDynamic + i)] = _kinematic[static_cast<std::size_t>(i)]->getWorldTransform();
    }
    engine::Vector3 Probe() const {
        const btVector3& o = _poses[0].getOrigin();
        return {o.x(), o.y(), o.z()};
    }

private:
    // Members are built in this order, and _world is constructed with the four before it, so they
    // must stay ahead of it.
    btDefaultCollisionConfiguration _config;
    btCollisionDispatcher _dispatcher;
    btDbvtBroadphase _broadphase;
    btSequentialImpulseConstraintSolver _solver;
    btDiscreteDynamicsWorld _world;
    btBoxShape _slab, _tree, _walker, _mover;
    std::vector<std::unique_ptr<btRigidBody>> _bodies;
    std::vector<btRigidBody*> _dynamic, _kinematic;
    std::vector<Target> _targets;
    std::vector<btTransform> _poses;

public:
    ~BareWorld() {
        // _bodies is destroyed before _world, so without this the world's own destructor would
        // walk dead bodies.
        for (auto& b : _bodies) _world.removeRigidBody(b.get());
    }
};

template <class W>
double RunSteps(W& w) {
    auto t0 = std::chrono::steady_clock::now();
    for (int s = 0; s < kSteps; ++s) w.Step(s);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Layer1000Steps(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<LayerWorld>();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) w->Step(s);
        benchmark::DoNotOptimize(w->Probe());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Layer1000Steps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareBullet1000Steps(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto w = std::make_unique<BareWorld>();
        state.ResumeTiming();
        for (int s = 0; s < kSteps; ++s) w->Step(s);
        benchmark::DoNotOptimize(w->Probe());
        state.PauseTiming();
        w.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareBullet1000Steps)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both, interleaved in one run; the ratio of the medians.
void BM_Ratio(benchmark::State& state) {
    // Running the two in turn spreads changes in machine speed over both, and the median drops
    // outliers. Nine iterations give nine values each, so v[9 / 2] is the fifth smallest.
    std::vector<double> layer, bare;
    for (auto _ : state) {
        state.PauseTiming();
        auto lw = std::make_unique<LayerWorld>();
        auto bw = std::make_unique<BareWorld>();
        state.ResumeTiming();
        layer.push_back(RunSteps(*lw));
        bare.push_back(RunSteps(*bw));
        benchmark::DoNotOptimize(lw->Probe());
        benchmark::DoNotOptimize(bw->Probe());
        state.PauseTiming();
        lw.reset();
        bw.reset();
        state.ResumeTiming();
    }
    // Takes the vector by value, so sorting leaves the caller's order alone.
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double l = median(layer), b = median(bare);
    state.counters["layer_ms"] = l;
    state.counters["bare_ms"] = b;
    state.counters["ratio"] = l / b;
    // Milliseconds per run to microseconds per step: with 1000 steps, 12 ms per run is 12 us per
    // step.
    state.counters["layer_us_per_step"] = l * 1000.0 / kSteps;
}
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace

BENCHMARK_MAIN();
