#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "sproto/SpStream.h"

// Carries received frame bodies from the socket's completion thread to the main thread.
class PackageQueue {
public:
    // What one queued body is taken to cost in memory: its bytes and the bookkeeping around them.
    static constexpr std::size_t kEntryOverhead = 64;
    static std::size_t Weight(const SpStream* body) {
        return kEntryOverhead + (body ? static_cast<std::size_t>(body->Capacity()) : 0);
    }

    // Appends one body (completion thread).
    void pushCmd(std::shared_ptr<SpStream> result);
    // Moves every queued body, in arrival order, to the end of ret and empties the queue (main thread).
    // Answers the weight of what it moved.
    std::size_t getCmdListAndClear(std::vector<std::shared_ptr<SpStream>>& ret);
    void Clear();
    std::size_t Count() const;
    // The weight of everything queued.
    std::size_t Bytes() const;

private:
    std::vector<std::shared_ptr<SpStream>> _cmdList;
    std::size_t _bytes = 0;
    mutable std::mutex _dataLocker;
};
