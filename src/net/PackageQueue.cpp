#include "net/PackageQueue.h"

void PackageQueue::pushCmd(std::shared_ptr<SpStream> result) {
    std::lock_guard guard(_dataLocker);
    _cmdList.push_back(std::move(result));
}

void PackageQueue::getCmdListAndClear(std::vector<std::shared_ptr<SpStream>>& ret) {
    std::lock_guard guard(_dataLocker);
    if (_cmdList.empty()) return;
    if (ret.empty()) {
        // The common case: hand the whole list over and keep the caller's spare capacity for the next batch.
        ret.swap(_cmdList);
        return;
    }
    ret.insert(ret.end(), std::make_move_iterator(_cmdList.begin()), std::make_move_iterator(_cmdList.end()));
    _cmdList.clear();
}

void PackageQueue::Clear() {
    std::lock_guard guard(_dataLocker);
    _cmdList.clear();
}

std::size_t PackageQueue::Count() const {
    std::lock_guard guard(_dataLocker);
    return _cmdList.size();
}
