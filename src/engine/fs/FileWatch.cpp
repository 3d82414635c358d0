/*
 * Finds changed files under a folder by reading Linux inotify events without blocking. Inotify
 * watches single folders, not trees, so AddTree sets a watch per folder and m_dirs maps each watch
 * descriptor back to its path. Poll drains the waiting events, joins an event's name to its
 * folder's path and collects the results through Note, adding watches as new folders appear.
 */
#include "engine/fs/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "engine/core/Debug.h"

namespace Engine {

namespace {

namespace fs = std::filesystem;

class NullWatch final : public FileWatch {
public:
    std::vector<std::string> Poll() override { return {}; }
};

class InotifyWatch final : public FileWatch {
public:
    // The root is made absolute so that a later change of working directory does not alter what
    // the stored paths mean.
    explicit InotifyWatch(const std::string& folder) : m_root(fs::absolute(folder)) {
        // IN_NONBLOCK lets the read in Poll end with EAGAIN when no event is waiting; without it
        // Poll would block.
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_fd < 0) throw std::runtime_error(std::string("cannot watch files: ") + std::strerror(errno));
        if (!AddTree(m_root)) {
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // by hand.
            close(m_fd);
            throw std::runtime_error("cannot watch " + m_root.string() + ": " + std::strerror(errno));
        }
    }
    ~InotifyWatch() override { close(m_fd); }

    std::vector<std::string> Poll() override {
        std::vector<std::string> changed;
        std::unordered_set<std::string> seen;
        // Aligned because the events are read in place. The kernel hands over whole events, so
        // none is split between two reads.
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n <= 0) break;  // EAGAIN: nothing more for now
            for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                // Events vary in length: a fixed header plus `len` bytes of padded name. Stepping
                // on first lets each `continue` below move to the next event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                // An overflow event carries the descriptor -1, so the lookup below would drop it
                // without a word.
                if (e->mask & IN_Q_OVERFLOW) {
                    Debug::LogWarning("file watch: too many changes at once; some were missed");
                    continue;
                }
                auto dir = m_dirs.find(e->wd);
                if (dir == m_dirs.end()) continue;
                if (e->mask & IN_IGNORED) {
                    m_dirs.erase(dir);  // the folder went away
                    continue;
                }
                // No name means that the event is about the watched folder itself, not an entry in
                // it.
                if (e->len == 0) continue;
                const fs::path path = dir->second / e->name;
                if (e->mask & IN_ISDIR) {
                    // A folder made or moved in: watch it and report what it already holds.
                    if (e->mask & (IN_CREATE | IN_MOVED_TO)) {
                        // Watch first, list second: a file made in between may turn up twice,
                        // while the other order could miss it.
                        AddTree(path);
                        std::error_code ec;
                        for (auto it = fs::recursive_directory_iterator(path, ec);
                             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                            if (it->is_regular_file(ec)) Note(it->path(), changed, seen);
                        }
                    }
                    continue;
                }
                Note(path, changed, seen);
            }
        }
        return changed;
    }

private:
    // False only when the top folder itself cannot be watched; a folder below it that cannot be
    // watched is passed over.
    bool AddTree(const fs::path& top) {
        if (!AddOne(top)) return false;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(top, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec)) AddOne(it->path());
        }
        return true;
    }
    bool AddOne(const fs::path& dir) {
        const int wd = inotify_add_watch(m_fd, dir.c_str(),
                                         IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM |
                                             IN_DELETE | IN_ONLYDIR | IN_DONT_FOLLOW);
        if (wd < 0) return false;
        // Inotify answers the same descriptor for a folder it already watches, so adding a folder
        // again after a rename within the tree replaces its old path here.
        m_dirs[wd] = dir;
        return true;
    }
    // With the root /data, /data/ui/a.txt is noted as ui/a.txt. A file created and then written
    // raises two events, but `seen` lets only the first into `changed` during one poll.
    void Note(const fs::path& path, std::vector<std::string>& changed,
              std::unordered_set<std::string>& seen) {
        std::string rel = path.lexically_relative(m_root).generic_string();
        if (rel.empty() || rel.rfind("..", 0) == 0) return;
        if (seen.insert(rel).second) changed.push_back(std::move(rel));
    }

    fs::path m_root;
    int m_fd = -1;
    std::unordered_map<int, fs::path> m_dirs;
};

}  // namespace

std::unique_ptr<FileWatch> FileWatch::Inotify(const std::string& folder) {
    return std::make_unique<InotifyWatch>(folder);
}

std::unique_ptr<FileWatch> FileWatch::Null() {
    return std::make_unique<NullWatch>();
}

}  // namespace Engine
