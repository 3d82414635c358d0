#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>

#if defined(__GLIBCXX__)
#include <ext/atomicity.h>
#else
#include <atomic>
#endif

// The memory of one decoded message: every value the decoder makes is carved out of a few large
// chunks instead of one heap block each. The arena counts the blocks it handed out and frees its
// chunks when the last of them is given back, so a value taken out of a message and kept stays
// valid on its own (and keeps the chunks of its message alive with it).
//
// As a memory resource it serves the containers inside those values whose size does not change
// after decoding (the value slots of records); their memory goes with the arena, uncounted. Once
// the message is complete (Seal), anything such a container still asks for comes from the heap.
class SpArena final : public std::pmr::memory_resource {
public:
    // A new arena that the caller holds once (Release when done with it).
    static SpArena* Create(size_t firstChunk);
    SpArena(const SpArena&) = delete;
    SpArena& operator=(const SpArena&) = delete;

    // Memory for a new block; counted until Release. Only the thread filling the arena allocates.
    void* Allocate(size_t bytes, size_t align) {
        void* p = Carve(bytes, align);
        Hold();
        return p;
    }
    // Decoding is over: no more blocks are carved out, from any thread.
    void Seal() { mSealed = true; }
    void Hold() {
#if defined(__GLIBCXX__)
        __gnu_cxx::__atomic_add_dispatch(&mHolds, 1);
#else
        mHolds.fetch_add(1, std::memory_order_relaxed);
#endif
    }
    // Gives one hold back (from any thread); the last one frees the arena.
    void Release() {
#if defined(__GLIBCXX__)
        if (__gnu_cxx::__exchange_and_add_dispatch(&mHolds, -1) == 1) Destroy();
#else
        if (mHolds.fetch_sub(1, std::memory_order_acq_rel) == 1) Destroy();
#endif
    }

private:
    struct Chunk {
        Chunk* next;
        size_t size;
    };
    SpArena() = default;
    ~SpArena() override = default;
    void* Carve(size_t bytes, size_t align) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(mCursor) + (align - 1)) & ~(uintptr_t{align} - 1);
        if (at + bytes > reinterpret_cast<uintptr_t>(mEnd)) return AllocateSlow(bytes, align);
        mCursor = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    void* do_allocate(size_t bytes, size_t align) override {
        return mSealed ? std::pmr::new_delete_resource()->allocate(bytes, align) : Carve(bytes, align);
    }
    void do_deallocate(void* p, size_t bytes, size_t align) override {
        if (mSealed && !Owns(p)) std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool Owns(const void* p) const;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateSlow(size_t bytes, size_t align);
    void AddChunk(size_t atLeast);
    void Destroy();

    char* mCursor = nullptr;
    char* mEnd = nullptr;
    Chunk* mChunks = nullptr;
    size_t mNextChunk = 0;
    size_t mBlockSize = 0;  // of the block that holds the arena and its first chunk
    bool mSealed = false;
#if defined(__GLIBCXX__)
    _Atomic_word mHolds = 1;
#else
    std::atomic<long> mHolds{1};
#endif
};

// A standard allocator over an arena, for std::allocate_shared: the object and its reference
// counts live in the arena, and giving the block back releases the arena's hold.
template <class T>
class SpArenaAllocator {
public:
    using value_type = T;

    explicit SpArenaAllocator(SpArena* arena) noexcept : mArena(arena) {}
    template <class U>
    SpArenaAllocator(const SpArenaAllocator<U>& other) noexcept : mArena(other.arena()) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(mArena->Allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, size_t) noexcept { mArena->Release(); }

    SpArena* arena() const noexcept { return mArena; }
    template <class U>
    bool operator==(const SpArenaAllocator<U>& other) const noexcept {
        return mArena == other.arena();
    }

private:
    SpArena* mArena;
};
