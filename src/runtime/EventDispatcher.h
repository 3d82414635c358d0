#pragma once

#include <any>
#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

// An event handler: takes the dispatched arguments, returns nothing. A handler may combine several
// members, called in the order they were combined. Handlers are values; copies compare equal, and so
// do handlers made with equal keys (WithKey), which is how a script function registered twice is
// recognised when it is unregistered.
class MyEventHandler {
public:
    using Args = std::vector<std::any>;
    using Function = std::function<void(const Args&)>;

    // No handler.
    MyEventHandler() = default;
    MyEventHandler(std::nullptr_t) {}
    // A handler of its own: equal to its copies only. An empty function makes no handler.
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, MyEventHandler> &&
             !std::same_as<std::remove_cvref_t<F>, std::nullptr_t> && std::is_invocable_v<F&, const Args&>)
        MyEventHandler(F&& fn)
        : MyEventHandler(Function(std::forward<F>(fn)), std::make_shared<const Identity>()) {}

    // A handler equal to every handler made with an equal key (of the same type, compared with ==).
    template <class Key>
    static MyEventHandler WithKey(Key key, Function fn) {
        return MyEventHandler(std::move(fn), std::make_shared<const KeyIdentity<Key>>(std::move(key)));
    }

    // a's members followed by b's; either may be empty.
    static MyEventHandler Combine(const MyEventHandler& a, const MyEventHandler& b);
    // source without the last run of members equal to value's members; source unchanged when there is
    // no such run, and no handler when nothing remains.
    static MyEventHandler Remove(const MyEventHandler& source, const MyEventHandler& value);

    explicit operator bool() const { return m_members && !m_members->empty(); }
    std::size_t size() const { return m_members ? m_members->size() : 0; }

    // Calls every member in order; an exception ends the call at the member that raised it.
    void operator()(const Args& args) const {
        if (!m_members) return;
        for (const Member& m : *m_members)
            m.fn(args);
    }

    bool operator==(const MyEventHandler& other) const;

private:
    struct Identity {
        virtual ~Identity() = default;
        virtual bool Equals(const Identity& other) const { return this == &other; }
    };
    template <class Key>
    struct KeyIdentity : Identity {
        explicit KeyIdentity(Key k) : key(std::move(k)) {}
        bool Equals(const Identity& other) const override {
            auto* o = dynamic_cast<const KeyIdentity*>(&other);
            return o && static_cast<bool>(o->key == key);
        }
        Key key;
    };
    struct Member {
        Function fn;
        std::shared_ptr<const Identity> identity;
        bool operator==(const Member& other) const {
            return identity == other.identity || identity->Equals(*other.identity);
        }
    };
    using Members = std::vector<Member>;

    MyEventHandler(Function fn, std::shared_ptr<const Identity> identity);
    explicit MyEventHandler(std::shared_ptr<const Members> members) : m_members(std::move(members)) {}

    // Shared and never changed once made, so a dispatch keeps its own list while handlers come and go.
    std::shared_ptr<const Members> m_members;
};

// Named events: handlers subscribe to a name and are called, in subscription order and on the calling
// thread, whenever the name is dispatched. A handler's exception is logged and goes no further.
// Main thread only.
class EventDispatcher {
public:
    using Args = MyEventHandler::Args;

    static constexpr std::string_view szErrorMessage = "DispatchEvent Error, Event:{0}, Error:{1}, {2}";

    // The process-wide dispatcher that native code and the scripts share.
    static EventDispatcher& instance();
    // A fresh process-wide dispatcher (tests).
    static void ResetForTests();

    // A dispatcher of its own, with its own registry.
    EventDispatcher() = default;

    // Appends handler to evt's handlers (a handler subscribed twice is called twice). No handler: nothing.
    void Regist(std::string_view evt, const MyEventHandler& handler);
    // Removes the last subscription of handler from evt; the name goes once nothing remains.
    void UnRegist(std::string_view evt, const MyEventHandler& handler);
    // Calls evt's handlers with objs before returning. Handlers subscribed meanwhile wait for the next
    // dispatch. A handler that throws ends the dispatch; the error log says which event and why.
    void DispatchEvent(std::string_view evt, const Args& objs);
    template <class... A>
    requires(sizeof...(A) != 1 || !(std::same_as<std::remove_cvref_t<A>, Args> &&
                                    ...)) void DispatchEvent(std::string_view evt, A&&... objs) {
        DispatchEvent(evt, Args{std::any(std::forward<A>(objs))...});
    }
    // Drops every handler of key.
    void ClearEvents(std::string_view key);

    // The combined handler of each name that has one.
    struct NameHash : std::hash<std::string_view> {
        using is_transparent = void;
    };
    using Listeners = std::unordered_map<std::string, MyEventHandler, NameHash, std::equal_to<>>;
    const Listeners& listeners() const { return m_listeners; }

private:
    Listeners m_listeners;
};
