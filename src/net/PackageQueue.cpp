/*
 * Keeps the list of queued bodies and the running sum of their weights in step by changing both
 * under one lock.
 */
#include "net/PackageQueue.h"

void PackageQueue::pushCmd(std::shared_ptr<SpStream> result) {
    // Weighed before the move below leaves result null; a body of capacity 100 counts 164, a null
    // one 64.
    const std::size_t weight = Weight(result.get());
    std::lock_guard guard(_dataLocker);
    _cmdList.push_back(std::move(result));
    _bytes += weight;
}

std::size_t PackageQueue::getCmdListAndClear(std::vector<std::shared_ptr<SpStream>>& ret) {
    std::lock_guard guard(_dataLocker);
    if (_cmdList.empty()) return 0;
    const std::size_t moved = _bytes;
    _bytes = 0;
    if (ret.empty()) {
        // The common case: hand the whole list over and keep the caller's spare capacity for the next batch.
        ret.swap(_cmdList);
        return moved;
    }
    // Bodies the caller still holds arrived earlier, so the new ones go behind them.
    ret.insert(ret.end(), std::make_move_iterator(_cmdList.begin()), std::make_move_iterator(_cmdList.end()));
    _cmdList.clear();
    return moved;
}

void PackageQueue::Clear() {
    std::lock_guard guard(_dataLocker);
    _cmdList.clear();
    _bytes = 0;
}

std::size_t PackageQueue::Count() const {
    std::lock_guard guard(_dataLocker);
    return _cmdList.size();
}

std::size_t PackageQueue::Bytes() const {
    std::lock_guard guard(_dataLocker);
    return _bytes;
}
