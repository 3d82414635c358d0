/*
 * Hands out byte streams and takes them back through one mutex-guarded stack whose index names the
 * top idle slot. A stream is emptied when it comes back, not when it goes out.
 */
#include "sproto/SpStreamCache.h"

SpStreamCache::Pool& SpStreamCache::pool() {
    static Pool s_pool;
    return s_pool;
}

std::shared_ptr<SpStream> SpStreamCache::Get() {
    Pool& p = pool();
    {
        std::lock_guard guard(p.lock);
        if (p.sSpStreamCacheFreeIdx >= 0 && p.sSpStreamCacheFreeIdx < kSpStreamCacheMax) {
            // Moving out leaves the slot null, so the pool holds no reference to what it handed
            // out; from index 0 the top drops to -1, the empty state.
            return std::move(p.slots[p.sSpStreamCacheFreeIdx--]);
        }
    }
    return std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
}

void SpStreamCache::Collect(std::shared_ptr<SpStream> stream) {
    if (!stream) return;
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    if (p.sSpStreamCacheFreeIdx + 1 < kSpStreamCacheMax) {
        stream->Reset();
        p.slots[++p.sSpStreamCacheFreeIdx] = std::move(stream);
    }
}

int SpStreamCache::IdleCount() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    return p.sSpStreamCacheFreeIdx + 1;
}

void SpStreamCache::Clear() {
    Pool& p = pool();
    std::lock_guard guard(p.lock);
    for (auto& slot : p.slots)
        slot.reset();
    p.sSpStreamCacheFreeIdx = -1;
}
