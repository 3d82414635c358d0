#pragma once

#include <memory>
#include <mutex>

#include "sproto/SpStream.h"

// A process-wide pool of up to kSpStreamCacheMax idle streams, used as a stack. Safe from any thread.
class SpStreamCache {
public:
    static constexpr int kSpStreamCacheMax = 10;

    // An idle stream (keeping the capacity it grew to), or a new one of SpStream::DEFAULT_SIZE bytes.
    static std::shared_ptr<SpStream> Get();
    // Empties the stream and keeps it when fewer than kSpStreamCacheMax are idle; drops it otherwise.
    static void Collect(std::shared_ptr<SpStream> stream);

    static int IdleCount();
    // Drops every idle stream (tests start from an empty pool).
    static void Clear();

private:
    struct Pool {
        std::mutex lock;
        std::shared_ptr<SpStream> slots[kSpStreamCacheMax];
        int sSpStreamCacheFreeIdx = -1;
    };
    static Pool& pool();
};
