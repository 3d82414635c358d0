#include "sproto/SpArena.h"

#include <algorithm>
#include <cstdlib>

namespace {
constexpr size_t kMinChunk = 512;
constexpr size_t kMaxChunk = size_t{1} << 20;
}  // namespace

SpArena* SpArena::Create(size_t firstChunk) {
    auto* arena = new SpArena();
    arena->mNextChunk = std::clamp(firstChunk, kMinChunk, kMaxChunk);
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

void SpArena::Destroy() {
    for (Chunk* c = mChunks; c;) {
        Chunk* next = c->next;
        std::free(c);
        c = next;
    }
    delete this;
}
