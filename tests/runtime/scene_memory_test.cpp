// Scene memory: blocks of at least the size asked, aligned, recognised as its own and recycled by
// size; what it cannot serve (too large, the reserve used up outside a load) it refuses, and counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/scene_memory.h"

namespace sm = engine::scene_memory;

namespace {

TEST(SceneMemory, BlocksFitAreAlignedAreItsOwnAndComeBackForTheSameSize) {
    sm::Reserve(std::size_t{8} << 20);
    for (std::size_t size : {std::size_t{1}, std::size_t{16}, std::size_t{17}, std::size_t{128}, std::size_t{129},
                             std::size_t{3000}, std::size_t{70000}, sm::kLargestBlock}) {
        SCOPED_TRACE(size);
        void* p = sm::Allocate(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
        EXPECT_GE(sm::UsableSize(p), size);
        EXPECT_LE(sm::UsableSize(p), size + size / 4 + 16);  // sizes step by a quarter at most
        EXPECT_TRUE(sm::Owns(p));
        static_cast<char*>(p)[size - 1] = 1;  // the whole block is writable
        const std::size_t inUse = sm::GetUsage().inUse;
        sm::Free(p);
        EXPECT_EQ(sm::GetUsage().inUse, inUse - sm::UsableSize(p));
        // The next request of that size takes the block given back, carving nothing new.
        const std::size_t carved = sm::GetUsage().carved;
        EXPECT_EQ(sm::Allocate(size), p);
        EXPECT_EQ(sm::GetUsage().carved, carved);
        sm::FreeAny(p);
    }
}

TEST(SceneMemory, WhatItCannotServeIsRefusedAndCounted) {
    const std::int64_t misses = sm::GetUsage().misses;
    EXPECT_EQ(sm::Allocate(sm::kLargestBlock + 1), nullptr);
    int local = 0;
    void* heap = std::malloc(64);
    EXPECT_FALSE(sm::Owns(&local));
    EXPECT_FALSE(sm::Owns(heap));
    sm::FreeAny(heap);  // a heap block goes back to the heap
    sm::FreeAny(nullptr);

    // Outside a load the reserve does not grow: taking blocks of the largest size ends in a refusal.
    sm::Reserve(std::size_t{4} << 20);
    std::vector<void*> taken;
    while (void* p = sm::Allocate(sm::kLargestBlock)) {
        taken.push_back(p);
        ASSERT_LT(taken.size(), 1000u) << "the reserve kept growing outside a load";
    }
    EXPECT_GE(taken.size(), 3u);
    EXPECT_GT(sm::GetUsage().misses, misses);
    // While a scene loads it maps more instead.
    sm::SetLoading(true);
    void* more = sm::Allocate(sm::kLargestBlock);
    sm::SetLoading(false);
    EXPECT_NE(more, nullptr);
    taken.push_back(more);
    for (void* p : taken) sm::Free(p);
}

TEST(SceneMemory, ScopesNestAndHoldOnlyOnTheirOwnThread) {
    EXPECT_FALSE(sm::InScope());
    {
        engine::ScopedSceneMemory outer;
        {
            engine::ScopedSceneMemory inner;
        }
        EXPECT_TRUE(sm::InScope());
        bool otherThread = true;
        std::thread([&] { otherThread = sm::InScope(); }).join();
        EXPECT_FALSE(otherThread);
    }
    EXPECT_FALSE(sm::InScope());
}

}  // namespace
