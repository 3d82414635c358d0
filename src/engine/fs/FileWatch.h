#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Engine {

// Tells which files under a folder changed. Polled from the main thread (no thread of its own); a
// folder created later is watched too. The null watch never reports anything: a packaged game reads
// bundles and has nothing to watch.
class FileWatch {
public:
    virtual ~FileWatch() = default;
    // The files written, created, moved in or deleted since the last poll, as paths relative to the
    // folder ("/" between folders), each once, in the order first seen.
    virtual std::vector<std::string> Poll() = 0;

    // A watch of the folder and everything under it through inotify; throws std::runtime_error when
    // the folder cannot be watched.
    static std::unique_ptr<FileWatch> Inotify(const std::string& folder);
    static std::unique_ptr<FileWatch> Null();
};

}  // namespace Engine
