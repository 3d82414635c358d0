/*
 * Keeps one combined handler per event name and calls it when the name is dispatched. Handlers are
 * immutable member lists: Regist and UnRegist build a new list through Combine and Remove and put
 * it in m_listeners, while a running DispatchEvent goes on with the list it took. A name whose
 * last member is removed leaves the map, so a stored entry has something to call.
 */
#include "runtime/EventDispatcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "engine/core/Services.h"

// An empty function leaves m_members null, which is the "no handler" state that operator bool and
// size() test for.
MyEventHandler::MyEventHandler(Function fn, std::shared_ptr<const Identity> identity) {
    if (!fn) return;
    m_members = std::make_shared<const Members>(Members{Member{std::move(fn), std::move(identity)}});
}

// The two early returns also guard the dereferences below, since an empty handler may have no list
// at all. Otherwise a new list is built, because a and b may share theirs with other copies.
MyEventHandler MyEventHandler::Combine(const MyEventHandler& a, const MyEventHandler& b) {
    if (!b) return a;
    if (!a) return b;
    Members members;
    members.reserve(a.size() + b.size());
    members.insert(members.end(), a.m_members->begin(), a.m_members->end());
    members.insert(members.end(), b.m_members->begin(), b.m_members->end());
    return MyEventHandler(std::make_shared<const Members>(std::move(members)));
}

MyEventHandler MyEventHandler::Remove(const MyEventHandler& source, const MyEventHandler& value) {
    if (!source || !value || value.size() > source.size()) return source;
    const Members& all = *source.m_members;
    const Members& run = *value.m_members;
    // The last matching run is the one cut out: from A B A C, removing A finds index 2 and leaves
    // A B C. The run must be contiguous, so removing A C works here but B C does not.
    auto found = std::find_end(all.begin(), all.end(), run.begin(), run.end());
    if (found == all.end()) return source;
    Members rest;
    rest.reserve(all.size() - run.size());
    rest.insert(rest.end(), all.begin(), found);
    rest.insert(rest.end(), found + static_cast<std::ptrdiff_t>(run.size()), all.end());
    if (rest.empty()) return MyEventHandler();
    return MyEventHandler(std::make_shared<const Members>(std::move(rest)));
}

bool MyEventHandler::operator==(const MyEventHandler& other) const {
    if (m_members == other.m_members) return true;
    if (size() != other.size()) return false;
    // Past this point both lists exist and are equally long, which the three-iterator std::equal
    // below relies on.
    if (size() == 0) return true;
    return std::equal(m_members->begin(), m_members->end(), other.m_members->begin());
}

namespace {

// A trace as the last part of a one-line message: without the line end after its last frame.
std::string Trimmed(std::string trace) {
    while (!trace.empty() && trace.back() == '\n')
        trace.pop_back();
    return trace;
}

}  // namespace

EventDispatcher& EventDispatcher::instance() {
    return Engine::Services::Get<EventDispatcher>();
}

void EventDispatcher::ResetForTests() {
    Engine::Services::Drop<EventDispatcher>();
}

void EventDispatcher::Regist(std::string_view evt, const MyEventHandler& handler) {
    if (!handler) return;
    auto it = m_listeners.find(evt);
    if (it == m_listeners.end()) {
        // The lookup works on the string_view; a std::string key is built just for a new name.
        m_listeners.emplace(std::string(evt), handler);
    } else {
        it->second = MyEventHandler::Combine(it->second, handler);
    }
}

void EventDispatcher::UnRegist(std::string_view evt, const MyEventHandler& handler) {
    if (!handler) return;
    auto it = m_listeners.find(evt);
    if (it == m_listeners.end()) return;
    MyEventHandler rest = MyEventHandler::Remove(it->second, handler);
    if (rest) {
        it->second = std::move(rest);
    } else {
        m_listeners.erase(it);
    }
}

void EventDispatcher::DispatchEvent(std::string_view evt, const Args& objs) {
    auto it = m_listeners.find(evt);
    if (it == m_listeners.end()) return;
    // A copy: handlers may subscribe, unsubscribe or clear this very name while they run.
    const MyEventHandler handlers = it->second;
    try {
        handlers(objs);
    } catch (const std::exception& e) {
        // Where it was raised when the exception carries that (a script error does), otherwise here.
        auto* traced = dynamic_cast<const Engine::TracedError*>(&e);
        std::string trace = traced ? traced->stackTrace() : Engine::Debug::StackTrace();
        Engine::Debug::LogError(
            fmt::format(fmt::runtime(szErrorMessage), evt, e.what(), Trimmed(std::move(trace))));
    } catch (...) {
        Engine::Debug::LogError(fmt::format(fmt::runtime(szErrorMessage), evt, "unknown exception",
                                            Trimmed(Engine::Debug::StackTrace())));
    }
}

void EventDispatcher::ClearEvents(std::string_view key) {
    auto it = m_listeners.find(key);
    // Erased through the iterator because erasing by a string_view key needs C++23, whereas the
    // transparent hash already lets find take one.
    if (it != m_listeners.end()) m_listeners.erase(it);
}
