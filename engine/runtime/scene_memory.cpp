// Scene memory: mapped regions carved into blocks of fixed sizes, each size with its free list.
// Called from inside the process's malloc hooks, so nothing here may allocate, and frees may come
// from any thread (a spin lock guards the lists; only the main thread allocates in practice).
#include "engine/scene_memory.h"

#include <sys/mman.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace engine::scene_memory {

namespace {

constexpr std::size_t kHeader = 16;  // in front of every block: its size class
constexpr std::uint32_t kMagic = 0x5eed5eedu;
constexpr std::size_t kLoadGrowth = std::size_t{8} << 20;  // mapped at a time while a scene loads
constexpr int kMaxRegions = 64;

// Block sizes: steps of 16 up to 128, then four steps per doubling up to kLargestBlock.
struct Classes {
    std::array<std::size_t, 96> size{};
    int count = 0;
    constexpr Classes() {
        for (std::size_t s = 16; s <= 128; s += 16) size[static_cast<std::size_t>(count++)] = s;
        for (std::size_t base = 128; base < kLargestBlock; base *= 2)
            for (std::size_t q = 1; q <= 4; ++q)
                size[static_cast<std::size_t>(count++)] = base + base / 4 * q;
    }
};
constexpr Classes kClasses;
static_assert(kClasses.size[static_cast<std::size_t>(kClasses.count - 1)] == kLargestBlock);

int ClassOf(std::size_t n) {
    int lo = 0, hi = kClasses.count - 1;
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (kClasses.size[static_cast<std::size_t>(mid)] >= n) hi = mid;
        else lo = mid + 1;
    }
    return lo;
}

struct Header {
    std::uint32_t sizeClass;
    std::uint32_t magic;
    std::uint64_t unused;
};
static_assert(sizeof(Header) == kHeader);

struct Region {
    std::atomic<std::uintptr_t> begin{0}, end{0};
};

// Constant-initialised: usable from malloc hooks that run before main.
struct State {
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    std::array<Region, kMaxRegions> regions{};
    std::atomic<int> regionCount{0};
    char* bump = nullptr;  // carving point of the newest region
    char* bumpEnd = nullptr;
    std::array<void*, 96> freeLists{};
    bool loading = false;
    Usage usage{};
};
State g;

struct Lock {
    Lock() {
        while (g.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Lock() { g.lock.clear(std::memory_order_release); }
};

// Maps a new region of at least `bytes` and carves from it from now on. Holds the lock.
bool MapRegion(std::size_t bytes) {
    const int n = g.regionCount.load(std::memory_order_relaxed);
    if (n >= kMaxRegions) return false;
    bytes = (bytes + 0xfffff) & ~std::size_t{0xfffff};
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    auto b = reinterpret_cast<std::uintptr_t>(p);
    g.regions[static_cast<std::size_t>(n)].begin.store(b, std::memory_order_relaxed);
    g.regions[static_cast<std::size_t>(n)].end.store(b + bytes, std::memory_order_relaxed);
    g.regionCount.store(n + 1, std::memory_order_release);
    g.bump = static_cast<char*>(p);
    g.bumpEnd = g.bump + bytes;
    g.usage.reserved += bytes;
    return true;
}

}  // namespace

void* Allocate(std::size_t size) noexcept {
    if (size > kLargestBlock) return nullptr;
    const int c = ClassOf(size ? size : 1);
    const std::size_t blockSize = kClasses.size[static_cast<std::size_t>(c)];
    Lock lock;
    void*& head = g.freeLists[static_cast<std::size_t>(c)];
    void* payload = head;
    if (payload) {
        head = *static_cast<void**>(payload);
    } else {
        const std::size_t need = kHeader + blockSize;
        if (static_cast<std::size_t>(g.bumpEnd - g.bump) < need &&
            (!g.loading || !MapRegion(need > kLoadGrowth ? need : kLoadGrowth))) {
            ++g.usage.misses;
            return nullptr;
        }
        auto* h = reinterpret_cast<Header*>(g.bump);
        h->sizeClass = static_cast<std::uint32_t>(c);
        h->magic = kMagic;
        payload = g.bump + kHeader;
        g.bump += need;
        g.usage.carved += need;
    }
    g.usage.inUse += blockSize;
    ++g.usage.served;
    return payload;
}

bool Owns(const void* p) noexcept {
    const auto a = reinterpret_cast<std::uintptr_t>(p);
    const int n = g.regionCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i) {
        const Region& r = g.regions[static_cast<std::size_t>(i)];
        if (a >= r.begin.load(std::memory_order_relaxed) && a < r.end.load(std::memory_order_relaxed))
            return true;
    }
    return false;
}

std::size_t UsableSize(const void* p) noexcept {
    const auto* h = reinterpret_cast<const Header*>(static_cast<const char*>(p) - kHeader);
    return kClasses.size[h->sizeClass];
}

void Free(void* p) noexcept {
    auto* h = reinterpret_cast<Header*>(static_cast<char*>(p) - kHeader);
    const std::uint32_t c = h->sizeClass;
    if (h->magic != kMagic || c >= static_cast<std::uint32_t>(kClasses.count)) __builtin_trap();
    Lock lock;
    void*& head = g.freeLists[c];
    *static_cast<void**>(p) = head;
    head = p;
    g.usage.inUse -= kClasses.size[c];
}

void* AllocateOrHeap(std::size_t size) noexcept {
    if (void* p = Allocate(size)) return p;
    return std::malloc(size);
}

void FreeAny(void* p) noexcept {
    if (!p) return;
    if (Owns(p)) Free(p);
    else std::free(p);
}

void Reserve(std::size_t bytes) noexcept {
    Lock lock;
    if (static_cast<std::size_t>(g.bumpEnd - g.bump) < bytes) MapRegion(bytes);
}

bool SetLoading(bool loading) noexcept {
    Lock lock;
    const bool was = g.loading;
    g.loading = loading;
    return was;
}

Usage GetUsage() noexcept {
    Lock lock;
    return g.usage;
}

}  // namespace engine::scene_memory
