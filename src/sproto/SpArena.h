#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <new>
#include <type_traits>
#include <utility>

class SpObject;

// Ends the objects of a run; a type whose objects often need nothing done may overload it.
template <class T>
void SpArenaDestroy(T* items, size_t count) {
    std::destroy_n(items, count);
}
void SpArenaDestroy(SpObject* items, size_t count) noexcept;

// The memory of one decoded message: every value, table and array of the message is carved out of
// a few large chunks, and the message as a whole has one reference count (an ordinary shared
// pointer to its root, made by Finish). The values inside refer to each other without counting
// (SpRef); a value taken out of the message is an owning pointer sharing that one count, so it keeps
// the whole message alive. When the last owner lets go, the objects that need it are destroyed in
// one pass (scalars need nothing) and the chunks are freed together.
//
// As a memory resource it serves the containers of the message. Once the message is complete
// (Finish), anything they still ask for (a container that grows later) comes from the heap.
class SpArena final : public std::pmr::memory_resource {
    struct Chunk {
        Chunk* next;
        size_t size;
    };
    struct Cleanup {
        void (*destroy)(void*);
        void* object;
        Cleanup* next;
    };

public:
    // A new arena; the caller finishes it (Finish) or throws it away (Discard).
    static SpArena* Create(size_t firstChunk);
    SpArena(const SpArena&) = delete;
    SpArena& operator=(const SpArena&) = delete;

    // Raw memory. Only the thread filling the arena allocates.
    void* Allocate(size_t bytes, size_t align) {
        const uintptr_t at = (reinterpret_cast<uintptr_t>(mCursor) + (align - 1)) & ~(uintptr_t{align} - 1);
        if (at + bytes > reinterpret_cast<uintptr_t>(mEnd)) return AllocateSlow(bytes, align);
        mCursor = reinterpret_cast<char*>(at + bytes);
        return reinterpret_cast<void*>(at);
    }

    // Room for up to `capacity` objects of T, made one by one and destroyed with the message.
    template <class T>
    class Run {
    public:
        Run() = default;
        // Room for `capacity` more objects (the previous room is kept for the ones made so far).
        // `containers`: the objects are containers of references (SpDict, SpArray), whose ending may
        // be skipped while the message refers to nothing outside itself.
        void Reserve(SpArena* arena, size_t capacity, bool containers = false) {
            auto* block = static_cast<Block*>(arena->Allocate(kItems + capacity * sizeof(T), kAlign));
            block->count = 0;
            block->arena = arena;
            block->cleanup = {containers ? &Block::DestroyContainers : &Block::Destroy, block,
                              arena->mCleanups};
            arena->mCleanups = &block->cleanup;
            mBlock = block;
            mLeft = capacity;
        }
        size_t Left() const { return mLeft; }
        // A new object (there must be room left).
        template <class... A>
        T* Make(A&&... args) {
            T* p = new (At()) T(std::forward<A>(args)...);
            Made();
            return p;
        }
        // Or in two steps: the room for the next object, and the note that it was constructed there.
        void* At() const { return mBlock->Items() + mBlock->count; }
        void Made() {
            ++mBlock->count;
            --mLeft;
        }

    private:
        static constexpr size_t kAlign = alignof(T) > alignof(std::max_align_t) ? alignof(T)
                                                                                : alignof(std::max_align_t);
        struct Block {
            size_t count;
            Cleanup cleanup;
            T* Items() { return reinterpret_cast<T*>(reinterpret_cast<char*>(this) + kItems); }
            static void Destroy(void* self) {
                auto* b = static_cast<Block*>(self);
                if constexpr (!std::is_trivially_destructible_v<T>) SpArenaDestroy(b->Items(), b->count);
            }
            // For containers of references: while the message holds nothing but its own values and
            // its containers never grew out of it, ending them would only free arena memory.
            static void DestroyContainers(void* self) {
                auto* b = static_cast<Block*>(self);
                if (b->arena->mHeapBlocks.load(std::memory_order_relaxed) != 0 ||
                    b->arena->mOwningRefs.load(std::memory_order_relaxed) != 0)
                    std::destroy_n(b->Items(), b->count);
            }
            SpArena* arena;
        };
        static constexpr size_t kItems = (sizeof(Block) + alignof(T) - 1) & ~(alignof(T) - 1);
        Block* mBlock = nullptr;
        size_t mLeft = 0;
    };

    // Decoding is over: the message's one owner, an ordinary shared pointer to its root. The arena
    // goes when the last copy of it (or of any pointer made from it) does.
    std::shared_ptr<SpObject> Finish(SpObject* root);
    // Decoding failed: destroys what was made and frees the arena.
    void Discard();

    // An owning pointer to the message (empty before Finish and once the message is ending).
    std::shared_ptr<SpObject> Owner() const noexcept { return mSelf.lock(); }
    // Whether the pointer shares the message's count.
    bool IsOwnedBy(const std::shared_ptr<SpObject>& p) const noexcept {
        return !mSelf.owner_before(p) && !p.owner_before(mSelf);
    }
    // A reference in one of the message's containers now owns something (see DestroyContainers).
    void NoteOwningRef() noexcept { mOwningRefs.fetch_add(1, std::memory_order_relaxed); }
    // The arena behind a memory resource, if it is one.
    static SpArena* Of(std::pmr::memory_resource* memory) noexcept {
        if (!memory || memory == std::pmr::new_delete_resource()) return nullptr;
        return dynamic_cast<SpArena*>(memory);
    }

private:
    // The deleter of the message's owner: ends the objects; the chunks go with the count's block.
    struct End {
        SpArena* arena;
        void operator()(SpObject*) const noexcept;
    };
    // Places the count's block in the arena; giving it back frees the arena.
    template <class T>
    struct BlockAllocator {
        using value_type = T;
        SpArena* arena;
        explicit BlockAllocator(SpArena* a) noexcept : arena(a) {}
        template <class U>
        BlockAllocator(const BlockAllocator<U>& other) noexcept : arena(other.arena) {}
        T* allocate(size_t n) { return static_cast<T*>(arena->Allocate(n * sizeof(T), alignof(T))); }
        void deallocate(T*, size_t) noexcept { arena->Free(); }
        template <class U>
        bool operator==(const BlockAllocator<U>& other) const noexcept {
            return arena == other.arena;
        }
    };

    SpArena() = default;
    ~SpArena() override = default;

    void* do_allocate(size_t bytes, size_t align) override {
        if (!mFinished) return Allocate(bytes, align);
        void* p = std::pmr::new_delete_resource()->allocate(bytes, align);
        mHeapBlocks.fetch_add(1, std::memory_order_relaxed);
        return p;
    }
    void do_deallocate(void* p, size_t bytes, size_t align) override {
        // Memory of the chunks goes with them; only what was asked for after decoding is given back.
        if (!mFinished || mHeapBlocks.load(std::memory_order_relaxed) == 0 || Owns(p)) return;
        mHeapBlocks.fetch_sub(1, std::memory_order_relaxed);
        std::pmr::new_delete_resource()->deallocate(p, bytes, align);
    }
    bool Owns(const void* p) const;
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
    void* AllocateSlow(size_t bytes, size_t align);
    void AddChunk(size_t atLeast);
    void RunCleanups() noexcept;
    void Free() noexcept;

    char* mCursor = nullptr;
    char* mEnd = nullptr;
    Chunk* mChunks = nullptr;
    Cleanup* mCleanups = nullptr;
    size_t mNextChunk = 0;
    size_t mBlockSize = 0;  // of the block that holds the arena and its first chunk
    bool mFinished = false;
    std::atomic<size_t> mHeapBlocks{0};  // heap blocks of the containers, asked for after Finish
    std::atomic<size_t> mOwningRefs{0};  // references in its containers that own (never decreases)
    std::weak_ptr<SpObject> mSelf;
};
