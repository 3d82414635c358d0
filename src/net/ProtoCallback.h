#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "sproto/SpObject.h"

// A message callback (protocol name, message value or null) with an identity, so that it can be
// registered once and removed again. Copies are the same callback. A callback made from a member
// function is the same as every other made from that object and that function.
class ProtoCallback {
public:
    using Fn = std::function<void(const std::string&, const SpObjectPtr&)>;

    // An empty callback: skipped when called, dropped from the lists it is in.
    ProtoCallback() = default;
    ProtoCallback(std::nullptr_t) {}
    template <class F>
    requires(std::is_invocable_v<F&, const std::string&, const SpObjectPtr&> &&
             !std::is_same_v<std::decay_t<F>, ProtoCallback>) ProtoCallback(F fn)
        : m_fn(std::make_shared<Fn>(std::move(fn))) {
        m_target = m_fn.get();
    }
    // An explicit identity: (target, routine) name the callback, fn does the work.
    ProtoCallback(const void* target, std::uintptr_t routine, Fn fn)
        : m_fn(std::make_shared<Fn>(std::move(fn))), m_target(target), m_routine(routine) {}

    template <class T>
    static ProtoCallback Member(T* object, void (T::*method)(const std::string&, const SpObjectPtr&)) {
        std::uintptr_t routine = 0;
        std::memcpy(&routine, &method, sizeof(routine) < sizeof(method) ? sizeof(routine) : sizeof(method));
        return ProtoCallback(object, routine, [object, method](const std::string& p, const SpObjectPtr& a) {
            (object->*method)(p, a);
        });
    }

    explicit operator bool() const { return m_fn && *m_fn; }
    void operator()(const std::string& protocolName, const SpObjectPtr& arg) const {
        (*m_fn)(protocolName, arg);
    }
    bool operator==(const ProtoCallback& other) const {
        return m_target == other.m_target && m_routine == other.m_routine;
    }

private:
    std::shared_ptr<Fn> m_fn;
    const void* m_target = nullptr;
    std::uintptr_t m_routine = 0;
};
