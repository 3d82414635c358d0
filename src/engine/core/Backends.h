#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Errors.h"

namespace Engine {

// A back-end was asked for by a name nobody registered.
class BackendError : public Engine::Error {
public:
    explicit BackendError(const std::string& message) : Engine::Error("backends", message) {}
};

// "a, b or c": the names as a person reads them in a message.
inline std::string JoinBackendNames(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += names[i];
    }
    return text;
}

// The back-ends of one service (the window, the sound output, HTTP), each made by name. Every service
// has a headless back-end that always works: it is made when no name is given, and it is the last
// candidate when the service picks on its own (a device that does not open falls back to it).
//
// Each service registers its back-ends in one place, one line each, in the order they are preferred;
// a back-end's folder holds nothing else the service needs to know.
template <class Interface, class... Args>
class Backends {
public:
    using Factory = std::function<std::unique_ptr<Interface>(Args...)>;
    // Whether the back-end is worth trying on this machine (a device or a display exists). Only
    // Candidates asks it: a back-end named outright is always made, and its own error says why it
    // cannot run.
    using Available = std::function<bool()>;

    // `service` names the service in errors ("window", "audio"); `headless` is the back-end made when
    // no name is given, which must be registered before the first Create.
    Backends(std::string service, std::string headless)
        : m_service(std::move(service)), m_headless(std::move(headless)) {}

    // Adds a back-end. Throws std::logic_error for a name registered twice or an empty name.
    void Register(std::string name, Factory factory, Available available = {}) {
        if (name.empty() || Find(name))
            throw std::logic_error("the " + m_service + " back-end \"" + name + "\" is registered twice");
        m_entries.push_back({std::move(name), std::move(factory), std::move(available)});
    }
    // The same for a class made from the service's arguments.
    template <class Backend>
    void Register(std::string name, Available available = {}) {
        Register(
            std::move(name),
            [](Args... args) { return std::make_unique<Backend>(std::forward<Args>(args)...); },
            std::move(available));
    }

    // Makes the named back-end; an empty name makes the headless one. Throws BackendError for a name
    // nobody registered; whatever the back-end's constructor throws goes through.
    std::unique_ptr<Interface> Create(std::string_view name, Args... args) const {
        const Entry* entry = Find(name.empty() ? std::string_view(m_headless) : name);
        if (!entry) {
            throw BackendError("no " + m_service + " back-end \"" + std::string(name) + "\" (there are " +
                               JoinBackendNames(Names()) + ")");
        }
        return entry->factory(std::forward<Args>(args)...);
    }

    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    // Whether a registered back-end says it can run here (one without a check always can); false for an
    // unknown name.
    bool IsAvailable(std::string_view name) const {
        const Entry* entry = Find(name);
        return entry && (!entry->available || entry->available());
    }

    // Every name, in the order registered.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        names.reserve(m_entries.size());
        for (const Entry& e : m_entries)
            names.push_back(e.name);
        return names;
    }
    // What to try when the service picks on its own: the available back-ends in the order registered,
    // the headless one last.
    std::vector<std::string> Candidates() const {
        std::vector<std::string> names;
        for (const Entry& e : m_entries) {
            if (e.name != m_headless && IsAvailable(e.name)) names.push_back(e.name);
        }
        names.push_back(m_headless);
        return names;
    }

    const std::string& headless() const { return m_headless; }
    const std::string& service() const { return m_service; }

private:
    struct Entry {
        std::string name;
        Factory factory;
        Available available;
    };

    const Entry* Find(std::string_view name) const {
        for (const Entry& e : m_entries) {
            if (e.name == name) return &e;
        }
        return nullptr;
    }

    std::string m_service;
    std::string m_headless;
    std::vector<Entry> m_entries;
};

}  // namespace Engine
