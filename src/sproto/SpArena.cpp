#include "sproto/SpArena.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "sproto/SpObject.h"

namespace {
constexpr size_t kMinChunk = 512;
constexpr size_t kMaxChunk = size_t{1} << 20;

// Blocks of arenas that ended on this thread, kept for the next messages: decoding a stream of small
// messages then takes no heap calls at all. A few blocks are kept, kMaxSpare bytes at most in all.
constexpr size_t kMaxSpare = size_t{2} << 20;
// Under AddressSanitizer every block goes back to the heap, so a use after the end is still caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeepSpares = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kKeepSpares = false;
#else
constexpr bool kKeepSpares = true;
#endif
#else
constexpr bool kKeepSpares = true;
#endif
struct SpareBlocks {
    struct Block {
        void* memory = nullptr;
        size_t size = 0;
    };
    Block blocks[4];
    ~SpareBlocks() {
        for (Block& b : blocks)
            std::free(b.memory);
    }
    // A kept block of at least `size` bytes (its size in `size`), or null.
    void* Take(size_t& size) {
        for (Block& b : blocks) {
            if (b.memory && b.size >= size) {
                size = b.size;
                return std::exchange(b.memory, nullptr);
            }
        }
        return nullptr;
    }
    void Give(void* memory, size_t size) {
        if (kKeepSpares) {
            size_t kept = size;
            for (const Block& b : blocks)
                kept += b.memory ? b.size : 0;
            for (Block& b : blocks) {
                if (!b.memory && kept <= kMaxSpare) {
                    b = {memory, size};
                    return;
                }
            }
        }
        std::free(memory);
    }
};
thread_local SpareBlocks t_spare;

// The arena object and its first chunk share one block.
constexpr size_t kHeader =
    (sizeof(SpArena) + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1);
}  // namespace

SpArena* SpArena::Create(size_t firstChunk) {
    size_t size = kHeader + std::clamp(firstChunk, kMinChunk, kMaxChunk);
    void* memory = t_spare.Take(size);
    if (!memory) {
        memory = std::malloc(size);
        if (!memory) throw std::bad_alloc();
    }
    auto* arena = new (memory) SpArena();
    arena->mBlockSize = size;
    auto* chunk = reinterpret_cast<Chunk*>(static_cast<char*>(memory) + kHeader);
    chunk->next = nullptr;
    chunk->size = size - kHeader;
    arena->mChunks = chunk;
    arena->mCursor = reinterpret_cast<char*>(chunk + 1);
    arena->mEnd = static_cast<char*>(memory) + size;
    arena->mNextChunk = std::min(std::clamp(firstChunk, kMinChunk, kMaxChunk) * 2, kMaxChunk);
    return arena;
}

void SpArena::AddChunk(size_t atLeast) {
    const size_t size = std::max(mNextChunk, atLeast + sizeof(Chunk) + alignof(std::max_align_t));
    auto* chunk = static_cast<Chunk*>(std::malloc(size));
    if (!chunk) throw std::bad_alloc();
    chunk->next = mChunks;
    chunk->size = size;
    mChunks = chunk;
    mCursor = reinterpret_cast<char*>(chunk + 1);
    mEnd = reinterpret_cast<char*>(chunk) + size;
    mNextChunk = std::min(mNextChunk * 2, kMaxChunk);
}

void* SpArena::AllocateSlow(size_t bytes, size_t align) {
    AddChunk(bytes + align);
    const uintptr_t at = (reinterpret_cast<uintptr_t>(mCursor) + (align - 1)) & ~(uintptr_t{align} - 1);
    mCursor = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
}

bool SpArena::Owns(const void* p) const {
    const auto at = reinterpret_cast<uintptr_t>(p);
    for (const Chunk* c = mChunks; c; c = c->next) {
        const auto start = reinterpret_cast<uintptr_t>(c);
        if (at >= start && at < start + c->size) return true;
    }
    return false;
}

std::shared_ptr<SpObject> SpArena::Finish(SpObject* root) {
    std::shared_ptr<SpObject> owner(root, End{this}, BlockAllocator<SpObject>(this));
    mSelf = owner;
    mFinished = true;
    return owner;
}

void SpArena::End::operator()(SpObject*) const noexcept {
    // The count's own block lives in the arena: the chunks are freed when it is given back (Free).
    arena->RunCleanups();
    arena->mSelf.reset();
}

void SpArena::Discard() {
    RunCleanups();
    Free();
}

void SpArena::RunCleanups() noexcept {
    // Newest first: a container is destroyed before the values it was made before.
    for (Cleanup* c = std::exchange(mCleanups, nullptr); c; c = c->next)
        c->destroy(c->object);
}

void SpArena::Free() noexcept {
    // The last chunk of the list is the one inside the arena's own block.
    for (Chunk* c = mChunks; c && c->next;) {
        Chunk* next = c->next;
        std::free(c);
        c = next;
    }
    const size_t size = mBlockSize;
    this->~SpArena();
    t_spare.Give(this, size);
}
