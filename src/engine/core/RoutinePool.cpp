#include "engine/core/RoutinePool.h"

#include <atomic>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HOLLIN_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define HOLLIN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define HOLLIN_POISON(p, n) ((void)(p), (void)(n))
#define HOLLIN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Engine::detail {
namespace {

constexpr std::size_t kClasses = kRoutineMaxPooled / kRoutineSlotGranule;
constexpr std::size_t kBlockSize = 64 * 1024;

static_assert(kRoutineMaxPooled % kRoutineSlotGranule == 0);
static_assert(kRoutineSlotGranule % __STDCPP_DEFAULT_NEW_ALIGNMENT__ == 0);

// Every block starts with a link to the block made before it: the chain from s_blocks keeps them
// all reachable, for the whole run (leak checkers see them as held, not lost).
struct BlockHeader {
    BlockHeader* previous;
};
constexpr std::size_t kHeaderSize =
    (sizeof(BlockHeader) + kRoutineSlotGranule - 1) / kRoutineSlotGranule * kRoutineSlotGranule;

std::atomic<BlockHeader*> s_blocks{nullptr};

struct FreeSlot {
    FreeSlot* next;
};

// One thread's slots: a free list per size, and the unused end of its newest block, from which a
// size without free slots is served.
struct ThreadPool {
    FreeSlot* free[kClasses] = {};
    char* bump = nullptr;
    char* end = nullptr;
    std::ptrdiff_t inUse = 0;
};

// Frames and the states of started routines are kept apart: a frame walks the frames of the routines
// it resumes one after the other, and states lying between them would double the memory it reads.
thread_local ThreadPool t_framePool;
thread_local ThreadPool t_statePool;

std::size_t ClassOf(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / kRoutineSlotGranule;
}

char* NewBlock() {
    char* block = static_cast<char*>(::operator new(kBlockSize));
    auto* header = reinterpret_cast<BlockHeader*>(block);
    header->previous = s_blocks.load(std::memory_order_relaxed);
    while (!s_blocks.compare_exchange_weak(header->previous, header, std::memory_order_release,
                                           std::memory_order_relaxed)) {
    }
    HOLLIN_POISON(block + kHeaderSize, kBlockSize - kHeaderSize);
    return block + kHeaderSize;
}

void* AllocateIn(ThreadPool& pool, std::size_t size) {
    if (size > kRoutineMaxPooled) return ::operator new(size);
    const std::size_t c = ClassOf(size);
    const std::size_t slot = (c + 1) * kRoutineSlotGranule;
    pool.inUse += static_cast<std::ptrdiff_t>(slot);
    if (FreeSlot* s = pool.free[c]) {
        HOLLIN_UNPOISON(s, slot);
        pool.free[c] = s->next;
        return s;
    }
    if (static_cast<std::size_t>(pool.end - pool.bump) < slot) {
        // The rest of the old block stays unused: less than one of the largest slots.
        try {
            pool.bump = NewBlock();
        } catch (...) {
            pool.inUse -= static_cast<std::ptrdiff_t>(slot);
            throw;
        }
        pool.end = pool.bump + (kBlockSize - kHeaderSize);
    }
    void* p = pool.bump;
    pool.bump += slot;
    HOLLIN_UNPOISON(p, slot);
    return p;
}

void FreeIn(ThreadPool& pool, void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size > kRoutineMaxPooled) {
#if defined(__cpp_sized_deallocation)
        ::operator delete(p, size);
#else
        ::operator delete(p);  // clang leaves sized deallocation off unless asked
#endif
        return;
    }
    const std::size_t c = ClassOf(size);
    const std::size_t slot = (c + 1) * kRoutineSlotGranule;
    pool.inUse -= static_cast<std::ptrdiff_t>(slot);
    auto* s = static_cast<FreeSlot*>(p);
    s->next = pool.free[c];
    pool.free[c] = s;
    HOLLIN_POISON(s, slot);
}

}  // namespace

void* AllocateRoutineMemory(std::size_t size) {
    return AllocateIn(t_framePool, size);
}

void FreeRoutineMemory(void* p, std::size_t size) noexcept {
    FreeIn(t_framePool, p, size);
}

void* AllocateRoutineStateMemory(std::size_t size) {
    return AllocateIn(t_statePool, size);
}

void FreeRoutineStateMemory(void* p, std::size_t size) noexcept {
    FreeIn(t_statePool, p, size);
}

std::ptrdiff_t RoutineMemoryInUse() noexcept {
    return t_framePool.inUse + t_statePool.inUse;
}

}  // namespace Engine::detail
