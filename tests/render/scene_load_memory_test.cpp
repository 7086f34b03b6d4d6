// A windowed scene load gives what the old scene freed back to the system: a long session of
// loads (the sled's lives) keeps the resident memory at what is in use, not at its high-water mark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/runtime.h"
#include "tests/support/harness.h"

using namespace engine;

// A sanitizer brings its own allocator, which keeps its freed memory its own way.
#if defined(__SANITIZE_ADDRESS__)
#define SNOWBOUND_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNOWBOUND_SANITIZER_ALLOCATOR 1
#endif
#endif

namespace {

long ResidentKb() {
    long size = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &size, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

const char* kScene = R"({"objects": [{"name": "Cam", "tag": "MainCamera", "components": [{"type": "Camera"}]}]})";

TEST(SceneLoadMemory, WhatTheHeapHoldsFreeGoesBackAtTheNextLoad) {
#ifdef SNOWBOUND_SANITIZER_ALLOCATOR
    GTEST_SKIP() << "the sanitizer's allocator keeps its freed memory its own way";
#endif
    testing_support::TempDir data;
    Runtime runtime(testing_support::OffscreenWindow(data.Path(), 64, 64));
    Backends::InstallAll(runtime);
    runtime.LoadSceneFromJson("a.json", kScene);
    runtime.Frame(1.0f / 60.0f);
    // 64 MB in blocks below the size the C library maps on its own, every page touched; every
    // other one freed leaves holes in the middle of the heap that nothing trims by itself.
    constexpr std::size_t kBlock = 32 << 10, kBlocks = 2048;
    std::vector<void*> blocks(kBlocks);
    for (void*& b : blocks) std::memset(b = std::malloc(kBlock), 1, kBlock);
    for (std::size_t i = 0; i < kBlocks; i += 2) std::free(blocks[i]);
    const long before = ResidentKb();
    runtime.LoadSceneFromJson("b.json", kScene);
    runtime.Frame(1.0f / 60.0f);
    const long after = ResidentKb();
    for (std::size_t i = 1; i < kBlocks; i += 2) std::free(blocks[i]);
    EXPECT_LT(after, before - 16 * 1024) << "resident " << before << " kB before the load, " << after << " after";
}

}  // namespace
