// After warm-up, drawing frames with two cameras, lit and transparent meshes, blob shadows,
// particles and a trail reaches the heap not at all.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "engine/render.h"
#include "engine/runtime.h"
#include "tests/support/allocation_counter.h"
#include "tests/support/harness.h"

SNOWBOUND_COUNT_ALLOCATIONS()

namespace {

TEST(RenderFrames, DoNotAllocateAfterWarmUp) {
    // Declared before the runtime, so it is destroyed after it and the directory object outlasts
    // its user.
    testing_support::TempDir data;
    engine::RuntimeOptions o;
    // Frames have to be really drawn for a count of zero to mean anything, so this must not run
    // headless; the particle check at the end guards against an empty pass.
    o.headless = false;
    o.offscreen = true;
    o.dataDir = data.Path();
    o.screenWidth = 320;
    o.screenHeight = 180;
    auto runtime = std::make_unique<engine::Runtime>(o);
    engine::Backends::InstallAll(*runtime);
    runtime->LoadSceneFromJson("frames.json", R"({"objects": [
      {"name": "Cam", "tag": "MainCamera", "transform": {"position": [0, 3, -8], "rotation": [15, 0, 0]},
       "components": [{"type": "Camera", "_clearFlags": "Gradient"}]},
      {"name": "Overlay Cam", "components": [{"type": "Camera", "_clearFlags": "Depth", "_depth": 1}]},
      {"name": "Light", "components": [{"type": "SceneLighting"}]},
      {"name": "Ground", "transform": {"scale": [4, 1, 4]}, "components": [{"type": "MeshRenderer", "_mesh": "plane"}]},
      {"name": "Box", "transform": {"position": [-1, 0.5, 0]},
       "components": [{"type": "MeshRenderer", "_mesh": "box"}, {"type": "BlobShadow"}]},
      {"name": "Glass", "transform": {"position": [1, 0.5, 0]},
       "components": [{"type": "MeshRenderer", "_mesh": "sphere", "_color": [1, 1, 1, 0.5]}]},
      {"name": "Sparks", "transform": {"position": [0, 1, 1], "rotation": [-90, 0, 0]},
       "components": [{"type": "ParticleSystem", "_looping": true, "_rateOverTime": 60}]},
      {"name": "Spin", "transform": {"position": [0, 2, 0]},
       "components": [{"type": "Spinner", "_degreesPerSecond": [0, 180, 0]}],
       "children": [{"name": "Tail", "transform": {"position": [1.5, 0, 0]},
         "components": [{"type": "TrailRenderer", "_time": 0.5}]}]}
    ]})");
    // One second of warm-up is twice the trail's 0.5 s, so the trail has reached its full length,
    // and at 60 per second the emitter has been running long enough to have particles in use.
    for (int i = 0; i < 60; ++i) runtime->Frame(1.0f / 60.0f);
    const long before = testing_support::AllocationCount();
    // Two seconds at 180 degrees per second take the spinner through a full turn while allocations
    // are counted.
    for (int i = 0; i < 120; ++i) runtime->Frame(1.0f / 60.0f);
    EXPECT_EQ(testing_support::AllocationCount() - before, 0);
    // Taken only after the count has been checked, since building the dump may itself allocate.
    auto dump = runtime->Dump();
    ASSERT_TRUE(dump.contains("render"));
    EXPECT_GT(dump["render"]["particles"].get<int>(), 0) << "the particles were drawn";
}

}  // namespace
