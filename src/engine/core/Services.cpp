/*
 * Records process-wide services in the order they enlist, each with its reset function, and runs
 * those functions newest first to reset the world. The lock covers each look at the list but is
 * released before a reset runs, so the list may change between steps and is searched afresh each
 * time. Serial numbers rather than positions tell which entries have had their turn.
 */
#include "engine/core/Services.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace Engine {

namespace {

struct Entry {
    const void* key;
    std::string name;
    Services::ResetFn reset;
    Services::Lifetime lifetime;
    // New for each enlistment: a service that enlists again under the same key gets another serial
    // and so another reset in the same call.
    std::uint64_t serial;
};

struct Registry {
    std::mutex lock;
    std::vector<Entry> entries;  // in creation order
    std::uint64_t nextSerial = 0;
    bool resetting = false;
};

Registry& TheRegistry() {
    // Never destroyed: services enlist from destructors of other statics at exit.
    static Registry* registry = new Registry();
    return *registry;
}

// How often one service may be made again by resets within one world reset before it is reported.
constexpr int kMaxResetsPerCall = 4;

}  // namespace

void Services::Enlist(const void* key, std::string_view name, ResetFn reset, Lifetime lifetime) {
    if (!reset && lifetime != Lifetime::Process)
        throw std::logic_error("services: " + std::string(name) + " enlists without a reset");
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    for (const Entry& e : r.entries) {
        if (e.key == key) return;
    }
    r.entries.push_back({key, std::string(name), reset, lifetime, r.nextSerial++});
}

void Services::Withdraw(const void* key) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::erase_if(r.entries, [key](const Entry& e) { return e.key == key; });
}

bool Services::Enlisted(const void* key) {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    return std::any_of(r.entries.begin(), r.entries.end(), [key](const Entry& e) { return e.key == key; });
}

void Services::ResetForTests() {
    Registry& r = TheRegistry();
    {
        std::lock_guard guard(r.lock);
        if (r.resetting) throw std::logic_error("services: a reset of the services asked for another one");
        r.resetting = true;
    }
    // Clears the flag even when a reset throws; it can take the lock because the loop's own guards
    // have been released by then.
    struct Done {
        Registry& r;
        ~Done() {
            std::lock_guard guard(r.lock);
            r.resetting = false;
        }
    } done{r};

    std::set<std::uint64_t> visited;
    std::map<const void*, int> times;
    for (;;) {
        Entry next;
        {
            std::lock_guard guard(r.lock);
            // With A and B enlisted, B is reset first; if that makes C, C is now the newest and is
            // reset before A.
            auto it = std::find_if(r.entries.rbegin(), r.entries.rend(), [&visited](const Entry& e) {
                return e.lifetime != Lifetime::Process && !visited.contains(e.serial);
            });
            if (it == r.entries.rend()) break;
            next = *it;
            visited.insert(next.serial);
            // Out before its reset runs, so that a reset that makes the service again enlists it anew.
            if (next.lifetime == Lifetime::Transient) r.entries.erase(std::next(it).base());
        }
        // Counted by key, since the serial changes on each remaking: the fifth turn of one key
        // throws.
        if (++times[next.key] > kMaxResetsPerCall)
            throw std::logic_error("services: resetting " + next.name + " keeps making it again");
        next.reset();
    }
}

std::string Services::Describe() {
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    std::string text;
    for (const Entry& e : r.entries) {
        if (!text.empty()) text += ", ";
        text += e.name;
    }
    return text;
}

std::string Services::NameOf(const std::type_info& type) {
    int status = 0;
    // The returned buffer comes from malloc, hence the free below. When it fails, the mangled name
    // is used and free gets a null, which does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

}  // namespace Engine
