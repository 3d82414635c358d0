#pragma once

#include <cstddef>
#include <new>

namespace Engine::detail {

// The memory of routine frames and of the state of started routines. Blocks are cut into slots of
// a few sizes (multiples of kRoutineSlotGranule up to kRoutineMaxPooled; larger requests go to the
// general heap), and blocks are never given back: a game starting routines all session reuses the
// same slots, and routines started one after the other sit next to each other, which is how a frame
// resumes them.
//
// Each thread has its own free slots, so no lock is taken. Routines live on the main thread; a frame
// made or dropped elsewhere (a routine built on a worker and never started) still works, its slot
// simply joins the free slots of the thread that drops it.
inline constexpr std::size_t kRoutineSlotGranule = 16;
inline constexpr std::size_t kRoutineMaxPooled = 1024;

// Routine frames.
void* AllocateRoutineMemory(std::size_t size);
void FreeRoutineMemory(void* p, std::size_t size) noexcept;
// The states of started routines, in slots of their own: a frame resumes routines by walking their
// frames, which then lie side by side.
void* AllocateRoutineStateMemory(std::size_t size);
void FreeRoutineStateMemory(void* p, std::size_t size) noexcept;

// Bytes of pooled slots in use that this thread handed out less those it took back; what a test
// compares before and after to see that every frame and state it made was dropped again.
std::ptrdiff_t RoutineMemoryInUse() noexcept;

// An allocator over the pool, for the shared state of a started routine.
template <class T>
struct RoutineAllocator {
    using value_type = T;
    RoutineAllocator() = default;
    template <class U>
    RoutineAllocator(const RoutineAllocator<U>&) noexcept {}
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateRoutineStateMemory(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { FreeRoutineStateMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const RoutineAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace Engine::detail
