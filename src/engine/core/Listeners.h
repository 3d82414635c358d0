#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace Engine {

using ListenerId = std::uint64_t;

template <class Signature>
class Listeners;

// A list of callbacks that any thread may add to, remove from and call. Calls run outside the
// lock on a snapshot, so a callback may add or remove listeners; the change applies to the next call.
template <class R, class... Args>
class Listeners<R(Args...)> {
public:
    using Fn = std::function<R(Args...)>;

    ListenerId Add(Fn fn) {
        std::lock_guard lock(m_mutex);
        auto next = std::make_shared<List>(m_list ? *m_list : List{});
        ListenerId id = ++m_lastId;
        next->emplace_back(id, std::make_shared<Fn>(std::move(fn)));
        m_list = std::move(next);
        return id;
    }

    bool Remove(ListenerId id) {
        std::lock_guard lock(m_mutex);
        if (!m_list) return false;
        auto next = std::make_shared<List>();
        next->reserve(m_list->size());
        bool found = false;
        for (auto& entry : *m_list) {
            if (entry.first == id) {
                found = true;
            } else {
                next->push_back(entry);
            }
        }
        m_list = std::move(next);
        return found;
    }

    // Removes the first listener whose function satisfies `pred` (called under the lock, so it must
    // not touch this list); false when none does. Lets a caller that kept no id find its listener by
    // what it wraps (std::function::target).
    template <class Pred>
    bool RemoveFirst(Pred pred) {
        std::lock_guard lock(m_mutex);
        if (!m_list) return false;
        for (std::size_t i = 0; i < m_list->size(); ++i) {
            if (!pred(static_cast<const Fn&>(*(*m_list)[i].second))) continue;
            auto next = std::make_shared<List>(*m_list);
            next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
            m_list = std::move(next);
            return true;
        }
        return false;
    }

    void Clear() {
        std::lock_guard lock(m_mutex);
        m_list.reset();
    }

    bool empty() const {
        std::lock_guard lock(m_mutex);
        return !m_list || m_list->empty();
    }

    // Calls every listener in the order they were added.
    template <class... CallArgs>
    void Invoke(CallArgs&&... args) const {
        auto list = Snapshot();
        if (!list) return;
        for (auto& entry : *list)
            (*entry.second)(args...);
    }

    // For predicate lists: calls listeners in order until one answers false; true when none did.
    template <class... CallArgs>
    bool All(CallArgs&&... args) const {
        auto list = Snapshot();
        if (!list) return true;
        for (auto& entry : *list) {
            if (!(*entry.second)(args...)) return false;
        }
        return true;
    }

private:
    using List = std::vector<std::pair<ListenerId, std::shared_ptr<Fn>>>;

    std::shared_ptr<const List> Snapshot() const {
        std::lock_guard lock(m_mutex);
        return m_list;
    }

    mutable std::mutex m_mutex;
    std::shared_ptr<const List> m_list;
    ListenerId m_lastId = 0;
};

}  // namespace Engine
