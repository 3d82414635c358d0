#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "sproto/SpStream.h"

// Carries received frame bodies from the socket's completion thread to the main thread.
class PackageQueue {
public:
    // Appends one body (completion thread).
    void pushCmd(std::shared_ptr<SpStream> result);
    // Moves every queued body, in arrival order, to the end of ret and empties the queue (main thread).
    void getCmdListAndClear(std::vector<std::shared_ptr<SpStream>>& ret);
    void Clear();
    std::size_t Count() const;

private:
    std::vector<std::shared_ptr<SpStream>> _cmdList;
    mutable std::mutex _dataLocker;
};
